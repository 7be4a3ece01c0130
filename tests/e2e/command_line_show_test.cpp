// --show on the real program: the board and each place, the list in the
// current directory, names as glyphs, and nothing touched.

#include "e2e/command_line_boards.h"

#include <gtest/gtest.h>

namespace {

using namespace e2e::cli;

TEST(Show, PrintsTheBoardAndEachPlaceAndTouchesNothingWithoutATerminal) {
    e2e::TestBoard board(Mixed, e2e::BoardNamed(BoardName));
    Age(board.Path);
    Place cwd;
    Age(cwd.Path);
    const Tree before = Snapshot(board.Path), cwdBefore = Snapshot(cwd.Path);
    Invocation how;
    how.Args = {"--board", board.Path, "--show"};
    how.Cwd = cwd.Path;
    how.Input = "A\r\n"; // standard input a pipe too; nothing is read from it
    Ending e = Lvlorder(how);
    ASSERT_TRUE(e.Exited) << e;
    EXPECT_EQ(e.Status, 0) << e;
    EXPECT_EQ(e.Err, "");
    EXPECT_EQ(e.Out, ShowHead(BoardName, board.Path, Mixed.size(), "no SECLEVEL.LST in the current directory") +
                         ShowTable(Mixed, NamesOf(Mixed, MixedSorted)));
    EXPECT_TRUE(Unchanged(board.Path, before));
    EXPECT_TRUE(Unchanged(cwd.Path, cwdBefore));
}

// SECLEVEL.LST is looked for in the current directory, not beside the board.
TEST(Show, AListBesideTheBoardIsNotTheCurrentDirectorysList) {
    e2e::TestBoard board(std::vector<std::string>{"Twit", "Guest"}, e2e::BoardNamed(BoardName));
    Age(board.Path);
    board.Write("SECLEVEL.LST", ListWith("Guest\r\nGuest\r\n")); // refused, were it read
    Age(board.Path);
    Place cwd;
    const Tree before = Snapshot(board.Path);
    Invocation how;
    how.Args = {"--show", "--board", board.Path};
    how.Cwd = cwd.Path;
    Ending e = Lvlorder(how);
    EXPECT_EQ(e.Status, 0) << e;
    EXPECT_NE(e.Out.find("List:         no SECLEVEL.LST in the current directory\n"), std::string::npos) << e.Out;
    EXPECT_TRUE(Unchanged(board.Path, before));
}

TEST(Show, AnAcceptedListAddsTheOrderAfterTheListAndIsLeftAlone) {
    e2e::TestBoard board(Mixed, e2e::BoardNamed(BoardName));
    Age(board.Path);
    Place cwd;
    // The names the program would write, reversed: equal names are taken in
    // record order, so the first "Sysop" listed is record 0.
    const std::vector<int> listOrder = {0, 6, 5, 4, 3, 2, 1, 7};
    std::string list = ListFor(NamesOf(Mixed, {7, 6, 5, 4, 3, 2, 1, 0}));
    WriteFile(cwd.File("seclevel.lst"), list); // any case
    Age(cwd.Path);
    const Tree before = Snapshot(board.Path), cwdBefore = Snapshot(cwd.Path);
    Invocation how;
    how.Args = {"--board", board.Path, "--show"};
    how.Cwd = cwd.Path;
    Ending e = Lvlorder(how);
    EXPECT_EQ(e.Status, 0) << e;
    EXPECT_EQ(e.Err, "");
    EXPECT_EQ(e.Out,
              ShowHead(BoardName, board.Path, Mixed.size(), "SECLEVEL.LST in the current directory would be accepted") +
                  ShowTable(Mixed, NamesOf(Mixed, MixedSorted), NamesOf(Mixed, listOrder)));
    EXPECT_TRUE(Unchanged(board.Path, before));
    EXPECT_TRUE(Unchanged(cwd.Path, cwdBefore));

    // What --apply then writes is what was shown.
    Invocation apply;
    apply.Args = {"--board", board.Path, "--apply", "seclevel.lst"};
    apply.Cwd = cwd.Path;
    Ending applied = Lvlorder(apply);
    EXPECT_TRUE(DoneLine(applied, board.File("SECLEVEL.DAT")));
    EXPECT_TRUE(SameBytes(board.Read("SECLEVEL.DAT"), board.Records(listOrder)));
}

struct RefusedShowList {
    const char* Label;
    std::string Lines;
    std::string Fault;
};

void PrintTo(const RefusedShowList& c, std::ostream* os) { *os << c.Label; }

class ShowRefusedList : public ::testing::TestWithParam<RefusedShowList> {};

TEST_P(ShowRefusedList, SaysWhyWithTheScreensTextAndEndsWith1) {
    const std::vector<std::string> names = {"Guest", "Sysop", "Twit"};
    e2e::TestBoard board(names, e2e::BoardNamed(BoardName));
    Age(board.Path);
    board.Write("SECLEVEL.LST", ListWith(GetParam().Lines));
    Age(board.Path);
    const Tree before = Snapshot(board.Path);
    Ending e = Lvlorder(Here(board, {"--show"}));
    EXPECT_TRUE(e.Exited && e.Status == 1) << e;
    EXPECT_EQ(e.Out, ShowHead(BoardName, std::filesystem::canonical(board.Path).string(), names.size(),
                              "SECLEVEL.LST in the current directory would be refused: " + GetParam().Fault) +
                         ShowTable(names, names));
    EXPECT_TRUE(Unchanged(board.Path, before));
}

INSTANTIATE_TEST_SUITE_P(
    Lists, ShowRefusedList,
    ::testing::Values(RefusedShowList{"ListedTwice", "Guest\r\nSysop\r\nSysop\r\nTwit\r\n",
                                      "Line 14 of SECLEVEL.LST, \"Sysop\", lists a level a second time"},
                      RefusedShowList{"UnknownName", "Guest\r\nSysops\r\nTwit\r\n",
                                      "Line 13 of SECLEVEL.LST, \"Sysops\", names no level\n              and "
                                      "SECLEVEL.LST: level \"Sysop\" is not in the list"},
                      RefusedShowList{"LeftOut", "Guest\r\nTwit\r\n", "Level \"Sysop\" is not in SECLEVEL.LST"}),
    [](const ::testing::TestParamInfo<RefusedShowList>& info) { return std::string(info.param.Label); });

// Level names and the board's name with control bytes and code page 437
// letters: shown as glyphs, never as the raw bytes.
TEST(Show, NamesAreShownAsGlyphsNeverAsRawControlBytes) {
    const std::vector<std::string> names = {
        "Bell\x07", "Esc\x1B[2J", "\x84rger", "Two\nLines", std::string("Nul\0X", 5), "Del\x7F", "Tab\tCr\r"};
    Bytes file;
    for (std::size_t n = 0; n < names.size(); ++n) {
        Bytes record = LevelRecord(names[n], RecordSize, static_cast<int>(n));
        file.insert(file.end(), record.begin(), record.end());
    }
    e2e::TestBoard board(std::vector<std::string>{}, e2e::BoardNamed("Esc\x1B Board"));
    Age(board.Path);
    board.Write("SECLEVEL.DAT", AsText(file));
    for (const char* lang : {"C.UTF-8", "C"}) {
        SCOPED_TRACE(lang);
        Invocation how = Here(board, {"--show"});
        how.Lang = lang;
        Ending e = Lvlorder(how);
        ASSERT_EQ(e.Status, 0) << e;
        for (std::size_t at = 0; at < e.Out.size(); ++at) {
            unsigned char c = static_cast<unsigned char>(e.Out[at]);
            ASSERT_FALSE((c < 0x20 && c != '\n') || c == 0x7F) << "raw byte " << int(c) << " at " << at << ":\n"
                                                               << e.Out;
            if (std::string(lang) == "C") {
                ASSERT_LT(c, 0x80) << "a byte outside ASCII at " << at << ":\n" << e.Out;
            }
        }
        EXPECT_EQ(std::count(e.Out.begin(), e.Out.end(), '\n'), 9 + static_cast<long>(names.size())) << e.Out;
        if (std::string(lang) != "C") {
            EXPECT_NE(e.Out.find("Board:        Esc\u2190 Board\n"), std::string::npos) << e.Out;
            EXPECT_NE(e.Out.find(ShowRow(1, {"Bell\x07", "Bell\x07"})), std::string::npos) << e.Out;
            EXPECT_NE(e.Out.find("    2  Esc\u2190[2J   "), std::string::npos) << e.Out;
            EXPECT_NE(e.Out.find("    3  \u00E4rger      "), std::string::npos) << e.Out;
            EXPECT_NE(e.Out.find("    4  Two\u25D9Lines  "), std::string::npos) << e.Out;
        }
    }
}

// The board directory read-only: --show needs no write. The tests' own user
// may be root, whom the mode does not stop: then the program runs as nobody.
TEST(Show, WorksOnAReadOnlyBoardDirectoryAndChangesNothing) {
    e2e::TestBoard board(Mixed, e2e::BoardNamed(BoardName));
    Age(board.Path);
    ASSERT_EQ(chmod(board.Path.c_str(), 0555), 0);
    Age(board.Path);
    const Tree before = Snapshot(board.Path);
    Invocation how = Here(board, {"--show"});
    how.AsNobody = true;
    Ending e = Lvlorder(how);
    if (AsRoot() && e.Exited && e.Status >= 125 && e.Status <= 127) {
        chmod(board.Path.c_str(), 0755);
        GTEST_SKIP() << "user nobody cannot reach the program or the board here (status " << e.Status << ")";
    }
    EXPECT_EQ(e.Status, 0) << e;
    EXPECT_NE(e.Out.find("Levels:       8\n"), std::string::npos) << e.Out;
    EXPECT_TRUE(Unchanged(board.Path, before));

    // A mode that writes is refused there, with nothing changed.
    Ending sorted = Lvlorder([&] {
        Invocation s = Here(board, {"--sort"});
        s.AsNobody = true;
        return s;
    }());
    EXPECT_TRUE(Refused(sorted));
    EXPECT_TRUE(Unchanged(board.Path, before));
    chmod(board.Path.c_str(), 0755);
}

// Another lvlorder holds the board: the modes that write are refused, --show is not.
TEST(Show, WorksWhileAnotherRunHoldsTheBoardWhichTheOtherModesRefuse) {
    e2e::TestBoard board(std::vector<std::string>{"Twit", "Guest"}, e2e::BoardNamed(BoardName));
    Age(board.Path);
    board.Write("SECLEVEL.OLD", board.Records({1, 0}));
    board.Write("my.lst", ListWith("Guest\r\nTwit\r\n"));
    Age(board.Path);
    const Tree before = Snapshot(board.Path);
    int held = open(board.Path.c_str(), O_RDONLY | O_DIRECTORY);
    ASSERT_GE(held, 0);
    ASSERT_EQ(flock(held, LOCK_EX | LOCK_NB), 0);
    for (std::vector<std::string> args :
         {std::vector<std::string>{"--sort", "--replace-old"}, {"--apply", "my.lst", "--replace-old"}, {"--undo"}}) {
        SCOPED_TRACE(args[0]);
        Ending e = Lvlorder(Here(board, args));
        EXPECT_TRUE(Refused(e));
        EXPECT_EQ(e.Err, "lvlorder: another lvlorder is working on this board -- nothing done.\n");
    }
    Ending shown = Lvlorder(Here(board, {"--show"}));
    EXPECT_EQ(shown.Status, 0) << shown;
    close(held);
    EXPECT_TRUE(Unchanged(board.Path, before));
}

} // namespace
