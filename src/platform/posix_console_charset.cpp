// Code page 437 on a POSIX terminal: the translation of the screen text into
// the locale's character set. The code page's table, the colour sequences
// and the key decoder are the portable console_text.cpp.

#include "platform/posix_console_internal.h"

#include "platform/ascii_case.h"

#include <iconv.h>
#include <locale.h>

#include <cerrno>
#include <cstring>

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

} // namespace

Charset MakeCharset(const std::string& codeset) {
    Charset cs = Cp437Utf8Charset();
    cs.Name = codeset;
    cs.Utf8 = IsUtf8Name(codeset);
    cs.Utf8Keys = cs.Utf8 || IsAsciiName(codeset);
    if (cs.Utf8) return cs; // the table is all there is to it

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
