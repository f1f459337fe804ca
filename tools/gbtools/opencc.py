"""OpenCC's dictionaries (Apache-2.0) as Debian's libopencc1.1 installs them, dumped to text
with opencc_dict from the opencc package."""

import os
import subprocess
import tempfile

OPENCC_DIR = "/usr/share/opencc"


def read_opencc(folder, name, tmp, program="opencc_dict"):
    """The OpenCC dictionary NAME.ocd2 of folder as {key: [values]}, dumped to text in tmp."""
    text = os.path.join(tmp, name + ".txt")
    try:
        subprocess.run([program, "-i", os.path.join(folder, name + ".ocd2"), "-o", text,
                        "-f", "ocd2", "-t", "text"], check=True, stdout=subprocess.DEVNULL)
    except (OSError, subprocess.CalledProcessError) as e:
        raise SystemExit(f"{program}: cannot dump {name}.ocd2 from {folder} ({e}); "
                         "the packages opencc and libopencc1.1 provide both") from e
    table = {}
    with open(text, encoding="utf-8") as f:
        for line in f:
            key, _, values = line.rstrip("\n").partition("\t")
            if key:
                table[key] = values.split(" ")
    return table


def read_dictionaries(folder, names, program="opencc_dict"):
    """{name: {key: [values]}} of the dictionaries NAME.ocd2 of folder."""
    with tempfile.TemporaryDirectory() as tmp:
        return {n: read_opencc(folder, n, tmp, program) for n in names}


def read_text_dictionary(path):
    """An OpenCC dictionary in its source form (one entry a line, `key<TAB>value [value...]`,
    `#` comments) as {key: [values]}; the first value is the default."""
    table = {}
    with open(path, encoding="utf-8") as f:
        for line in f:
            if line.startswith("#"):
                continue
            key, _, values = line.rstrip("\n").partition("\t")
            if key and values:
                table[key] = values.split(" ")
    return table


def reverse_dictionary(table):
    """A dictionary read the other way, as OpenCC's build makes TWVariantsRev from TWVariants:
    every value points back to its keys, in the order of the keys."""
    out = {}
    for key, values in table.items():
        for v in values:
            keys = out.setdefault(v, [])
            if key not in keys:
                keys.append(key)
    return out
