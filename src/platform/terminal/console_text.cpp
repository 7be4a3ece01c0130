// The portable half of the text console: code page 437 and its glyphs,
// the PC colours as ANSI sequences, and the decoding of a keyboard's
// bytes into keystrokes. Shared by the POSIX terminal and the Windows
// console; nothing here touches a terminal, a signal or the process.

#include "platform/terminal/console_text.h"

#include <algorithm>

#include "platform/terminal/console_screen.h"

namespace platform::console_text {

namespace {

// The PC palette in ANSI order: PC 0 black, 1 blue, 2 green, 3 cyan, 4 red,
// 5 magenta, 6 brown, 7 light grey; 8-15 the bright ones in the same order.
constexpr int PcToAnsi[8] = {0, 4, 2, 6, 1, 5, 3, 7};

// The screen glyphs of the control codes 0-31 and of 127, which iconv
// hands through as controls.
constexpr char32_t ControlGlyphs[32] = {U' ',      U'\u263A', U'\u263B', U'\u2665', U'\u2666', U'\u2663', U'\u2660',
                                        U'\u2022', U'\u25D8', U'\u25CB', U'\u25D9', U'\u2642', U'\u2640', U'\u266A',
                                        U'\u266B', U'\u263C', U'\u25BA', U'\u25C4', U'\u2195', U'\u203C', U'\u00B6',
                                        U'\u00A7', U'\u25AC', U'\u21A8', U'\u2191', U'\u2193', U'\u2192', U'\u2190',
                                        U'\u221F', U'\u2194', U'\u25B2', U'\u25BC'};
constexpr char32_t DeleteGlyph = U'\u2302';

// Code page 437, bytes 128-255: accented letters, currency, box drawing,
// shades and blocks, Greek letters and mathematics.
constexpr char32_t UpperHalf[128] = {
    // 0x80
    U'\u00C7', U'\u00FC', U'\u00E9', U'\u00E2', U'\u00E4', U'\u00E0', U'\u00E5', U'\u00E7', U'\u00EA', U'\u00EB',
    U'\u00E8', U'\u00EF', U'\u00EE', U'\u00EC', U'\u00C4', U'\u00C5',
    // 0x90
    U'\u00C9', U'\u00E6', U'\u00C6', U'\u00F4', U'\u00F6', U'\u00F2', U'\u00FB', U'\u00F9', U'\u00FF', U'\u00D6',
    U'\u00DC', U'\u00A2', U'\u00A3', U'\u00A5', U'\u20A7', U'\u0192',
    // 0xA0
    U'\u00E1', U'\u00ED', U'\u00F3', U'\u00FA', U'\u00F1', U'\u00D1', U'\u00AA', U'\u00BA', U'\u00BF', U'\u2310',
    U'\u00AC', U'\u00BD', U'\u00BC', U'\u00A1', U'\u00AB', U'\u00BB',
    // 0xB0
    U'\u2591', U'\u2592', U'\u2593', U'\u2502', U'\u2524', U'\u2561', U'\u2562', U'\u2556', U'\u2555', U'\u2563',
    U'\u2551', U'\u2557', U'\u255D', U'\u255C', U'\u255B', U'\u2510',
    // 0xC0
    U'\u2514', U'\u2534', U'\u252C', U'\u251C', U'\u2500', U'\u253C', U'\u255E', U'\u255F', U'\u255A', U'\u2554',
    U'\u2569', U'\u2566', U'\u2560', U'\u2550', U'\u256C', U'\u2567',
    // 0xD0
    U'\u2568', U'\u2564', U'\u2565', U'\u2559', U'\u2558', U'\u2552', U'\u2553', U'\u256B', U'\u256A', U'\u2518',
    U'\u250C', U'\u2588', U'\u2584', U'\u258C', U'\u2590', U'\u2580',
    // 0xE0
    U'\u03B1', U'\u00DF', U'\u0393', U'\u03C0', U'\u03A3', U'\u03C3', U'\u00B5', U'\u03C4', U'\u03A6', U'\u0398',
    U'\u03A9', U'\u03B4', U'\u221E', U'\u03C6', U'\u03B5', U'\u2229',
    // 0xF0
    U'\u2261', U'\u00B1', U'\u2265', U'\u2264', U'\u2320', U'\u2321', U'\u00F7', U'\u2248', U'\u00B0', U'\u2219',
    U'\u00B7', U'\u221A', U'\u207F', U'\u00B2', U'\u25A0', U'\u00A0'};

} // namespace

std::string EncodeUtf8(char32_t cp) {
    std::string s;
    if (cp < 0x80) {
        s += static_cast<char>(cp);
    } else if (cp < 0x800) {
        s += static_cast<char>(0xC0 | (cp >> 6));
        s += static_cast<char>(0x80 | (cp & 0x3F));
    } else if (cp < 0x10000) {
        s += static_cast<char>(0xE0 | (cp >> 12));
        s += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        s += static_cast<char>(0x80 | (cp & 0x3F));
    } else {
        s += static_cast<char>(0xF0 | (cp >> 18));
        s += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
        s += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        s += static_cast<char>(0x80 | (cp & 0x3F));
    }
    return s;
}

// The code point of one whole UTF-8 character, or 0 when it is not one.
char32_t DecodeUtf8(std::string_view s) {
    if (s.empty()) return 0;
    auto b = [&](std::size_t i) { return static_cast<unsigned char>(s[i]); };
    if (b(0) < 0x80) return s.size() == 1 ? b(0) : 0;
    std::size_t n = b(0) >= 0xF0 ? 4 : b(0) >= 0xE0 ? 3 : 2;
    if (s.size() != n) return 0;
    char32_t cp = b(0) & (0x7F >> (n + 1));
    for (std::size_t i = 1; i < n; ++i) cp = (cp << 6) | (b(i) & 0x3F);
    return cp;
}

int AnsiColorForPc(int pc) {
    pc &= 15;
    return PcToAnsi[pc & 7] + (pc & 8);
}

std::string ColorSequence(int fore, int back, bool color) {
    bool blink = (fore & 16) != 0;
    fore &= 15;
    back &= 7;
    std::string seq = "\x1b[0";
    if (color) {
        if (blink) seq += ";5";
        int f = AnsiColorForPc(fore);
        seq += ";" + std::to_string(f < 8 ? 30 + f : 90 + f - 8);
        seq += ";" + std::to_string(40 + AnsiColorForPc(back));
    } else {
        // Light on dark is the terminal's own colours; dark on light is
        // reverse video; bright is bold.
        if (back != 0 && fore < back) seq += ";7";
        if (fore >= 8) seq += ";1";
        if (blink) seq += ";5";
    }
    return seq + "m";
}

char32_t Cp437CodePoint(unsigned char byte) {
    if (byte < 32) return ControlGlyphs[byte];
    if (byte == 127) return DeleteGlyph;
    if (byte < 128) return byte;
    return UpperHalf[byte - 128];
}

Charset Cp437Utf8Charset() {
    Charset cs;
    cs.Name = "UTF-8";
    cs.Utf8 = true;
    cs.Utf8Keys = true;
    for (int b = 0; b < 256; ++b) {
        char32_t cp = Cp437CodePoint(static_cast<unsigned char>(b));
        if (cp >= 0x80) cs.FromUnicode.emplace(cp, static_cast<unsigned char>(b));
        cs.Glyph[b] = EncodeUtf8(cp);
    }
    return cs;
}

namespace {

// The length of the UTF-8 character a byte begins; 0 for one that begins none.
std::size_t Utf8Length(unsigned char first) {
    if (first < 0x80) return 1;
    if (first >= 0xC2 && first <= 0xDF) return 2;
    if (first >= 0xE0 && first <= 0xEF) return 3;
    if (first >= 0xF0 && first <= 0xF4) return 4;
    return 0;
}

} // namespace

bool Utf8ToCp437(std::string_view utf8, std::string& cp437) {
    static const Charset chars = Cp437Utf8Charset();
    std::string out;
    for (std::size_t i = 0; i < utf8.size();) {
        const auto first = static_cast<unsigned char>(utf8[i]);
        const std::size_t n = Utf8Length(first);
        if (n == 0 || i + n > utf8.size()) return false;
        char32_t cp = n == 1 ? first : first & (0x7F >> (n + 1));
        for (std::size_t k = 1; k < n; ++k) {
            const auto next = static_cast<unsigned char>(utf8[i + k]);
            if ((next & 0xC0) != 0x80) return false;
            cp = (cp << 6) | (next & 0x3F);
        }
        i += n;
        if (cp < 0x80) {
            out += static_cast<char>(cp); // ASCII, the control codes included, as it is
            continue;
        }
        auto found = chars.FromUnicode.find(cp);
        if (found == chars.FromUnicode.end()) return false;
        out += static_cast<char>(found->second);
    }
    cp437 = out;
    return true;
}

std::string ToCharset(const Charset& charset, std::string_view cp437) {
    std::string out;
    out.reserve(cp437.size() * 3);
    for (char c : cp437) out += charset.Glyph[static_cast<unsigned char>(c)];
    return out;
}

namespace {

unsigned char ByteAt(std::string_view bytes, std::size_t i) { return static_cast<unsigned char>(bytes[i]); }

DecodedKey Done(int code, std::size_t length) { return DecodedKey{true, code, length}; }

// Not complete yet: wait for more, unless nothing more is coming.
DecodedKey Cut(bool final, int code, std::size_t length) { return final ? Done(code, length) : DecodedKey{}; }

DecodedKey Special(std::size_t length, int scan, bool shift) { return DecodedKey{true, 0, length, scan, shift}; }

// The scan code of a cursor key's final letter (A-D, H, F), 0 for another.
int LetterScan(unsigned char letter) {
    switch (letter) {
    case 'A':
        return KeyScan::Up;
    case 'B':
        return KeyScan::Down;
    case 'C':
        return KeyScan::Right;
    case 'D':
        return KeyScan::Left;
    case 'H':
        return KeyScan::Home;
    case 'F':
        return KeyScan::End;
    default:
        return 0;
    }
}

// The scan code of ESC [ number ~ (the VT220's editing keys, and the Home
// and End of rxvt and the Linux console), 0 for another number.
int TildeScan(int number) {
    switch (number) {
    case 1:
    case 7:
        return KeyScan::Home;
    case 2:
        return KeyScan::Insert;
    case 3:
        return KeyScan::Delete;
    case 4:
    case 8:
        return KeyScan::End;
    case 5:
        return KeyScan::PageUp;
    case 6:
        return KeyScan::PageDown;
    default:
        return 0;
    }
}

// The xterm modifier parameter: 1 + the sum of Shift 1, Alt 2, Control 4.
bool ShiftIn(int modifier) { return modifier >= 2 && ((modifier - 1) & 1) != 0; }

// A whole CSI sequence's parameters (digits and ';') and its final byte as
// the key it names.
DecodedKey CsiKey(std::string_view parameters, unsigned char final, std::size_t length) {
    int numbers[2] = {0, 0};
    std::size_t count = 0;
    for (char c : parameters) {
        if (c == ';') {
            if (++count >= 2) return Done(0, length);
        } else if (c >= '0' && c <= '9') {
            numbers[count] = std::min(numbers[count] * 10 + (c - '0'), 1000);
        } else {
            return Done(0, length); // private parameters: no key of ours
        }
    }
    const bool shift = ShiftIn(numbers[1]);
    if (final == '~') return Special(length, TildeScan(numbers[0]), shift);
    if (final >= 'a' && final <= 'd' && parameters.empty()) // rxvt: Shift and an arrow
        return Special(length, LetterScan(static_cast<unsigned char>(final - 'a' + 'A')), true);
    return Special(length, LetterScan(final), shift);
}

// SS3, ESC O and one byte: a key without a character.
DecodedKey DecodeSs3(std::string_view bytes, bool final) {
    if (bytes.size() == 2) return Cut(final, 27, 1);
    return Special(3, LetterScan(ByteAt(bytes, 2)), false);
}

// CSI, ESC [: parameter bytes 0x30-0x3F, intermediates 0x20-0x2F, a final
// 0x40-0x7E; the Linux console's function keys are ESC [ [ letter. Anything
// else after ESC [ is the Escape key, then other keys.
DecodedKey DecodeCsi(std::string_view bytes, bool final) {
    const std::size_t n = bytes.size();
    if (n >= 3 && ByteAt(bytes, 2) == '[') {
        if (n == 3) return Cut(final, 27, 1);
        return Done(0, 4);
    }
    bool intermediate = false; // a byte 0x20-0x2F: a sequence that is no key of ours
    for (std::size_t i = 2; i < n; ++i) {
        unsigned char c = ByteAt(bytes, i);
        if (c >= 0x40 && c <= 0x7E) return intermediate ? Done(0, i + 1) : CsiKey(bytes.substr(2, i - 2), c, i + 1);
        if (c < 0x20 || c > 0x3F) return Done(27, 1); // not a sequence after all
        intermediate = intermediate || c < 0x30;
    }
    return Cut(final, 27, 1);
}

// A keystroke that begins with ESC: the Escape key alone, or a sequence.
DecodedKey DecodeEscape(std::string_view bytes, bool final) {
    if (bytes.size() == 1) return Cut(final, 27, 1);
    unsigned char second = ByteAt(bytes, 1);
    if (second == 'O') return DecodeSs3(bytes, final);
    if (second == '[') return DecodeCsi(bytes, final);
    return Done(27, 1); // the Escape key, then another key
}

// One UTF-8 character, as the code page 437 byte that shows it (0 for one
// without, or for bytes that are no whole character).
DecodedKey DecodeUtf8Key(const Charset& charset, std::string_view bytes, bool final) {
    const std::size_t n = bytes.size();
    const unsigned char first = ByteAt(bytes, 0);
    std::size_t want = first >= 0xF0 && first <= 0xF4   ? 4
                       : first >= 0xE0 && first <= 0xEF ? 3
                       : first >= 0xC2 && first <= 0xDF ? 2
                                                        : 0;
    if (want == 0) return Done(0, 1); // not the start of a UTF-8 character
    std::size_t have = 1;
    while (have < want && have < n && (ByteAt(bytes, have) & 0xC0) == 0x80) ++have;
    if (have < want) {
        if (have == n) return Cut(final, 0, have);
        return Done(0, have); // broken off by a byte that does not continue it
    }
    char32_t cp = DecodeUtf8(bytes.substr(0, want));
    auto found = charset.FromUnicode.find(cp);
    return Done(found == charset.FromUnicode.end() ? 0 : found->second, want);
}

} // namespace

DecodedKey DecodeKey(const Charset& charset, std::string_view bytes, bool final) {
    if (bytes.empty()) return DecodedKey{};
    const unsigned char first = ByteAt(bytes, 0);
    if (first == 0x1B) return DecodeEscape(bytes, final);
    if (first < 0x80) return Done(first, 1);
    if (!charset.Utf8Keys) return Done(charset.KeyByte[first], 1);
    return DecodeUtf8Key(charset, bytes, final);
}

} // namespace platform::console_text
