#include "ui/view_codec.h"

#include <algorithm>
#include <cstring>

#include "conversion/embedded.h"

GBBIG_EMBEDDED_BLOCK(VIEWGB2312)
GBBIG_EMBEDDED_BLOCK(VIEWBIG5)

namespace gbbig::ui {
namespace {

// The reader of a view block (resources/view_*.bin, written by tools/gen_view_tables.py; the
// layout is in resources/FORMATS.md): a decode table with a little-endian u16 cell for every
// pair the tables cover, then the encode table of (character, code) records.  A block whose
// size fits no such layout parses as none and shows stand-ins only.
struct ViewPair {
  char16_t character;
  std::uint16_t code;
};

struct ViewBlock {
  gbbig::Direction direction = gbbig::Direction::GbToBig;
  const unsigned char* decode = nullptr;  // kCoveredLeads rows of CoveredTrails(direction)
  const unsigned char* encode = nullptr;
  std::size_t encodeCount = 0;

  // The character of a pair of the view code; 0 for none.
  unsigned Cell(unsigned lead, unsigned trail) const {
    const std::size_t at = (lead - gbbig::kLowestLead) * gbbig::CoveredTrails(direction) +
                           (trail - gbbig::LowestTrail(direction));
    return Word(decode + 2 * at);
  }
  ViewPair Pair(std::size_t i) const {
    return {static_cast<char16_t>(Word(encode + 4 * i)),
            static_cast<std::uint16_t>(Word(encode + 4 * i + 2))};
  }
  static unsigned Word(const unsigned char* p) { return p[0] | (unsigned{p[1]} << 8); }
};

ViewBlock ParseViewBlock(gbbig::BlockBytes block, gbbig::Direction d) {
  ViewBlock t;
  t.direction = d;
  const std::size_t decodeSize = 2 * gbbig::kCoveredLeads * gbbig::CoveredTrails(d);
  if (block.data == nullptr || block.size < decodeSize || (block.size - decodeSize) % 4 != 0)
    return t;
  t.decode = block.data;
  t.encode = block.data + decodeSize;
  t.encodeCount = (block.size - decodeSize) / 4;
  return t;
}

const ViewBlock& Table(Code code) {
  static const ViewBlock gb =
      ParseViewBlock(EmbeddedBlock_VIEWGB2312(), ReadingDirection(Code::Gb2312));
  static const ViewBlock big =
      ParseViewBlock(EmbeddedBlock_VIEWBIG5(), ReadingDirection(Code::Big5));
  return code == Code::Gb2312 ? gb : big;
}

char16_t DecodePair(const ViewBlock& t, unsigned lead, unsigned trail) {
  if (t.decode == nullptr || lead > 0xFE || trail > 0xFE) return kUndecodable;
  const unsigned cell = t.Cell(lead, trail);
  return cell == 0 ? kUndecodable : static_cast<char16_t>(cell);
}

// The code of every character of the Basic Multilingual Plane (0: none), from the table's
// sorted pairs: one lookup per character, as a whole text is encoded.
const std::vector<std::uint16_t>& EncodeTable(Code code) {
  static const auto make = [](Code c) {
    std::vector<std::uint16_t> codes(0x10000, 0);
    const ViewBlock& t = Table(c);
    for (std::size_t i = 0; i < t.encodeCount; ++i) {
      const ViewPair pair = t.Pair(i);
      codes[pair.character] = pair.code;
    }
    return codes;
  };
  static const std::vector<std::uint16_t> gb = make(Code::Gb2312);
  static const std::vector<std::uint16_t> big = make(Code::Big5);
  return code == Code::Gb2312 ? gb : big;
}

}  // namespace

char16_t ShownUnit(Code code, const unsigned char* p, std::size_t len) {
  if (len == 2) return DecodePair(Table(code), p[0], p[1]);
  const unsigned char b = p[0];
  if (b < 0x20) return static_cast<char16_t>(0x2400 + b);
  if (b == 0x7F) return u'\u2421';
  if (b < 0x80) return b;
  return kUndecodable;
}

void DecodeLine(Code code, std::string_view line, QString& out,
                std::vector<std::uint32_t>* starts) {
  const auto* p = reinterpret_cast<const unsigned char*>(line.data());
  const std::size_t n = line.size();
  const qsizetype base = out.size();
  out.resize(base + static_cast<qsizetype>(n));  // at most one character per byte
  QChar* dst = out.data() + base;
  qsizetype k = 0;
  for (std::size_t i = 0; i < n;) {
    const std::size_t len = UnitLength(code, p + i, n - i);
    if (starts != nullptr) starts->push_back(static_cast<std::uint32_t>(i));
    dst[k++] = QChar(ShownUnit(code, p + i, len));
    i += len;
  }
  out.truncate(base + k);
}

QString DecodeText(Code code, std::string_view bytes) {
  QString out;
  out.reserve(static_cast<qsizetype>(std::min<std::size_t>(bytes.size(), 1u << 30)));
  for (std::size_t from = 0;;) {
    const std::size_t br = bytes.find("\r\n", from);
    DecodeLine(code, bytes.substr(from, br == std::string_view::npos ? br : br - from), out);
    if (br == std::string_view::npos) return out;
    out += QStringLiteral("\r\n");
    from = br + 2;
  }
}

const std::uint16_t* EncodeTableOf(Code code) { return EncodeTable(code).data(); }

bool EncodeChar(Code code, char32_t c, std::string& out) {
  if (c < 0x80) {
    out.push_back(static_cast<char>(c));
    return true;
  }
  if (c > 0xFFFF) return false;
  const unsigned value = EncodeTable(code)[c];
  if (value == 0) return false;
  out.push_back(static_cast<char>(value >> 8));
  out.push_back(static_cast<char>(value & 0xFF));
  return true;
}

const char* CharsetName(Code code) { return code == Code::Gb2312 ? "GB2312" : "Big5"; }

QString CharsetMimeType(Code code) {
  return QStringLiteral("text/plain;charset=") + QLatin1String(CharsetName(code));
}

}  // namespace gbbig::ui
