#!/usr/bin/env python3
"""Writes the data of the conversion to standard forms by context:
resources/std_gbtobig.bin (GB2312 -> Big5, traditional forms as written in Taiwan) and
resources/std_bigtogb.bin (Big5 -> GB2312, simplified forms).

Sources, read offline:
  - OpenCC's dictionaries (Apache-2.0) as upstream holds them, kept in third_party/opencc/
    (its README names the commit): STPhrases (with the phrases upstream's build adds),
    STCharacters, TWVariantsPhrases and TWVariants for GB2312 -> Big5; TWVariants read the
    other way (TWVariantsRev), TWVariantsRevPhrases, TSPhrases and TSCharacters for
    Big5 -> GB2312.  The vocabulary dictionaries (TWPhrases) are left out on purpose: they
    translate words, they do not give character forms.
  - The Unihan database of Debian's unicode-data (kTraditionalVariant, kSimplifiedVariant)
    where OpenCC offers no form that the other code has.
  - The word list of jieba (MIT) with its counts, the part read kept in third_party/jieba/.
  - tools/data/taiwan_usage.tsv: how often Taiwanese text (localisation strings and manual
    pages, not the evaluation manuals) writes runs of hanzi, counted by tools/count_taiwan.py.
  - Python's codecs gb2312 and cp950, which give the codes of the characters.
The code tables themselves are not read: a code for which these sources give no form in the
other code is left to the loaded table at run time.  Nothing is learned at build time.

What the data says, per direction:
  - every hanzi of the input code has a default: OpenCC's first form of it (GB2312 -> Big5:
    STCharacters, then TWVariants for Taiwan's form; Big5 -> GB2312: TWVariantsRev, then
    TSCharacters), else Unihan's, the first of them that the output code has;
  - phrases of two to LONGEST characters: STPhrases with their values in Taiwan's forms;
    TSPhrases with their keys both as they stand and in Taiwan's forms, and TWVariantsRevPhrases
    before them (著名 stays).  A phrase whose characters the codes lack (names written with
    the full-width dot, rare characters) is left out;
    GB2312 -> Big5 also takes as phrases the forms of words of the word list that Taiwanese
    text writes far more often than the phrases' (prefer_usage());
  - a hanzi depends on context (has a rule) when some phrase gives it another form than its
    default.  Where no phrase that gives it another form matches the text around it, it takes
    its default; the longest match of a reduced set of phrases tells (a phrase is kept only
    where it gives the character another form than the phrases within it, see needed()).
    Otherwise the word model decides: the words of the word list and every phrase (with
    PHRASE_COUNT where the list lacks it), each with the forms that the phrases within it give
    (longest first from its start, then the defaults), and a cost per word from its count.
    The run of hanzi within kStandardReach of the hanzi is split into the words and single
    hanzi of least total cost, and the hanzi takes its form in its word.  Neither a phrase nor
    a word spans anything but hanzi.  Big5 -> GB2312's words are those of the list in the forms
    GB2312 -> Big5 gives them.

    tools/gen_standard.py [--out DIR] [--opencc DIR] [--unihan DIR] [--words FILE]
                          [--usage FILE] [--check-sources] [--take-words DICT_TXT]

With --check-sources it only tells whether the installed Unihan is the one the committed files
were made from (exit 0), differs (exit 3) or is missing (exit 4).

The layout of the blocks is in resources/FORMATS.md.
"""

import argparse
import hashlib
import itertools
import math
import os
import shutil
import struct
import sys

from gbtools.blocks import (BIG5_LOWEST_TRAIL, FIRST_CODE, GB_LOWEST_TRAIL, HASH_MULT, LONGEST,
                            LOWEST_LEAD, STANDARD_BIG5_COLS, STANDARD_GB_COLS, STANDARD_MAGIC,
                            STANDARD_ROWS, TABLE_DECIDES)
