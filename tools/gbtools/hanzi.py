"""Where the hanzi are: the ranges of both codes, and which characters are Han characters.
Every tool asks here."""

from .codes import BIG5_TRAILS, decode, encode

# GB2312: level 1 (by reading) and level 2 (by radical), rows 16-87.
GB_LEVEL1 = (0xB0A1, 0xD7F9)
GB_LEVEL2 = (0xD8A1, 0xF7FE)
GB_HANZI = (GB_LEVEL1[0], GB_LEVEL2[1])
# Big5: the common hanzi and the less common ones (the extension area C6A1-C8FE between them
# holds symbols and kana).
BIG5_COMMON = (0xA440, 0xC67E)
BIG5_LESS_COMMON = (0xC940, 0xF9D5)
BIG5_HANZI = (BIG5_COMMON, BIG5_LESS_COMMON)


def within(code, span):
    return span[0] <= code <= span[1]


def is_gb_hanzi(code):
    """True for a code of the GB2312 hanzi rows (D7FA-D7FE, unassigned, included)."""
    return within(code, GB_HANZI)


def is_big5_hanzi(code):
    """True for a code of the Big5 hanzi ranges with a trail that Big5 assigns."""
    return any(within(code, span) for span in BIG5_HANZI) and (code & 0xFF) in BIG5_TRAILS


def is_han(ch):
    """True for a Han character: the CJK unified ideographs with extension A, the
    compatibility ideographs, and the supplementary planes of extension B on (U+20000 up to
    plane 3's end)."""
    o = ord(ch)
    return 0x3400 <= o <= 0x9FFF or 0xF900 <= o <= 0xFAFF or 0x20000 <= o <= 0x3FFFF


def gb_hanzi_code(ch):
    """The GB2312 code of a character that GB2312 has as a hanzi, or None."""
    code = encode(ch, "gb2312")
    return code if code is not None and is_gb_hanzi(code) else None


def big5_hanzi_code(ch):
    """The Big5 code (code page 950) of a character that Big5 has as a hanzi, or None."""
    code = encode(ch, "cp950")
    return code if code is not None and is_big5_hanzi(code) else None


def gb_hanzi():
    """(code, character) of every GB2312 hanzi, 6,763, in code order."""
    out = []
    for lead in range(GB_HANZI[0] >> 8, (GB_HANZI[1] >> 8) + 1):
        for trail in range(0xA1, 0xFF):
            ch = decode(lead << 8 | trail, "gb2312")
            if ch is not None:
                out.append((lead << 8 | trail, ch))
    return out


def big5_hanzi():
    """(code, character) of every Big5 hanzi that code page 950 reads and writes back to the
    same code, in code order."""
    out = []
    for lead in range(BIG5_COMMON[0] >> 8, (BIG5_LESS_COMMON[1] >> 8) + 1):
        for trail in BIG5_TRAILS:
            code = lead << 8 | trail
            if not is_big5_hanzi(code):
                continue
            ch = decode(code, "cp950")
            if ch is not None and big5_hanzi_code(ch) == code:
                out.append((code, ch))
    return out
