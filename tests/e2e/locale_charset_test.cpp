// The program's screen in locales of other character sets than UTF-8, made
// for the test with localedef: ISO-8859-1, which the program converts to with
// a table of its own, and KOI8-R, which goes through iconv and its modules
// (loaded at run time, also by the statically linked program).

#include "e2e/pty_screen.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

namespace {

using e2e::Millis;
using e2e::PtyOptions;
using e2e::PtyScreen;
using e2e::TempDir;

// A locale compiled into dir/NAME from the system's locale sources.
bool MakeLocale(const TempDir& dir, const std::string& source, const std::string& charmap, const std::string& name) {
    const std::string command =
        "localedef -i " + source + " -f " + charmap + " '" + dir.Path() + "/" + name + "' >/dev/null 2>&1";
    std::system(command.c_str()); // warnings about missing categories give status 1
    return std::system(("test -f '" + dir.Path() + "/" + name + "/LC_CTYPE'").c_str()) == 0;
}

// The output of the program run to its failure screen (no MAKEWILD.DAT) in
// the locale, ended with a key.
std::string OutputIn(const TempDir& locales, const std::string& locale) {
    TempDir dir;
    PtyOptions o;
    o.Program = LVLORDER_BINARY;
    o.Cwd = dir.Path();
    o.SetEnv = {{"PATH", dir.Path()}, {"LOCPATH", locales.Path()}, {"LANG", locale}};
    // With LOCPATH set, the C library's newlocale keeps its copy of the path
    // list (25 bytes) to the end: no leak of the program's.
    const char* asan = std::getenv("ASAN_OPTIONS");
    o.SetEnv.push_back({"ASAN_OPTIONS", (asan != nullptr ? std::string(asan) + ":" : "") + "detect_leaks=0"});
    PtyScreen s(o);
    EXPECT_TRUE(s.WaitForText(23, "Program will terminate in 5 seconds", Millis(10000))) << s.ScreenText();
    s.Send("x");
    EXPECT_TRUE(s.WaitForExit(Millis(3000)));
    EXPECT_EQ(s.ExitCode(), 1) << "a failure screen";
    return s.Output();
}

TEST(LocaleCharset, ScreenInLatin1AndKoi8R) {
    TempDir locales;
    ASSERT_TRUE(MakeLocale(locales, "en_US", "ISO-8859-1", "en_US.ISO-8859-1"))
        << "localedef cannot make en_US.ISO-8859-1 (Debian: apt-get install locales)";
    ASSERT_TRUE(MakeLocale(locales, "ru_RU", "KOI8-R", "ru_RU.KOI8-R"));

    // Latin-1 has the sharp s but no line drawing: the frame is + - |.
    const std::string latin1 = OutputIn(locales, "en_US.ISO-8859-1");
    EXPECT_NE(latin1.find(" LVLORDER version 0.51\xDF"
                          "eta, for Wildcat 4.x BBS data files "),
              std::string::npos);
    EXPECT_NE(latin1.find("+" + std::string(77, '-') + "+"), std::string::npos);
    EXPECT_EQ(latin1.find("\xE2\x95"), std::string::npos) << "no UTF-8 line drawing";

    // KOI8-R has the double lines (0xA0 upper left, 0xA1 vertical, 0xA5
    // upper right in it) but no sharp s, which becomes B.
    const std::string koi8 = OutputIn(locales, "ru_RU.KOI8-R");
    EXPECT_NE(koi8.find(" LVLORDER version 0.51Beta, for Wildcat 4.x BBS data files "), std::string::npos);
    EXPECT_NE(koi8.find("\xA1"), std::string::npos) << "the frame's double vertical line";
    EXPECT_EQ(koi8.find("+" + std::string(77, '-') + "+"), std::string::npos) << "no stand-ins for the frame";
}

} // namespace
