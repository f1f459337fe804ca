"""What the generators, evaluations, benchmarks and tests of gbbig share, in one package:

  gbtools.codes    GB2312 and Big5 codes: the codecs' characters, ranges of codes
  gbtools.hanzi    the hanzi ranges of both codes and the one test for a Han character
  gbtools.blocks   the layouts of the data blocks in resources/ (resources/FORMATS.md): the
                   figures that the C++ readers hold too, and the lookup of the code tables
  gbtools.unihan   the Unihan database of Debian's unicode-data
  gbtools.opencc   OpenCC's dictionaries as Debian's libopencc1.1 installs them
  gbtools.corpus   the evaluation texts (Debian's debian-reference and maint-guide)

How scripts find it, with no change to sys.path:
  - scripts in tools/ import it as they stand: Python puts a script's own folder first on the
    path, and the package lies beside them (python3 tools/gen_tables.py);
  - scripts in bench/ and tests/ get tools/ through PYTHONPATH.  ctest sets it in the
    ENVIRONMENT of the tests that need it; by hand, from the top of the tree:
        PYTHONPATH=tools python3 bench/cli_bench.py ...

Python 3 standard library only, as the generators are.
"""
