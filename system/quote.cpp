#include "system/quote.h"

#include <cctype>
#include <cerrno>
#include <cstdlib>
#include <cwchar>
#include <cwctype>
#include <vector>

namespace gbbig {
namespace {

// One character of a name (or one byte that is none), and what it asks of the quoting.
struct Piece {
  std::size_t start = 0;
  std::size_t length = 1;
  enum Kind { Plain, SingleQuote, Escaped } kind = Plain;
  // An escape's letter (\n, \t, ...); 0 for the octal value of each byte.
  char letter = 0;
  // The name has to be quoted where ls would otherwise show it bare.
  bool needsQuotes = false;
  // The character reads the same between the double quotes of C and of the shell, so that a
  // name with a single quote may be shown as "it's".
  bool doubleQuoteSafe = false;
};

// The letter of a control character's escape (\n, \t, ...); 0 for one without (octal).
char EscapeLetter(unsigned char c) {
  constexpr std::string_view kControls = "\a\b\f\n\r\t\v";
  const std::size_t at = kControls.find(static_cast<char>(c));
  return at == std::string_view::npos ? 0 : "abfnrtv"[at];
}

// An ASCII character at position at of a name of size bytes.
Piece AsciiPiece(unsigned char c, std::size_t at, std::size_t size) {
  Piece p;
  if (c < 0x20 || c == 0x7f) {
    p.kind = Piece::Escaped;
    p.letter = EscapeLetter(c);
    p.needsQuotes = true;
    return p;
  }
  switch (c) {
    case '\'':
      p.kind = Piece::SingleQuote;
      p.needsQuotes = p.doubleQuoteSafe = true;
      return p;
    case '{':
    case '}':  // special to the shell only as a word of its own
      p.needsQuotes = p.doubleQuoteSafe = size == 1;
      return p;
    case '#':
    case '~':  // special to the shell only at the start of a word
      p.needsQuotes = p.doubleQuoteSafe = at == 0;
      return p;
    case ' ':
      p.needsQuotes = p.doubleQuoteSafe = true;
      return p;
    default:
      // The shell's special characters are written between quotes, and not between double
      // quotes (where some of them are special still).
      p.needsQuotes = std::string_view("!\"$&()*;<=>?[\\^`|").find(static_cast<char>(c)) !=
                      std::string_view::npos;
      p.doubleQuoteSafe = !p.needsQuotes;
      return p;
  }
}

// The pieces of a name, read by the locale's LC_CTYPE.
std::vector<Piece> Pieces(std::string_view name) {
  std::vector<Piece> pieces;
  const bool unibyte = MB_CUR_MAX == 1;
  std::mbstate_t state{};
  for (std::size_t at = 0; at < name.size();) {
    const auto c = static_cast<unsigned char>(name[at]);
    Piece p;
    if (c < 0x80) {
      p = AsciiPiece(c, at, name.size());
    } else if (unibyte) {
      p.kind = std::isprint(c) ? Piece::Plain : Piece::Escaped;
      p.needsQuotes = p.kind == Piece::Escaped;
      p.doubleQuoteSafe = !p.needsQuotes;
    } else {
      wchar_t w = 0;
      const std::size_t n = std::mbrtowc(&w, name.data() + at, name.size() - at, &state);
      if (n == static_cast<std::size_t>(-1) || n == 0) {  // no character: the byte alone
        state = std::mbstate_t{};
        p.kind = Piece::Escaped;
      } else if (n == static_cast<std::size_t>(-2)) {  // a character cut off by the end
        p.length = name.size() - at;
        p.kind = Piece::Escaped;
      } else {
        p.length = n;
        p.kind = std::iswprint(static_cast<wint_t>(w)) ? Piece::Plain : Piece::Escaped;
        // Older shells see a trail byte that is a special ASCII character (in GBK or Big5
        // locales) as that character.
        for (std::size_t k = at + 1; k < at + n; ++k)
          if (std::string_view("[\\^`|").find(name[k]) != std::string_view::npos)
            p.needsQuotes = true;
      }
      if (p.kind == Piece::Escaped) p.needsQuotes = true;
      p.doubleQuoteSafe = p.kind == Piece::Plain;
    }
    p.start = at;
    at += p.length;
    pieces.push_back(p);
  }
  return pieces;
}

std::string Quote(std::string_view name, bool always) {
  // Messages quote a name beside the errno of the call that failed, often in the same
  // expression: reading the name's characters (mbrtowc sets EILSEQ) must not change it.
  const int savedErrno = errno;
  const std::vector<Piece> pieces = Pieces(name);
  errno = savedErrno;
  bool needsQuotes = always || name.empty();
  bool singleQuote = false;
  bool doubleQuoteSafe = true;
  for (const Piece& p : pieces) {
    needsQuotes |= p.needsQuotes;
    singleQuote |= p.kind == Piece::SingleQuote;
    doubleQuoteSafe &= p.doubleQuoteSafe;
  }
  if (!needsQuotes) return std::string(name);
  if (singleQuote && doubleQuoteSafe) return '"' + std::string(name) + '"';
  // Between single quotes every character stands for itself; a single quote is written \'
  // outside them, and the escapes within $'...'.
  std::string out = "'";
  bool inEscapes = false;
  for (const Piece& p : pieces) {
    if (p.kind == Piece::Escaped) {
      if (!inEscapes) out += "'$'";
      inEscapes = true;
      for (std::size_t k = p.start; k < p.start + p.length; ++k) {
        const auto c = static_cast<unsigned char>(name[k]);
        out += '\\';
        if (p.letter != 0) {
          out += p.letter;
        } else {
          out += static_cast<char>('0' + (c >> 6));
          out += static_cast<char>('0' + ((c >> 3) & 7));
          out += static_cast<char>('0' + (c & 7));
        }
      }
      continue;
    }
    if (p.kind == Piece::SingleQuote) {
      out += "'\\''";
      inEscapes = false;
      continue;
    }
    if (inEscapes) out += "''";
    inEscapes = false;
    out.append(name.substr(p.start, p.length));
  }
  out += '\'';
  return out;
}

}  // namespace

std::string QuotedName(std::string_view name) { return Quote(name, true); }

std::string ShownName(std::string_view name) { return Quote(name, false); }

}  // namespace gbbig
