"""The layouts of the data blocks in resources/, as resources/FORMATS.md describes them: the
figures that the generators write them with and that the C++ readers read them with.
tests/check_block_constants.py holds every figure here to the C++ one of the same meaning."""

# The pairing rule (conversion/code_table.h, conversion/direction.h).
LOWEST_LEAD = 0xA1
GB_LOWEST_TRAIL = 0xA1
BIG5_LOWEST_TRAIL = 0x40
UNCOVERED = 0xFF  # pairs, but in no table

# Code tables GBTOBIG.bin and BIGTOGB.bin (tools/gen_tables.py; conversion/code_table.h).
# Entries are two bytes, the output's lead byte first.
GB_ROWS, GB_COLS = 88, 94
BIG_ROWS, BIG_COLS = 94, 191
GB_LEADS = list(range(0xA1, 0xAA)) + list(range(0xB0, 0xFF))  # the 88 rows of GBTOBIG
BIG5_FILLER = 0xA140  # the ideographic spaces that stand for a character the other code lacks
GB_FILLER = 0xA1A1


def gb_entry(table, code):
    """The entry of GBTOBIG for a GB2312 code: from lead 0xB0 on the row is six less, so that
    leads 0xAA-0xAF share the rows of 0xB0-0xB5."""
    lead, trail = code >> 8, code & 0xFF
    row = lead - LOWEST_LEAD - (0 if lead < 0xB0 else 6)
    i = 2 * (row * GB_COLS + trail - GB_LOWEST_TRAIL)
    return table[i] << 8 | table[i + 1]


def big_entry(table, code):
    """The entry of BIGTOGB for a Big5 code."""
    i = 2 * (((code >> 8) - LOWEST_LEAD) * BIG_COLS + (code & 0xFF) - BIG5_LOWEST_TRAIL)
    return table[i] << 8 | table[i + 1]


# Frequency blocks freq_gb2312.bin and freq_big5.bin (tools/gen_freq.py;
# conversion/freq_block.h) and view tables view_gb2312.bin and view_big5.bin
# (tools/gen_view_tables.py; ui/view_codec.cpp): one cell per covered pair, rows of leads
# 0xA1-0xFE, columns of trails from the lowest to 0xFE.
COVERED_LEADS = UNCOVERED - LOWEST_LEAD  # 94
GB_COVERED_TRAILS = UNCOVERED - GB_LOWEST_TRAIL  # 94
BIG5_COVERED_TRAILS = UNCOVERED - BIG5_LOWEST_TRAIL  # 191
NOT_A_CHARACTER = 255  # the cost of a code that is no character of the set

# Standard-form blocks std_gbtobig.bin and std_bigtogb.bin (tools/gen_standard.py;
# conversion/standard_block.h).
STANDARD_MAGIC = b"GBSD"
STANDARD_HEADER_BYTES = 32
STANDARD_RULE_BYTES = 44
LONGEST = 8  # the longest phrase, in characters
HASH_MULT = 0x9E3779B1
TABLE_DECIDES = 0x7FFF  # the entry of a hanzi whose form the plain table gives
FIRST_CODE = 0x8000  # entries and slot values from here on are output codes
# Entries cover every pair, 0xFF bytes included: leads 0xA1-0xFF, trails from the lowest.
STANDARD_ROWS = 0x100 - LOWEST_LEAD  # 95
STANDARD_GB_COLS = 0x100 - GB_LOWEST_TRAIL  # 95
STANDARD_BIG5_COLS = 0x100 - BIG5_LOWEST_TRAIL  # 192

# Superset code tables GBKTOBIG.bin and BIGTOGBK.bin (tools/gen_gbk_tables.py;
# conversion/code_table.h): GBK (code page 936) -> code page 950 and back, for --gbk.  Both
# cover every lead 0x81-0xFE by every trail 0x40-0xFE; the cells of bytes that are no trail of
# the code read (0x7F; for code page 950 also 0x80-0xA0) hold the filler and are never read.
SUPERSET_LOWEST_LEAD = 0x81
SUPERSET_LOWEST_TRAIL = 0x40
SUPERSET_ROWS = UNCOVERED - SUPERSET_LOWEST_LEAD  # 126
SUPERSET_COLS = UNCOVERED - SUPERSET_LOWEST_TRAIL  # 191


def superset_entry(table, code):
    """The entry of GBKTOBIG or BIGTOGBK for a code."""
    i = 2 * (((code >> 8) - SUPERSET_LOWEST_LEAD) * SUPERSET_COLS
             + (code & 0xFF) - SUPERSET_LOWEST_TRAIL)
    return table[i] << 8 | table[i + 1]

# Vocabulary blocks vocab_gbtobig.bin and vocab_bigtogb.bin (tools/gen_vocabulary.py;
# conversion/vocabulary.cpp).
VOCABULARY_MAGIC = b"GBVC"
VOCABULARY_HEADER_BYTES = 16
VOCABULARY_LONGEST = 8  # the longest key, in characters