from gbtools.codes import decode
from gbtools.hanzi import big5_hanzi, big5_hanzi_code, gb_hanzi, gb_hanzi_code
from gbtools.opencc import read_text_dictionary, reverse_dictionary
from gbtools.unihan import UNIHAN_DIR, Unihan

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.dirname(HERE)
OPENCC_DIR = os.path.join(ROOT, "third_party", "opencc")
# The dictionaries (and the Unihan file) the committed blocks were made from.
# The one source outside the project: Debian 12's unicode-data 15.0.0, which tools/deps.sh
# installs.  OpenCC's dictionaries and the word list are kept in third_party/.
SOURCES = {
    "Unihan_Variants.txt.bz2": "42f42d18fe0368ca8dfb76d91bb2612b4bb34fe7960a4aa770687c0bf48a0cce",
}


def sha256(path):
    with open(path, "rb") as f:
        return hashlib.sha256(f.read()).hexdigest()


def gb_index(code):
    return ((code >> 8) - LOWEST_LEAD) * STANDARD_GB_COLS + (code & 0xFF) - GB_LOWEST_TRAIL


def big5_index(code):
    return ((code >> 8) - LOWEST_LEAD) * STANDARD_BIG5_COLS + (code & 0xFF) - BIG5_LOWEST_TRAIL


# --- the two directions -----------------------------------------------------------------------


class Direction:
    """Defaults per input code and phrases, both as codes."""

    def __init__(self, codes, index, n_codes):
        self.codes = codes  # [(code, character)] of the input side's hanzi
        self.index = index
        self.n_codes = n_codes
        self.default = {}  # input code -> output code (absent: the table decides)
        self.phrases = {}  # tuple of input codes -> tuple of output codes


def build_gbtobig(d, unihan):
    st_chars, st_phrases, tw = d["STCharacters"], d["STPhrases"], d["TWVariants"]

    tw_phrases = d["TWVariantsPhrases"]

    def taiwan(t):
        return tw.get(t, [t])[0]

    def taiwan_text(text):
        """OpenCC-form traditional text in Taiwan's forms: TWVariantsPhrases by the longest
        match, then TWVariants character by character."""
        out, i = [], 0
        while i < len(text):
            n = next((n for n in range(min(len(text) - i, LONGEST), 1, -1)
                      if text[i:i + n] in tw_phrases), 0)
            if n:
                out.append(tw_phrases[text[i:i + n]][0])
                i += n
            else:
                out.append(taiwan(text[i]))
                i += 1
        return "".join(out)

    def forms(s):
        cands = [taiwan(t) for t in st_chars.get(s, [s])]
        cands += [taiwan(t) for t in unihan.get("kTraditionalVariant", s)]
        return cands

    out = Direction(gb_hanzi(), gb_index, STANDARD_ROWS * STANDARD_GB_COLS)
    for code, ch in out.codes:
        for t in forms(ch):
            big = big5_hanzi_code(t)
            if big is not None:
                out.default[code] = big
                break
    for key, values in sorted(st_phrases.items()):
        add_phrase(out, key, taiwan_text(values[0]), gb_hanzi_code, big5_hanzi_code)
    return out


def build_bigtogb(d, unihan):
    ts_chars, ts_phrases = d["TSCharacters"], d["TSPhrases"]
    rev, rev_phrases, tw = d["TWVariantsRev"], d["TWVariantsRevPhrases"], d["TWVariants"]

    def opencc_form(t):
        return rev.get(t, [t])[0]

    def forms(t):
        o = opencc_form(t)
        cands = list(ts_chars.get(o, [o]))
        if o != t:
            cands += ts_chars.get(t, [t])
        cands += unihan.get("kSimplifiedVariant", t)
        return cands

    def simplify(text):
        """OpenCC-form traditional text to simplified: the whole as a phrase, else by
        character."""
        if text in ts_phrases:
            return ts_phrases[text][0]
        return "".join(ts_chars.get(c, [c])[0] for c in text)

    out = Direction(big5_hanzi(), big5_index, STANDARD_ROWS * STANDARD_BIG5_COLS)
    for code, ch in out.codes:
        for s in forms(ch):
            gb = gb_hanzi_code(s)
            if gb is not None:
                out.default[code] = gb
                break
    # Phrases of Taiwanese text: the TSPhrases keys in Taiwan's forms (and as they stand),
    # then the phrases whose Taiwan forms stay (TWVariantsRevPhrases), which take precedence.
    for key, values in sorted(ts_phrases.items()):
        value = values[0]
        tw_key = "".join(tw.get(c, [c])[0] for c in key)
        for k in sorted({key, tw_key}):
            add_phrase(out, k, value, big5_hanzi_code, gb_hanzi_code)
    for key, values in sorted(rev_phrases.items()):
        add_phrase(out, key, simplify(values[0]), big5_hanzi_code, gb_hanzi_code, replace=True)
    return out


