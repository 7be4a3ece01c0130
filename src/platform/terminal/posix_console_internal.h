#pragma once
// The pure parts of the POSIX terminal console, open to its unit tests:
// the colour sequences, the code page 437 translation and the key decoder
// (the portable ones are console_text.h's, named here as well).
// Nothing here touches a terminal, a signal or the process.

#include <string>

#include "platform/terminal/console_text.h"

namespace platform::posix_console {

using namespace platform::console_text;

// Builds the translation for a codeset name ("UTF-8", "ANSI_X3.4-1968",
// "ISO-8859-1", ...). The code points of code page 437 come from the
// program's own table, which is all UTF-8 needs; any other codeset gets them
// through iconv with transliteration. A character that the codeset cannot
// show as one cell gets a plain stand-in: the line drawing characters become
// + - |, the shades and blocks #.
Charset MakeCharset(const std::string& codeset);

// In a charset of ASCII alone, the line drawing characters (single and
// double lines alike, as the terminal has only the one kind) drawn with the
// terminal's own line drawing set in place of their + - | stand-ins: each
// cell the VT100 letter's character of acsc between on and off. Nothing
// changes for another charset, or where the terminal lacks any of the three.
// True when the charset takes them.
bool UseLineDrawing(Charset& charset, const std::string& on, const std::string& off, const std::string& acsc);

} // namespace platform::posix_console
