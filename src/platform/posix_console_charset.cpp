// Code page 437 on a POSIX terminal: the colour sequences, the translation
// of the screen text into the locale's character set, and the decoding of
// the keyboard's bytes into keystrokes.

#include "platform/posix_console_internal.h"

#include "platform/ascii_case.h"

#include "platform/console_platform.h"

#include <iconv.h>
#include <langinfo.h>
#include <locale.h>

#include <cerrno>
#include <clocale>
#include <cstring>
#include <vector>

namespace platform::posix_console {

char32_t Cp437CodePoint(unsigned char byte);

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

bool IsUtf8Name(const std::string& name) {
    std::string lower;
    for (char c : name)
        if (c != '-' && c != '_') lower += LowerCase(c);
    return lower == "utf8";
}

bool IsAsciiName(const std::string& name) {
    return name.empty() || name == "ANSI_X3.4-1968" || name == "ASCII" || name == "US-ASCII" || name == "646";
}

// --- The program's own tables for the code sets of the plain and the Western
// European locales: ASCII, ISO-8859-1 and ISO-8859-15. They are what iconv's
// transliteration gives there (by the C.UTF-8 locale's rules, one cell a
// character, the plain stand-ins where it has nothing), without loading a
// conversion module at run time.

// What each code page 437 byte shows as in ASCII: the letter without its
// accent, + - | for the line drawing characters, # for the shades and blocks,
// ? for the rest.
constexpr char AsciiCells[257] =
    " ::\?\?\?\?o\?\?\?\?\?\?\?\?\?\?\?!\?\?\?\?\?\?-<\?<\?\?" // 00-1F
    " !\"#$%&'()*+,-./0123456789:;<=>\?"                       // 20-3F
    "@ABCDEFGHIJKLMNOPQRSTUVWXYZ[\\]^_"                        // 40-5F
    "`abcdefghijklmnopqrstuvwxyz{|}~\?"                        // 60-7F
    "CueaaaaceeeiiiAAEaAooouuyOUcGJPf"                         // 80-9F
    "aiounNao\?\?!  !<>###|++++++|+++++"                       // A0-BF
    "++++-++++++++-+++++++++++++#####"                         // C0-DF
    "\?B\?\?\?\?u\?\?\?\?\?\?\?\?\?\?+><\?\?/\?\?\?.\?n2\? ";  // E0-FF

// ISO-8859-15: ISO-8859-1 but for these eight places.
constexpr struct {
    unsigned char Byte;
    char32_t CodePoint;
} Latin9Changes[] = {{0xA4, U'\u20AC'}, {0xA6, U'\u0160'}, {0xA8, U'\u0161'}, {0xB4, U'\u017D'},
                     {0xB8, U'\u017E'}, {0xBC, U'\u0152'}, {0xBD, U'\u0153'}, {0xBE, U'\u0178'}};

char32_t LatinCodePoint(bool latin9, unsigned char byte) {
    if (latin9)
        for (const auto& change : Latin9Changes)
            if (change.Byte == byte) return change.CodePoint;
    return byte;
}

// The byte of a code point in ISO-8859-1 (or -15), or -1.
int LatinByte(bool latin9, char32_t cp) {
    if (latin9)
        for (const auto& change : Latin9Changes) {
            if (change.CodePoint == cp) return change.Byte;
            if (change.Byte == cp) return -1;
        }
    return cp < 0x100 ? static_cast<int>(cp) : -1;
}

std::string SetNameKey(const std::string& name) {
    std::string key;
    for (char c : name)
        if (c != '-' && c != '_') key += LowerCase(c);
    return key;
}

// Fills the glyphs and keys of the code sets with a table of their own;
// false for any other.
bool OwnTable(const std::string& codeset, Charset& cs) {
    const std::string key = SetNameKey(codeset);
    const bool ascii = IsAsciiName(codeset);
    const bool latin1 = key == "iso88591" || key == "latin1";
    const bool latin9 = key == "iso885915" || key == "latin9";
    if (!ascii && !latin1 && !latin9) return false;
    for (int b = 0; b < 256; ++b) {
        const char32_t cp = Cp437CodePoint(static_cast<unsigned char>(b));
        if (cp < 0x80) continue; // ASCII as it is
        int byte =
            ascii ? -1 : LatinByte(latin9, cp == U'\u2219' ? U'\u00B7' : cp); // the bullet becomes the middle dot
        cs.Glyph[b] = std::string(1, byte >= 0 ? static_cast<char>(byte) : AsciiCells[b]);
    }
    // A key's byte is the code page 437 character above 127 of the same code
    // point, if there is one: the glyphs of the control codes (the section
    // sign, the pilcrow) would read as control keys.
    if (!ascii)
        for (int b = 128; b < 256; ++b) {
            auto found = cs.FromUnicode.find(LatinCodePoint(latin9, static_cast<unsigned char>(b)));
            cs.KeyByte[b] = found == cs.FromUnicode.end() || found->second < 128 ? 0 : found->second;
        }
    return true;
}

// Runs one conversion; an empty result when iconv cannot do it.
std::string Convert(const char* from, const std::string& to, std::string_view in) {
    iconv_t cd = iconv_open(to.c_str(), from);
    if (cd == reinterpret_cast<iconv_t>(-1)) return {}; // NOLINT(performance-no-int-to-ptr): iconv's own failure value
    std::string out(in.size() * 8 + 16, '\0');
    char* inPtr = const_cast<char*>(in.data());
    std::size_t inLeft = in.size();
    char* outPtr = out.data();
    std::size_t outLeft = out.size();
    std::size_t rc = iconv(cd, &inPtr, &inLeft, &outPtr, &outLeft);
    bool ok = rc != static_cast<std::size_t>(-1) && inLeft == 0;
    if (ok) ok = iconv(cd, nullptr, nullptr, &outPtr, &outLeft) != static_cast<std::size_t>(-1);
    iconv_close(cd);
    if (!ok) return {};
    out.resize(out.size() - outLeft);
    return out;
}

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

// What stands in for a code page 437 character that the charset cannot show.
char PlainStandIn(unsigned char byte) {
    if (byte == 179 || byte == 186) return '|';                                   // vertical lines
    if (byte == 196 || byte == 205) return '-';                                   // horizontal lines
    if (byte >= 180 && byte <= 218) return '+';                                   // corners, tees, crossings
    if ((byte >= 176 && byte <= 178) || (byte >= 219 && byte <= 223)) return '#'; // shades, blocks
    if (byte == 225) return 'B';                                                  // the sharp s, also read as beta
    return '?';
}

} // namespace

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