def add_phrase(out, key, value, in_code, out_code, replace=False):
    if len(key) != len(value) or not 2 <= len(key) <= LONGEST:
        return
    k = tuple(in_code(c) for c in key)
    if None in k:
        return  # a character the input code lacks, or punctuation such as the full stop
    v = []
    for c, kc in zip(value, k):
        oc = out_code(c)
        if oc is None:
            oc = out.default.get(kc)
        if oc is None:
            return
        v.append(oc)
    if replace or k not in out.phrases:
        out.phrases[k] = tuple(v)


# --- the word model ---------------------------------------------------------------------------

WORDS = os.path.join(ROOT, "third_party", "jieba", "words.txt")
# The count that a phrase of the data has as a word where the word list lacks it.
PHRASE_COUNT = 3
# Costs are in sixteenths of a bit: round(16 * log2(total / count)).
COST_UNIT = 16
NO_FORMS = 0xFFFFFFFF  # the forms offset of a word without a hanzi that has a rule


def read_counts(path):
    """{text: count} of a file of counts (text<TAB>count, # comments): the word list, and
    tools/count_taiwan.py's counts of runs of hanzi."""
    counts = {}
    with open(path, encoding="utf-8") as f:
        for line in f:
            if not line.startswith("#"):
                text, n = line.split("\t")
                counts[text] = int(n)
    return counts


def take_words(source, path):
    """Writes the part of jieba's dict.txt that the word model reads to path."""
    n = 0
    with open(source, encoding="utf-8") as f, open(path, "w", encoding="utf-8") as out:
        out.write("# The words of jieba's dict.txt (Debian's python3-jieba 0.42.1) made only of "
                  "GB2312 hanzi,\n# at most 8 characters long, with their counts: "
                  "word<TAB>count.  MIT (LICENSE).\n")
        for line in f:
            w, c = line.split()[:2]
            if 1 <= len(w) <= LONGEST and all(gb_hanzi_code(ch) for ch in w):
                out.write("%s\t%s\n" % (w, c))
                n += 1
    print("%s: %d words" % (path, n))


def word_forms(dirn, key):
    """The output codes of a word of input codes: the phrases of the data within it, longest
    first from its start (as OpenCC matches), then the defaults; 0 where the table decides."""
    out, i = [], 0
    while i < len(key):
        n = next((n for n in range(len(key) - i, 1, -1) if key[i:i + n] in dirn.phrases), 0)
        if n:
            out.extend(dirn.phrases[key[i:i + n]])
            i += n
        else:
            out.append(dirn.default.get(key[i], 0))
            i += 1
    return tuple(out)


def add_words(dirn, counts):
    """The word model of a direction from {word as input codes: count}: the phrases of the
    data are words too.  Sets dirn.words ({codes of two or more: (cost, output codes)}) and
    dirn.char_cost ({code: cost})."""
    counts = dict(counts)
    for k in dirn.phrases:
        counts.setdefault(k, PHRASE_COUNT)
    total = sum(counts.values())

    def cost(c):
        return min(0xFFFF, round(COST_UNIT * math.log2(total / c)))

    dirn.char_cost = {k[0]: cost(c) for k, c in counts.items() if len(k) == 1}
    dirn.unknown_cost = cost(0.5)
    dirn.words = {k: (cost(c), word_forms(dirn, k)) for k, c in counts.items() if len(k) > 1}


USAGE = os.path.join(HERE, "data", "taiwan_usage.tsv")
USAGE_LONGEST = 4  # the longest run that tools/count_taiwan.py counts
# Another form is preferred where Taiwanese text writes it at least USAGE_LEAST times and more
# than USAGE_RATIO times as often as the phrases' form (chosen on debian-reference zh-tw).
USAGE_LEAST = 5
USAGE_RATIO = 2


