"""The Unihan database as Debian's unicode-data installs it (/usr/share/unicode), the fields
that the generators and evaluations use.  Each file is read on the first use of its fields."""

import bz2
import functools
import os
import re

UNIHAN_DIR = "/usr/share/unicode"
VARIANT_FIELDS = ("kTraditionalVariant", "kSimplifiedVariant", "kSemanticVariant", "kZVariant")


def unihan_lines(folder, name):
    """(character, field, value) for each line of the Unihan file NAME (bz2) in folder."""
    with bz2.open(os.path.join(folder, name), "rt", encoding="utf-8") as f:
        for line in f:
            if line.startswith("#") or not line.strip():
                continue
            cp, field, value = line.rstrip("\n").split("\t", 2)
            yield chr(int(cp[2:], 16)), field, value


class Unihan:
    def __init__(self, folder=UNIHAN_DIR):
        self.folder = folder

    def _lines(self, name):
        return unihan_lines(self.folder, name)

    @functools.cached_property
    def _variants(self):
        variants = {}
        sources = {}  # (field, character, variant) -> dictionaries that attest the link
        for ch, field, value in self._lines("Unihan_Variants.txt.bz2"):
            if field in VARIANT_FIELDS:
                targets = []
                for v in value.split():
                    target, _, attested = v.partition("<")
                    target = chr(int(target[2:], 16))
                    targets.append(target)
                    sources[(field, ch, target)] = attested.split(",") if attested else []
                variants.setdefault(field, {})[ch] = targets
        return variants, sources

    def get(self, field, ch):
        """The variants of ch that a variant field names, in Unihan's order."""
        return self._variants[0].get(field, {}).get(ch, [])

    def attested(self, field, ch, variant):
        """The dictionaries that attest the link from ch to its variant."""
        return self._variants[1][(field, ch, variant)]

    @functools.cached_property
    def _dictionary_like(self):
        fields = {"kFrequency": {}, "kGradeLevel": {}, "kUnihanCore2020": {}}
        for ch, field, value in self._lines("Unihan_DictionaryLikeData.txt.bz2"):
            if field in fields:
                fields[field][ch] = value
        return fields

    @functools.cached_property
    def frequency(self):
        """kFrequency: the usage class, 1 (most frequent) to 5, in traditional text."""
        return {ch: int(v) for ch, v in self._dictionary_like["kFrequency"].items()}

    @functools.cached_property
    def grade(self):
        """kGradeLevel: the school grade of Hong Kong that teaches the character."""
        return {ch: int(v) for ch, v in self._dictionary_like["kGradeLevel"].items()}

    @functools.cached_property
    def core(self):
        """kUnihanCore2020: the letters of the regions whose core set holds the character."""
        return self._dictionary_like["kUnihanCore2020"]

    @functools.cached_property
    def pinlu(self):
        """kHanyuPinlu: the character's count over all its readings in a frequency dictionary
        of modern Chinese."""
        out = {}
        for ch, field, value in self._lines("Unihan_Readings.txt.bz2"):
            if field == "kHanyuPinlu":
                out[ch] = sum(int(n) for n in re.findall(r"\((\d+)\)", value))
        return out

    @functools.cached_property
    def radical_forms(self):
        """Radicals standing as characters: no strokes beyond the radical (kRSUnicode)."""
        out = set()
        for ch, field, value in self._lines("Unihan_IRGSources.txt.bz2"):
            if field == "kRSUnicode" and all(v.split(".")[1] == "0" for v in value.split()):
                out.add(ch)
        return out