Charset MakeCharset(const std::string& codeset) {
    Charset cs;
    cs.Name = codeset;
    cs.Utf8 = IsUtf8Name(codeset);
    cs.Utf8Keys = cs.Utf8 || IsAsciiName(codeset);
    for (int b = 0; b < 256; ++b) {
        char32_t cp = Cp437CodePoint(static_cast<unsigned char>(b));
        if (cp >= 0x80) cs.FromUnicode.emplace(cp, static_cast<unsigned char>(b));
        cs.Glyph[b] = EncodeUtf8(cp);
    }
    if (cs.Utf8) return cs; // the table is all there is to it
    if (OwnTable(codeset, cs)) return cs;

    // Another charset: iconv puts each character into it, transliterating
    // where it has no such character, by the rules of the thread's locale.
    // The plain C locale has hardly any (an accented letter becomes '?');
    // the C.UTF-8 locale's rules serve every target charset.
    locale_t rules = newlocale(LC_CTYPE_MASK, "C.UTF-8", static_cast<locale_t>(nullptr));
    locale_t before = rules ? uselocale(rules) : static_cast<locale_t>(nullptr);
    for (int b = 0; b < 256; ++b) {
        if (Cp437CodePoint(static_cast<unsigned char>(b)) < 0x80) continue; // ASCII as it is
        std::string glyph = Convert("UTF-8", codeset + "//TRANSLIT", cs.Glyph[b]);
        // One cell per character: a transliteration to several letters
        // keeps its first, a '?' (or nothing) gets the plain stand-in.
        if (glyph.size() > 1 && static_cast<unsigned char>(glyph[0]) < 0x80) glyph.resize(1);
        if (glyph.empty() || glyph == "?" ||
            (b == 225 && glyph.size() == 1 && static_cast<unsigned char>(glyph[0]) < 0x80))
            glyph = std::string(1, PlainStandIn(static_cast<unsigned char>(b)));
        cs.Glyph[b] = glyph;
    }
    if (!cs.Utf8Keys) {
        for (int b = 128; b < 256; ++b) {
            char in = static_cast<char>(b);
            std::string cp437 = Convert(codeset.c_str(), "CP437", std::string_view(&in, 1));
            cs.KeyByte[b] = cp437.size() == 1 ? static_cast<unsigned char>(cp437[0]) : 0;
        }
    }
    if (rules) {
        uselocale(before);
        freelocale(rules);
    }
    return cs;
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

// SS3, ESC O and one byte: a key without a character.
DecodedKey DecodeSs3(std::string_view bytes, bool final) {
    if (bytes.size() == 2) return Cut(final, 27, 1);
    return Done(0, 3);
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
    for (std::size_t i = 2; i < n; ++i) {
        unsigned char c = ByteAt(bytes, i);
        if (c >= 0x40 && c <= 0x7E) return Done(0, i + 1);
        if (c < 0x20 || c > 0x3F) return Done(27, 1); // not a sequence after all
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

} // namespace platform::posix_console

// The terminal's character set both ways, exactly: no stand-ins, no
// transliteration; a character without a counterpart is a failure the
// caller deals with.
namespace platform {

namespace {

struct LocalSet {
    posix_console::Charset Chars;
    posix_console::Charset Utf8;             // the way to UTF-8, for a set that is not
    std::map<char32_t, unsigned char> Cp437; // code point -> code page 437 byte, every byte's
};

const LocalSet& TheLocalSet() {
    static const LocalSet set = [] {
        LocalSet s;
        std::setlocale(LC_CTYPE, "");
        s.Chars = posix_console::MakeCharset(nl_langinfo(CODESET));
        s.Utf8 = posix_console::MakeCharset("UTF-8");
        for (int b = 0; b < 256; ++b)
            s.Cp437.emplace(posix_console::Cp437CodePoint(static_cast<unsigned char>(b)),
                            static_cast<unsigned char>(b));
        return s;
    }();
    return set;
}

// One conversion through iconv, all of it or nothing.
bool ConvertExactly(const std::string& from, const std::string& to, const std::string& in, std::string& out) {
    iconv_t cd = iconv_open(to.c_str(), from.c_str());
    if (cd == reinterpret_cast<iconv_t>(-1)) return false; // NOLINT(performance-no-int-to-ptr): iconv's own value
    std::string buffer(in.size() * 8 + 16, '\0');
    char* inPtr = const_cast<char*>(in.data());
    std::size_t inLeft = in.size();
    char* outPtr = buffer.data();
    std::size_t outLeft = buffer.size();
    bool ok = iconv(cd, &inPtr, &inLeft, &outPtr, &outLeft) != static_cast<std::size_t>(-1) && inLeft == 0 &&
              iconv(cd, nullptr, nullptr, &outPtr, &outLeft) != static_cast<std::size_t>(-1);
    iconv_close(cd);
    if (ok) out.assign(buffer.data(), buffer.size() - outLeft);
    return ok;
}

// The length of the UTF-8 character a byte begins; 0 for one that begins none.
std::size_t Utf8Length(unsigned char first) {
    if (first < 0x80) return 1;
    if (first >= 0xC2 && first <= 0xDF) return 2;
    if (first >= 0xE0 && first <= 0xEF) return 3;
    if (first >= 0xF0 && first <= 0xF4) return 4;
    return 0;
}

// UTF-8 text as code points; false for bytes that are no UTF-8.
bool CodePoints(const std::string& utf8, std::vector<char32_t>& out) {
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
        out.push_back(cp);
        i += n;
    }
    return true;
}

} // namespace

bool Cp437ToLocal(const std::string& cp437, std::string& local) {
    const LocalSet& set = TheLocalSet();
    std::string utf8 = posix_console::ToCharset(set.Utf8, cp437);
    if (set.Chars.Utf8) {
        local = utf8;
        return true;
    }
    std::string out;
    if (!ConvertExactly("UTF-8", set.Chars.Name, utf8, out)) return false;
    local = out;
    return true;
}

std::string Cp437ToUtf8(const std::string& cp437) { return posix_console::ToCharset(TheLocalSet().Utf8, cp437); }

bool LocalToCp437(const std::string& local, std::string& cp437) {
    const LocalSet& set = TheLocalSet();
    std::string utf8 = local;
    if (!set.Chars.Utf8 && !ConvertExactly(set.Chars.Name, "UTF-8", local, utf8)) return false;
    std::vector<char32_t> points;
    if (!CodePoints(utf8, points)) return false;
    std::string out;
    for (char32_t cp : points) {
        if (cp < 0x80) {
            out += static_cast<char>(cp); // ASCII, the control codes included, as it is
            continue;
        }
        auto found = set.Cp437.find(cp);
        if (found == set.Cp437.end()) return false;
        out += static_cast<char>(found->second);
    }
    cp437 = out;
    return true;
}

} // namespace platform
