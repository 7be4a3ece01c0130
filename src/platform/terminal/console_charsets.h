#pragma once
// The terminal's character set (the locale's) and code page 437, the
// program's own: text shown on standard output, text that goes out to the
// operator and must come back as it went, text written where UTF-8 is the
// rule. The POSIX terminal takes them from the locale and iconv
// (posix_console_charset.cpp), the Windows console writes UTF-8
// (windows_console_charset.cpp), the tests' terminal has a few letters of its
// own (tests/fakes/fake_console_charsets.cpp). None of these calls throws.

#include <cstddef>
#include <string>
#include <string_view>

namespace platform {

// Code page 437 text as the locale shows it, one character per byte: the
// control codes as their glyphs, never raw; for printing names on standard
// output.
std::string ShownText(const std::string& cp437);

// The terminal's character set (the locale's), for text that goes out and
// must come back as it went, such as a list the operator edits. Code page
// 437 text in that set, each byte as the one character it stands for in
// code page 437 (the control codes as their glyphs); false when the set has
// no such character for one of the bytes (local is then left as it was).
bool Cp437ToLocal(const std::string& cp437, std::string& local);

// Text in the terminal's character set as code page 437: each character as
// the byte that stands for it; false when one has none, or the bytes are no
// text of that set.
bool LocalToCp437(const std::string& local, std::string& cp437);

// Code page 437 text in UTF-8, whatever the locale: each byte as the one
// character it stands for (the control codes as their glyphs); for text
// written where UTF-8 is the rule (a JSON document).
std::string Cp437ToUtf8(const std::string& cp437);

// The length of the character that begins at text[at] (a byte from 0x80 up)
// in the terminal's character set (the locale's), where the locale counts it
// printable; 0 where the byte begins no printable character. What
// platform/visible_text.h escapes and what it lets through rests on it.
std::size_t PrintableCharacterLength(std::string_view text, std::size_t at);

} // namespace platform
