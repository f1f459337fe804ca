// How names are shown to people: quoted as coreutils quotes file names (its "shell-escape"
// style), so that a name with a control byte, a byte that the locale cannot read or a
// character that the shell treats specially is shown in a form that cannot be mistaken, that
// cannot move the cursor or colour a terminal, and that pasted into a shell names the same
// file.
//
// Both forms read the characters by the locale's LC_CTYPE (the program sets it from the
// environment at start): a character that the locale can print is shown as it is, every other
// byte as an octal escape.  A name of plain characters quoted:   'a.txt'
// with a single quote (and nothing that needs a backslash):      "it's"
// with control bytes, shown as a shell reads $'...':             'a'$'\n''b', ''$'\033''[31m'
// with bytes that are no character of the locale:                'gb'$'\326\320'
#pragma once

#include <string>
#include <string_view>

namespace gbbig {

// The name always quoted, as coreutils' messages name files: "gbbig: Cannot open file 'a.txt'".
// Both leave errno as it was, so that a message may quote a name and give errno's reason in
// one expression.
std::string QuotedName(std::string_view name);

// The name quoted only where it must be, as ls shows names on a terminal: a.txt, 'a b.txt',
// 'a'$'\n''b'.
std::string ShownName(std::string_view name);

}  // namespace gbbig
