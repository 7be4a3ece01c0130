// Code page 437 on a POSIX terminal: the translation of the screen text into
// the locale's character set. The code page's table, the colour sequences
// and the key decoder are the portable console_text.cpp.

#include "platform/terminal/console_charsets.h"
#include "platform/terminal/posix_console_internal.h"

#include "platform/ascii_case.h"

#include <iconv.h>
#include <langinfo.h>
#include <locale.h>

#include <cerrno>
#include <clocale>
#include <cstring>
#include <cwchar>
#include <cwctype>
#include <vector>

namespace platform::posix_console {

namespace {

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
// conversion module at run time: a screen run's character set made from them
// takes about 30 us, through iconv 320 us for ISO-8859-1 and 190 us for ASCII
// (MakeCharset alone, median of 31 fresh processes each).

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

// What stands in for a code page 437 character that the charset cannot show.
char PlainStandIn(unsigned char byte) {
    if (byte == 179 || byte == 186) return '|';                                   // vertical lines
    if (byte == 196 || byte == 205) return '-';                                   // horizontal lines
    if (byte >= 180 && byte <= 218) return '+';                                   // corners, tees, crossings
    if ((byte >= 176 && byte <= 178) || (byte >= 219 && byte <= 223)) return '#'; // shades, blocks
    if (byte == 225) return 'B';                                                  // the sharp s, also read as beta
    return '?';
}

// The VT100 line drawing letter of each code page 437 line drawing
// character (179-218), single and double lines alike.
constexpr char LineLetters[] =
    "xuuukkuxkjjjkmvwtqntt"
    "mlvwtqnvvwwmmllnnjl";

} // namespace

bool UseLineDrawing(Charset& charset, const std::string& on, const std::string& off, const std::string& acsc) {
    if (!IsAsciiName(charset.Name) || on.empty() || off.empty() || acsc.empty()) return false;
    bool any = false;
    for (int byte = 179; byte <= 218; ++byte) {
        const char letter = LineLetters[byte - 179];
        for (std::size_t at = 0; at + 1 < acsc.size(); at += 2)
            if (acsc[at] == letter) {
                std::string& glyph = charset.Glyph[byte];
                glyph = on;
                glyph += acsc[at + 1];
                glyph += off;
                any = true;
                break;
            }
    }
    return any;
}

Charset MakeCharset(const std::string& codeset) {
    Charset cs = Cp437Utf8Charset();
    cs.Name = codeset;
    cs.Utf8 = IsUtf8Name(codeset);
    cs.Utf8Keys = cs.Utf8 || IsAsciiName(codeset);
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

} // namespace platform::posix_console

// The terminal's character set both ways, exactly: no stand-ins, no
// transliteration; a character without a counterpart is a failure the
// caller deals with.
namespace platform {

namespace {

struct LocalSet {
    posix_console::Charset Chars;
    posix_console::Charset Utf8; // the way to UTF-8, for a set that is not
};

const LocalSet& TheLocalSet() {
    static const LocalSet set = [] {
        LocalSet s;
        std::setlocale(LC_CTYPE, "");
        s.Chars = posix_console::MakeCharset(nl_langinfo(CODESET));
        s.Utf8 = posix_console::MakeCharset("UTF-8");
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
    return console_text::Utf8ToCp437(utf8, cp437);
}

// The locale's own reading, as gnulib's quotearg makes it: the character
// mbrtowc finds there, if iswprint says it is printable.
std::size_t PrintableCharacterLength(std::string_view text, std::size_t at) {
    static const bool localeTaken = std::setlocale(LC_CTYPE, "") != nullptr || true;
    (void)localeTaken;
    std::mbstate_t state{};
    wchar_t wide = 0;
    const std::size_t length = std::mbrtowc(&wide, text.data() + at, text.size() - at, &state);
    if (length == 0 || length == static_cast<std::size_t>(-1) || length == static_cast<std::size_t>(-2)) return 0;
    return std::iswprint(static_cast<std::wint_t>(wide)) != 0 ? length : 0;
}

std::string ShownText(const std::string& cp437) {
    static const posix_console::Charset chars = [] {
        std::setlocale(LC_CTYPE, "");
        return posix_console::MakeCharset(nl_langinfo(CODESET));
    }();
    return posix_console::ToCharset(chars, cp437);
}

} // namespace platform
