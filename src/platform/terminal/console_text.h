#pragma once
// The portable half of the text console: code page 437 and the glyphs that
// show it, the PC colours as ANSI sequences, and the key decoder. The POSIX
// terminal (posix_console*) and the Windows console (windows_console*)
// both draw and read through these. Nothing here touches a terminal, a
// signal or the process.

#include <array>
#include <cstddef>
#include <map>
#include <string>
#include <string_view>

namespace platform::console_text {

// The ANSI palette index (0-15) that shows a PC colour number (0-15).
// The PC counts blue as 1 and red as 4; ANSI the other way round.
int AnsiColorForPc(int pc);

// The SGR sequence that selects PC colours: fore 0-15 (+16 blinking) on
// back 0-7. Without colour the pair becomes plain, bold, blinking or
// reverse video, and the terminal's own colours stay.
std::string ColorSequence(int fore, int back, bool color);

// The Unicode character that shows a code page 437 byte on the screen: the
// control codes 0-31 and 127 as their glyphs (a smiling face, a heart, ...).
char32_t Cp437CodePoint(unsigned char byte);

// A code point in UTF-8, and the code point of one whole UTF-8 character
// (0 when the bytes are not one).
std::string EncodeUtf8(char32_t cp);
char32_t DecodeUtf8(std::string_view s);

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

// The translation for UTF-8, from the program's own table alone.
Charset Cp437Utf8Charset();

// UTF-8 text as code page 437: ASCII (the control codes included) as it
// stands, every other character as the byte that stands for it (its glyph's);
// false when one has none or the bytes are no UTF-8 (cp437 is then left as
// it was).
bool Utf8ToCp437(std::string_view utf8, std::string& cp437);

// Code page 437 text in the charset; one screen cell per input byte.
std::string ToCharset(const Charset& charset, std::string_view cp437);

// One keystroke from the front of what the keyboard has sent.
struct DecodedKey {
    bool Complete = false;  // false: the bytes may be the start of a longer keystroke
    int Code = 0;           // 0-255; 0 for a key without a character
    std::size_t Length = 0; // bytes taken
    int Scan = 0;           // with Code 0: the key's KeyScan (console_screen.h), 0 for one not told apart
    bool Shift = false;     // the sequence says Shift was held
};
// With final set, no more bytes are coming for this keystroke (the wait for
// them is over, or the input has ended): an Escape with nothing complete
// after it is the Escape key, a cut UTF-8 character a key without a code.
// An empty input gives Complete false. The cursor keys, Home, End, Insert,
// Delete, Page Up and Page Down get their scan codes in every form the
// terminals send them: ESC [ letter and ESC O letter, ESC [ number ~, with a
// modifier parameter (ESC [ 1 ; 2 A is Shift+Up), and rxvt's shifted
// arrows ESC [ a to d.
DecodedKey DecodeKey(const Charset& charset, std::string_view bytes, bool final);

} // namespace platform::console_text
