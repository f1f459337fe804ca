#!/usr/bin/env python3
"""Counts how Taiwanese text writes the characters whose simplified form has more than one
traditional counterpart, and writes the counts to tools/data/taiwan_usage.tsv, which
tools/gen_standard.py reads (nothing is learned at build time).

    python3 tools/count_taiwan.py [--out FILE]

The text (apt-get install firefox-esr-l10n-zh-tw thunderbird-l10n-zh-tw manpages-zh) is the
zh-TW localisation of Debian's firefox-esr-l10n-zh-tw and
thunderbird-l10n-zh-tw (the strings of their .ftl, .properties and .dtd files) and the zh_TW
pages of manpages-zh.  The evaluation manuals (gbtools.corpus), the system's gettext catalogs
and LibreOffice's help are not read.  Every run of two to four hanzi that holds such a
character is counted where it occurs (overlapping runs too); runs seen fewer than twice are
left out.
"""

import argparse
import glob
import gzip
import os
import re
import zipfile
from collections import Counter

from gbtools.opencc import read_text_dictionary

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.dirname(HERE)
OUT = os.path.join(HERE, "data", "taiwan_usage.tsv")
LANGPACKS = ["/usr/lib/firefox-esr/browser/extensions/langpack-zh-TW@firefox-esr.mozilla.org.xpi",
             "/usr/lib/thunderbird/extensions/langpack-zh-TW@thunderbird.mozilla.org.xpi"]
MANPAGES = "/usr/share/man/zh_TW/man*/*.gz"
STRINGS = (".ftl", ".properties", ".dtd")
HANZI_RUN = re.compile(r"[\u3400-\u9fff\uf900-\ufaff]+")
LONGEST = 4


def texts():
    """The texts, one string a file."""
    for path in LANGPACKS:
        with zipfile.ZipFile(path) as z:
            for name in sorted(z.namelist()):
                if name.endswith(STRINGS):
                    yield z.read(name).decode("utf-8", "replace")
    for path in sorted(glob.glob(MANPAGES)):
        with gzip.open(path, "rt", encoding="utf-8", errors="replace") as f:
            yield f.read()


def ambiguous_forms():
    """The traditional (Taiwan) forms of every simplified character with more than one."""
    opencc = os.path.join(ROOT, "third_party", "opencc")
    st = read_text_dictionary(os.path.join(opencc, "STCharacters.txt"))
    tw = read_text_dictionary(os.path.join(opencc, "TWVariants.txt"))
    out = set()
    for forms in st.values():
        forms = {tw.get(t, [t])[0] for t in forms}
        if len(forms) > 1:
            out |= forms
    return out


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--out", default=OUT)
    args = parser.parse_args()
    forms = ambiguous_forms()
    counts = Counter()
    for text in texts():
        for run in HANZI_RUN.findall(text):
            for i, ch in enumerate(run):
                if ch not in forms:
                    continue
                for a in range(max(0, i - LONGEST + 1), i + 1):
                    for b in range(max(a + 2, i + 1), min(len(run), a + LONGEST) + 1):
                        counts[run[a:b]] += 1
    # An n-gram with two such characters was counted once for each: count it once.
    for gram in list(counts):
        counts[gram] //= sum(1 for c in gram if c in forms)
    with open(args.out, "w", encoding="utf-8") as f:
        f.write("# How often Taiwanese text writes each run of hanzi that holds a character with "
                "several\n# traditional forms: run<TAB>count.  Written by tools/count_taiwan.py "
                "from the zh-TW\n# strings of firefox-esr-l10n-zh-tw and thunderbird-l10n-zh-tw "
                "and the zh_TW pages of\n# manpages-zh (Debian 12).\n")
        for gram, n in sorted(counts.items()):
            if n >= 2:
                f.write("%s\t%d\n" % (gram, n))
    print("%s: %d runs" % (args.out, sum(1 for n in counts.values() if n >= 2)))


if __name__ == "__main__":
    main()