def prefer_usage(gbtobig, st_chars, tw, keys, usage):
    """Where a word of the word list (keys, GB2312 codes) of at most USAGE_LONGEST characters
    holds characters with more than one Taiwan form, and Taiwanese text writes another of its
    forms often enough (USAGE_LEAST, USAGE_RATIO), that form becomes a phrase of the data.
    Returns how many words changed."""
    choices = {}  # simplified character -> its Taiwan forms that Big5 has
    for code, ch in gbtobig.codes:
        forms = []
        for t in st_chars.get(ch, []):
            t = tw.get(t, [t])[0]
            if t not in forms and big5_hanzi_code(t) is not None:
                forms.append(t)
        if len(forms) > 1:
            choices[code] = forms
    changed = 0
    for key in sorted(keys):
        if not 2 <= len(key) <= USAGE_LONGEST or not any(k in choices for k in key):
            continue
        now = word_forms(gbtobig, key)
        if 0 in now:
            continue
        text = [decode(c, "cp950") for c in now]
        best, best_n = "".join(text), usage.get("".join(text), 0)
        options = [choices.get(k, [t]) for k, t in zip(key, text)]
        for alt in itertools.product(*options):
            n = usage.get("".join(alt), 0)
            if n > best_n * USAGE_RATIO and n >= USAGE_LEAST:
                best, best_n = "".join(alt), n
        if best != "".join(text):
            gbtobig.phrases[key] = tuple(big5_hanzi_code(c) for c in best)
            changed += 1
    return changed


def gb_words(words):
    """{GB2312 codes: count} of the word list."""
    return {tuple(gb_hanzi_code(ch) for ch in w): c for w, c in words.items()}


def big5_words(gbtobig, words):
    """{Big5 codes: count} of the word list in Taiwan's forms, as GB2312 -> Big5 writes each
    word; the counts of words that meet are added."""
    out = {}
    for k, c in gb_words(words).items():
        t = word_forms(gbtobig, k)
        if 0 not in t:
            out[t] = out.get(t, 0) + c
    return out


def word_section(dirn):
    """The block's word model: the cost of every entry as a word of one character, then a key
    table of the words' first two codes, then their buckets, then the words' forms."""
    costs = [0] * dirn.n_codes
    for code, _ in dirn.codes:
        costs[dirn.index(code)] = dirn.char_cost.get(code, dirn.unknown_cost)
    sensitive = dirn.sensitive
    starts = {}
    for k, (c, forms) in dirn.words.items():
        starts.setdefault(k[:2], {}).setdefault(len(k), []).append((k[2:], c, forms, k))
    n_slots = 1
    while n_slots * 3 < 4 * len(starts) + 1:
        n_slots *= 2
    bits = n_slots.bit_length() - 1
    table = [(0, 0, 0)] * n_slots
    stream = bytearray()
    forms_stream = bytearray()
    records = []  # (offset of a record's forms field in stream, offset of its forms)
    for first in sorted(starts):
        x = slot_of(first[0] << 16 | first[1], bits)
        while table[x][0] != 0:
            x = (x + 1) & (n_slots - 1)
        table[x] = (first[0], first[1], len(stream))
        groups = starts[first]
        stream += struct.pack("<H", len(groups))
        for length in sorted(groups, reverse=True):
            items = sorted(groups[length])
            stream += struct.pack("<BBH", length, 0, len(items))
            for rest, c, forms, k in items:
                # The forms are kept only where they matter: at a hanzi with a rule.
                at = NO_FORMS
                if any(kc in sensitive for kc in k):
                    records.append((len(stream) + 2, len(forms_stream)))
                    forms_stream += struct.pack("<%dH" % len(forms), *forms)
                stream += struct.pack("<HI%dH" % len(rest), c, at, *rest)
    for field, at in records:
        struct.pack_into("<I", stream, field, len(stream) + at)
    stream += forms_stream
    data = bytearray(struct.pack("<%dH" % len(costs), *costs))
    if len(data) % 4:
        data += b"\0\0"
    for a, b, at in table:
        data += struct.pack("<HHI", a, b, at)
    data += stream
    return bytes(data), bits


# --- the block --------------------------------------------------------------------------------


