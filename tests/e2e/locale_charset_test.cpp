// The program's screen in locales of other character sets than UTF-8, made
// for the test with localedef: ISO-8859-1, which the program converts to with
// a table of its own, and KOI8-R, which goes through iconv and its modules
// (loaded at run time, also by the statically linked program). And the
// modes' lines in de_DE.ISO-8859-1 and ja_JP.EUC-JP: names in the
// terminal's own characters, as the locale reads them.

#include "e2e/mode_run.h"
#include "e2e/pty_screen.h"
#include "e2e/test_board.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <optional>
#include <vector>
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

// A mode run in a locale made in locales.
e2e::Ending ModeIn(const TempDir& locales, const std::string& locale, const std::string& cwd,
                   const std::vector<std::string>& args, std::optional<std::string> input = std::nullopt) {
    e2e::Invocation how;
    how.Args = args;
    how.Cwd = cwd;
    how.Lang = locale;
    how.Input = std::move(input);
    const char* asan = std::getenv("ASAN_OPTIONS");
    how.Env = {{"LOCPATH", locales.Path()},
               {"LC_ALL", ""},
               {"ASAN_OPTIONS", (asan != nullptr ? std::string(asan) + ":" : "") + "detect_leaks=0"}};
    return e2e::Lvlorder(how);
}

// "Caf\x82" (code page 437) is shown as the locale writes e: a letter of its
// own in Latin-1, three bytes (JIS X 0212) in EUC-JP; the columns after it
// keep their places; a control byte in a path is still escaped; and --list
// gives the name in the same characters, which --apply takes back.
TEST(LocaleCharset, NamesAreShownInTheLocalesOwnCharacters) {
    TempDir locales;
    ASSERT_TRUE(MakeLocale(locales, "de_DE", "ISO-8859-1", "de_DE.ISO-8859-1"))
        << "localedef cannot make de_DE.ISO-8859-1 (Debian: apt-get install locales)";
    ASSERT_TRUE(MakeLocale(locales, "ja_JP", "EUC-JP", "ja_JP.EUC-JP"));
    struct Row {
        const char* Locale;
        std::string Cafe; // the name as the locale writes it
    };
    for (const Row& row :
         {Row{"de_DE.ISO-8859-1", "Caf\xE9"}, Row{"ja_JP.EUC-JP", "Caf\x8F\xAB\xB1"}, Row{"C.UTF-8", "Caf\xC3\xA9"}}) {
        SCOPED_TRACE(row.Locale);
        TempDir place;
        const std::string dir = place.Path() + "/b\x1b[31mx";
        ASSERT_TRUE(std::filesystem::create_directory(dir));
        e2e::TestBoard board(std::vector<std::string>{"Sysop", "Caf\x82", "Guest"}, e2e::BoardNamed("Locale Board"));
        for (const char* name : {"MAKEWILD.DAT", "SECLEVEL.DAT"})
            std::filesystem::copy_file(board.File(name), dir + "/" + name);

        const e2e::Ending shown = ModeIn(locales, row.Locale, place.Path(), {"--board", dir, "--show"});
        ASSERT_EQ(shown.Status, 0) << shown;
        // Each name one character a byte: the column after it where it is
        // after Sysop's, whatever bytes the locale needs.
        EXPECT_NE(shown.Out.find("    1  Sysop       " + row.Cafe + "      \n"), std::string::npos) << shown;
        EXPECT_NE(shown.Out.find("    2  " + row.Cafe + "        Guest     \n"), std::string::npos) << shown;
        EXPECT_EQ(shown.Out.find("\\3"), std::string::npos) << "no letter escaped: " << shown;
        EXPECT_NE(shown.Out.find("b\\033[31mx"), std::string::npos) << "the control byte escaped: " << shown;
        EXPECT_EQ(shown.Out.find('\x1b'), std::string::npos) << shown;

        const e2e::Ending listed = ModeIn(locales, row.Locale, place.Path(), {"--board", dir, "--list"});
        ASSERT_EQ(listed.Status, 0) << listed;
        EXPECT_NE(listed.Out.find("\nSysop\n" + row.Cafe + "\nGuest\n"), std::string::npos) << listed;
        const e2e::Ending applied = ModeIn(locales, row.Locale, place.Path(), {"--board", dir, "--apply", "-"},
                                           "Guest\n" + row.Cafe + "\nSysop\n");
        EXPECT_EQ(applied.Status, 0) << applied;
        EXPECT_EQ(board.OrderOf(e2e::ReadFile(dir + "/SECLEVEL.DAT")), (std::vector<int>{2, 1, 0})) << applied;
    }
}

} // namespace
