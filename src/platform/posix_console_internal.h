#pragma once
// The pure parts of the POSIX terminal console, open to its unit tests:
// the colour sequences, the code page 437 translation and the key decoder.
// Nothing here touches a terminal, a signal or the process.

#include <array>
#include <cstddef>
#include <string>
#include <string_view>
#include <map>

namespace platform::posix_console {

// The ANSI palette index (0-15) that shows a PC colour number (0-15).
// The PC counts blue as 1 and red as 4; ANSI the other way round.
int AnsiColorForPc(int pc);

// The SGR sequence that selects PC colours: fore 0-15 (+16 blinking) on
// back 0-7. Without colour the pair becomes plain, bold, blinking or
// reverse video, and the terminal's own colours stay.
std::string ColorSequence(int fore, int back, bool color);

// What a code page 437 byte looks like in one character set, and the way
// back from the keyboard's bytes to code page 437.
struct Charset {
    std::string Name;                              // the codeset, as nl_langinfo gives it
    bool Utf8 = false;                             // output is UTF-8
    bool Utf8Keys = false;                         // keyboard bytes above 127 are read as UTF-8
    std::array<std::string, 256> Glyph;            // code page 437 byte -> bytes of one screen cell
    std::array<int, 256> KeyByte{};                // single-byte charset: byte -> code page 437 (0 none)
    std::map<char32_t, unsigned char> FromUnicode; // code point -> code page 437
};

// Builds the translation for a codeset name ("UTF-8", "ANSI_X3.4-1968",
// "ISO-8859-1", ...). The code points of code page 437 come from the
// program's own table, which is all UTF-8 needs; any other codeset gets them
// through iconv with transliteration. A character that the codeset cannot
// show as one cell gets a plain stand-in: the line drawing characters become
// + - |, the shades and blocks #.
Charset MakeCharset(const std::string& codeset);

// Code page 437 text in the charset; one screen cell per input byte.
std::string ToCharset(const Charset& charset, std::string_view cp437);

// One keystroke from the front of what the keyboard has sent.
struct DecodedKey {
    bool Complete = false;  // false: the bytes may be the start of a longer keystroke
    int Code = 0;           // 0-255; 0 for a key without a character
    std::size_t Length = 0; // bytes taken
};
// With final set, no more bytes are coming for this keystroke (the wait for
// them is over, or the input has ended): an Escape with nothing complete
// after it is the Escape key, a cut UTF-8 character a key without a code.
// An empty input gives Complete false.
DecodedKey DecodeKey(const Charset& charset, std::string_view bytes, bool final);

} // namespace platform::posix_console