def bucket_bytes(items):
    """A bucket: its candidates in groups of one phrase length and place, the groups best
    first, each group's candidates in the order of the codes they need."""
    groups = {}
    for k, j, oc in items:
        nb = j - 1 if j > 0 else 1
        rest = tuple(code for i, code in enumerate(k) if i != j and i != nb)
        groups.setdefault((len(k), j), []).append((rest, oc))
    out = bytearray(struct.pack("<H", len(groups)))
    for (length, j) in sorted(groups, key=lambda g: (-g[0], -g[1])):
        cands = sorted(groups[(length, j)])
        assert len({rest for rest, _ in cands}) == len(cands)
        out += struct.pack("<BBH", length, j, len(cands))
        for rest, oc in cands:
            out += struct.pack("<H%dH" % len(rest), oc, *rest)
    return out


def filter_bit(part):
    """The bit of a key's neighbour part in its rule's filter of 256 bits."""
    return ((part * HASH_MULT) & 0xFFFFFFFF) >> 24


def slot_of(part, bits):
    """First slot of a key's neighbour part in its rule's table of 2^bits slots, and of a
    word's first two codes (the first in the high half) in the word model's key table."""
    return ((part * HASH_MULT) & 0xFFFFFFFF) >> (32 - bits) if bits else 0


def priority(cand):
    k, j, _ = cand
    return (-len(k), -j, k)


def implies(a, b):
    """True when every text that matches a also matches b (b lies within a)."""
    (ka, ja, _), (kb, jb, _) = a, b
    shift = ja - jb
    return shift >= 0 and shift + len(kb) <= len(ka) and ka[shift:shift + len(kb)] == kb


def needed(cands, default):
    """The candidates of one character that the data keeps: the best candidate that matches
    wins, the default when none does.  A phrase is kept only where it gives the character
    another form than the phrases within it do (the best of them, which matches wherever the
    phrase matches), or than the default where none lies within it.  So 人际关系 goes where
    关系 already gives 係, and a phrase that only agrees with the default goes too."""
    cands = sorted(cands, key=priority)
    out = []
    for i, a in enumerate(cands):
        inner = next((b[2] for b in cands[i + 1:] if implies(a, b)), default)
        if inner != a[2]:
            out.append(a)
    return out


def block(dirn):
    default = dirn.default
    # A code depends on context when some phrase gives it another output than its default.
    sensitive = set()
    for k, v in dirn.phrases.items():
        for kc, vc in zip(k, v):
            if default.get(kc) != vc:
                sensitive.add(kc)
    rules = sorted(sensitive)
    dirn.sensitive = sensitive
    rule_of = {c: i + 1 for i, c in enumerate(rules)}
    assert len(rules) < TABLE_DECIDES

    # Candidates: every place of a context-sensitive code in a phrase, less those that cannot
    # change an output.
    places = {}
    for k, v in dirn.phrases.items():
        for j, kc in enumerate(k):
            if kc in sensitive:
                places.setdefault(kc, []).append((k, j, v[j]))
    kept = []
    for c in rules:
        kept.extend(needed(places[c], default.get(c)))
    buckets = {}  # rule -> {neighbour part: candidates}
    for k, j, oc in kept:
        nb = j - 1 if j > 0 else 1
        part = k[nb] & 0x7FFF if j > 0 else k[nb]
        buckets.setdefault(rule_of[k[j]], {}).setdefault(part, []).append((k, j, oc))
    infos = [(0, 0, 0, 0, bytes(32))]  # rule 0 is not used
    slots = []
    stream = bytearray()
    for r, c in enumerate(rules, 1):
        parts = buckets.get(r, {})
        n_slots = 1
        while n_slots * 3 < 4 * len(parts):
            n_slots *= 2
        bits = n_slots.bit_length() - 1
        table = [(0, 0)] * n_slots
        start = len(stream)
        for part in sorted(parts):
            items = sorted(parts[part], key=priority)
            x = slot_of(part, bits)
            while table[x][0] != 0:
                x = (x + 1) & (n_slots - 1)
            if len(items) == 1 and len(items[0][0]) == 2:
                table[x] = (part, items[0][2])  # the phrase is the key: its output inline
                continue
            assert len(stream) - start < FIRST_CODE
            table[x] = (part, len(stream) - start)
            stream += bucket_bytes(items)
        bloom = 0
        for part in parts:
            bloom |= 1 << filter_bit(part)
        infos.append((len(slots), start, default.get(c, 0), bits, bloom.to_bytes(32, "little")))
        slots.extend(table)

    entries = [0] * dirn.n_codes
    for code, _ in dirn.codes:
        if code in rule_of:
            entries[dirn.index(code)] = rule_of[code]
        else:
            entries[dirn.index(code)] = default.get(code, TABLE_DECIDES)

    longest = max((len(k) for k, _, _ in kept), default=0)
    words, word_bits = word_section(dirn)
    data = bytearray(STANDARD_MAGIC)
    data += struct.pack("<7I", dirn.n_codes, len(rules), len(slots), len(stream), longest,
                        len(words), word_bits)
    data += struct.pack("<%dH" % len(entries), *entries)
    if len(data) % 4:
        data += b"\0\0"
    for info in infos:
        data += struct.pack("<IIHBx32s", *info)
    for part, at in slots:
        data += struct.pack("<2H", part, at)
    data += stream
    data += words
    stats = "%d defaults, %d rules, %d candidates under %d keys, %d words, %d bytes" % (
        len(default), len(rules), len(kept), sum(len(b) for b in buckets.values()),
        len(dirn.words), len(data))
    return bytes(data), stats


