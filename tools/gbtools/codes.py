"""GB2312 and Big5 codes as numbers (lead * 256 + trail) and the characters the codecs give
them."""

GB_TRAILS = list(range(0xA1, 0xFF))
BIG5_TRAILS = list(range(0x40, 0x7F)) + list(range(0xA1, 0xFF))  # the trails Big5 assigns
GBK_TRAILS = list(range(0x40, 0x7F)) + list(range(0x80, 0xFF))


def decode(code, codec):
    """The one character that the codec reads the two bytes of code as, or None."""
    try:
        ch = bytes([code >> 8, code & 0xFF]).decode(codec)
    except UnicodeDecodeError:
        return None
    return ch if len(ch) == 1 else None


def encode(ch, codec):
    """The two-byte code of a character in the codec, or None (none, or a single byte)."""
    try:
        b = ch.encode(codec)
    except UnicodeEncodeError:
        return None
    return (b[0] << 8) | b[1] if len(b) == 2 else None


def code_range(first, last, trails):
    """The codes from first to last whose trail is one of trails, in order."""
    return [(l << 8) | t for l in range(first >> 8, (last >> 8) + 1) for t in trails
            if first <= ((l << 8) | t) <= last]


def gb_range(first, last):
    return code_range(first, last, GB_TRAILS)


def big5_range(first, last):
    return code_range(first, last, BIG5_TRAILS)


def gbk_range(first, last):
    return code_range(first, last, GBK_TRAILS)