def read_opencc(folder):
    """The dictionaries that the two directions read, as upstream's s2tw and tw2s chain them:
    STPhrases with the phrases upstream's build adds to it, and TWVariantsRev made by reading
    TWVariants the other way."""
    names = ["STPhrases", "STPhrases_GeneratedFromRegionalPhrases", "STCharacters",
             "TWVariants", "TWVariantsPhrases", "TWVariantsRevPhrases", "TSPhrases",
             "TSCharacters"]
    d = {n: read_text_dictionary(os.path.join(folder, n + ".txt")) for n in names}
    d["STPhrases"].update(d.pop("STPhrases_GeneratedFromRegionalPhrases"))
    d["TWVariantsRev"] = reverse_dictionary(d["TWVariants"])
    return d


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--out", default=os.path.join(ROOT, "resources"))
    parser.add_argument("--opencc", default=OPENCC_DIR)
    parser.add_argument("--unihan", default=UNIHAN_DIR)
    parser.add_argument("--words", default=WORDS)
    parser.add_argument("--usage", default=USAGE)
    parser.add_argument("--take-words", metavar="DICT_TXT",
                        help="write the part of jieba's dict.txt that is read to --words")
    parser.add_argument("--check-sources", action="store_true")
    parser.add_argument("--print-sources", action="store_true",
                        help="print the checksums of the installed sources")
    args = parser.parse_args()
    if args.take_words:
        take_words(args.take_words, args.words)
        return

    paths = {n: os.path.join(args.unihan, n) for n in SOURCES}
    missing = [p for p in paths.values() if not os.path.exists(p)]
    if missing:
        print("missing: %s (package unicode-data, tools/deps.sh)" % ", ".join(missing))
        sys.exit(4)
    sums = {n: sha256(p) for n, p in paths.items()}
    if args.print_sources:
        for n in SOURCES:
            print('    "%s": "%s",' % (n, sums[n]))
        return
    differ = [n for n in SOURCES if sums[n] != SOURCES[n]]
    if args.check_sources:
        if differ:
            print("sources differ from those recorded: %s" % ", ".join(differ))
            sys.exit(3)
        return
    if differ:
        print("warning: sources differ from those recorded: %s" % ", ".join(differ),
              file=sys.stderr)

    d = read_opencc(args.opencc)
    unihan = Unihan(args.unihan)
    words = read_counts(args.words)
    gbtobig, bigtogb = build_gbtobig(d, unihan), build_bigtogb(d, unihan)
    changed = prefer_usage(gbtobig, d["STCharacters"], d["TWVariants"],
                           set(gb_words(words)) | set(gbtobig.phrases), read_counts(args.usage))
    print("Taiwanese usage: %d words take another form" % changed)
    add_words(gbtobig, gb_words(words))
    add_words(bigtogb, big5_words(gbtobig, words))
    os.makedirs(args.out, exist_ok=True)
    for name, dirn in (("std_gbtobig.bin", gbtobig), ("std_bigtogb.bin", bigtogb)):
        data, stats = block(dirn)
        with open(os.path.join(args.out, name), "wb") as f:
            f.write(data)
        print("%s: %s" % (name, stats))


if __name__ == "__main__":
    main()
