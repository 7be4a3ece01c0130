// --board DIR: every mode, and the screen run, works on the named board only,
// with other boards in the current directory and on PATH left alone.

#include "e2e/command_line_boards.h"

#include <gtest/gtest.h>

namespace {

using namespace e2e::cli;

// A board named on the command line, with other boards in the current
// directory and on PATH that must not be touched, nor reported.
struct NamedBoard {
    e2e::TestBoard Named{std::vector<std::string>{"Twit", "Sysop", "Guest", "New User"},
                         e2e::BoardNamed("Named Board")};
    e2e::TestBoard InCwd{std::vector<std::string>{"Cwd B", "Cwd A"}, e2e::BoardNamed("Board In The Cwd")};
    e2e::TestBoard OnPath{std::vector<std::string>{"Path B", "Path A"}, e2e::BoardNamed("Board On PATH")};

    NamedBoard() {
        // The named board's configuration spelt in lower case.
        std::filesystem::rename(Named.File("MAKEWILD.DAT"), Named.File("makewild.dat"));
        for (const e2e::TestBoard* board : {&Named, &InCwd, &OnPath}) Age(board->Path);
    }

    Invocation From(std::vector<std::string> args) const {
        Invocation how;
        how.Args = {"--board", Named.Path};
        how.Args.insert(how.Args.end(), args.begin(), args.end());
        how.Cwd = InCwd.Path;
        how.Path = OnPath.Path + ":/bin";
        return how;
    }
    // The screen run on the named board, from the same places.
    PtyOptions Screen() const {
        PtyOptions o;
        o.Program = LVLORDER_BINARY;
        o.Args = {"--board", Named.Path};
        o.Cwd = InCwd.Path;
        o.SetEnv = {{"PATH", OnPath.Path + ":/bin"}};
        return o;
    }
};

class BoardOption : public ::testing::TestWithParam<ModeCase> {};

TEST_P(BoardOption, EveryModeWorksOnTheNamedBoardOnly) {
    NamedBoard b;
    const std::string list = ListWith("new user\r\nGuest\r\nTwit\r\nSysop\r\n");
    b.InCwd.Write("my.lst", list);
    const std::string other = b.Named.Records({3, 2, 1, 0});
    if (std::string(GetParam().Label) == "Undo") b.Named.Write("SECLEVEL.OLD", other);
    Age(b.InCwd.Path);
    Age(b.Named.Path);
    const Tree cwdBefore = Snapshot(b.InCwd.Path), pathBefore = Snapshot(b.OnPath.Path),
               namedBefore = Snapshot(b.Named.Path);

    Ending e = Lvlorder(b.From(ArgsOf(GetParam())));
    const std::string dat = b.Named.File("SECLEVEL.DAT");
    const std::string label = GetParam().Label;
    if (label == "Show") {
        ASSERT_TRUE(e.Exited && e.Status == 0) << e;
        EXPECT_NE(e.Out.find("Board:        Named Board\n"), std::string::npos) << e.Out;
        EXPECT_NE(e.Out.find("Directory:    " + b.Named.Path + "\n"), std::string::npos) << e.Out;
        EXPECT_TRUE(Unchanged(b.Named.Path, namedBefore));
    } else {
        EXPECT_TRUE(DoneLine(e, dat));
        std::vector<std::string> want = {"SECLEVEL.DAT", "SECLEVEL.OLD", "makewild.dat"};
        EXPECT_EQ(Entries(b.Named.Path), want);
        EXPECT_EQ(b.Named.Read("makewild.dat"), b.Named.Makewild);
        const std::string wantDat = label == "Sort"    ? b.Named.Records({2, 3, 1, 0})
                                    : label == "Apply" ? b.Named.Records({3, 2, 0, 1})
                                                       : other; // the undo: the old copy
        EXPECT_TRUE(SameBytes(b.Named.Read("SECLEVEL.DAT"), wantDat));
        EXPECT_TRUE(SameBytes(b.Named.Read("SECLEVEL.OLD"), b.Named.Original));
    }
    EXPECT_EQ(e.Out.find("Board In The Cwd"), std::string::npos);
    EXPECT_EQ(e.Out.find(b.InCwd.Path), std::string::npos);
    EXPECT_EQ(e.Out.find(b.OnPath.Path), std::string::npos);
    EXPECT_TRUE(Unchanged(b.InCwd.Path, cwdBefore)) << "the current directory's board, and the list, untouched";
    EXPECT_TRUE(Unchanged(b.OnPath.Path, pathBefore)) << "the board on PATH untouched";
}

INSTANTIATE_TEST_SUITE_P(Modes, BoardOption,
                         ::testing::Values(ModeCase{"Show", {"--show"}}, ModeCase{"Sort", {"--sort"}},
                                           ModeCase{"Apply", {"--apply", "LIST"}}, ModeCase{"Undo", {"--undo"}}),
                         [](const ::testing::TestParamInfo<ModeCase>& info) { return std::string(info.param.Label); });

class BoardWithoutMakewild : public ::testing::TestWithParam<ModeCase> {};

// The current directory and PATH hold boards; the named directory holds a
// SECLEVEL.DAT, but no MAKEWILD.DAT.
TEST_P(BoardWithoutMakewild, IsRefusedNamingThePathWithNothingTouched) {
    NamedBoard b;
    std::filesystem::remove(b.Named.File("makewild.dat"));
    b.Named.Write("SECLEVEL.OLD", b.Named.Records({1, 0, 2, 3}));
    b.InCwd.Write("my.lst", ListWith("new user\r\nGuest\r\nTwit\r\nSysop\r\n"));
    Age(b.InCwd.Path);
    Age(b.Named.Path);
    const Tree cwdBefore = Snapshot(b.InCwd.Path), pathBefore = Snapshot(b.OnPath.Path),
               namedBefore = Snapshot(b.Named.Path);
    Ending e = Lvlorder(b.From(ArgsOf(GetParam())));
    EXPECT_TRUE(Refused(e));
    EXPECT_NE(e.Err.find(b.Named.Path), std::string::npos) << e.Err;
    EXPECT_TRUE(Unchanged(b.Named.Path, namedBefore));
    EXPECT_TRUE(Unchanged(b.InCwd.Path, cwdBefore));
    EXPECT_TRUE(Unchanged(b.OnPath.Path, pathBefore));
}

INSTANTIATE_TEST_SUITE_P(Modes, BoardWithoutMakewild,
                         ::testing::Values(ModeCase{"Show", {"--show"}}, ModeCase{"Sort", {"--sort"}},
                                           ModeCase{"Apply", {"--apply", "LIST"}}, ModeCase{"Undo", {"--undo"}}),
                         [](const ::testing::TestParamInfo<ModeCase>& info) { return std::string(info.param.Label); });

TEST(BoardOption, ADirectoryThatIsNotThereIsRefusedNamingIt) {
    Place cwd;
    const std::string missing = cwd.File("no-such-board");
    Invocation how;
    how.Args = {"--board", missing, "--sort"};
    how.Cwd = cwd.Path;
    Ending e = Lvlorder(how);
    EXPECT_TRUE(Refused(e));
    EXPECT_NE(e.Err.find(missing), std::string::npos) << e.Err;
    EXPECT_TRUE(Entries(cwd.Path).empty());
}

TEST(BoardOption, TheScreenRunSortsTheNamedBoardAndWritesItsListInTheCurrentDirectory) {
    NamedBoard b;
    const Tree cwdBefore = Snapshot(b.InCwd.Path), pathBefore = Snapshot(b.OnPath.Path);
    PtyScreen s(b.Screen());
    ASSERT_TRUE(s.WaitForText(17, "Your choice [A/M/Q]: ")) << s.ScreenText();
    s.Send("A");
    for (auto [row, text] : std::vector<std::pair<int, std::string>>{{17, "Your choice [A/M/Q]: A"},
                                                                     {10, "Sorting Security Levels"},
                                                                     {12, "Updating SECLEVEL.DAT file"},
                                                                     {14, "Closing SECLEVEL.DAT file"}}) {
        ASSERT_TRUE(s.WaitForText(row, text)) << s.ScreenText();
        s.Send(" ");
    }
    ASSERT_TRUE(EndsWithStatus0(s));

    EXPECT_EQ(Entries(b.Named.Path), (std::vector<std::string>{"SECLEVEL.DAT", "SECLEVEL.OLD", "makewild.dat"}));
    EXPECT_TRUE(SameBytes(b.Named.Read("SECLEVEL.DAT"), b.Named.Records({2, 3, 1, 0})));
    EXPECT_TRUE(SameBytes(b.Named.Read("SECLEVEL.OLD"), b.Named.Original));
    // The list is the named board's, in the current directory; the board
    // there is otherwise untouched.
    Tree cwdAfter = Snapshot(b.InCwd.Path);
    ASSERT_TRUE(cwdAfter.count("SECLEVEL.LST")) << "no SECLEVEL.LST in the current directory";
    const std::string list = cwdAfter["SECLEVEL.LST"].Bytes;
    EXPECT_NE(list.find("| Named Board SECURITY LEVELS as of "), std::string::npos) << list;
    EXPECT_NE(list.find("|" + std::string(74, '=') + "\r\nTwit      \r\nSysop     \r\nGuest     \r\nNew User  \r\n"),
              std::string::npos)
        << list;
    cwdAfter.erase("SECLEVEL.LST");
    cwdAfter.erase(".");
    Tree cwdWant = cwdBefore;
    cwdWant.erase(".");
    EXPECT_EQ(Differences(cwdWant, cwdAfter), "");
    EXPECT_TRUE(Unchanged(b.OnPath.Path, pathBefore));
}

TEST(BoardOption, TheScreenRunShowsTheNotFoundFailureForANamedBoardWithoutMakewild) {
    NamedBoard b;
    std::filesystem::remove(b.Named.File("makewild.dat"));
    Age(b.Named.Path);
    const Tree cwdBefore = Snapshot(b.InCwd.Path), pathBefore = Snapshot(b.OnPath.Path),
               namedBefore = Snapshot(b.Named.Path);
    PtyScreen s(b.Screen());
    ASSERT_TRUE(s.WaitForText(20, "Unable to locate MAKEWILD.DAT in the DOS path.")) << s.ScreenText();
    EXPECT_TRUE(s.WaitForText(22, ">>PLEASE WRITE DOWN THE ERROR INFORMATION<<")) << s.ScreenText();
    ASSERT_TRUE(s.WaitForText(23, " Program will terminate in 5 seconds - or strike any key ")) << s.ScreenText();
    s.Send(" ");
    ASSERT_TRUE(EndsWithStatus(s, 1));
    EXPECT_LT(s.SecondsToExit(), 4.0) << "the key ended the pause";
    EXPECT_TRUE(Unchanged(b.Named.Path, namedBefore));
    EXPECT_TRUE(Unchanged(b.InCwd.Path, cwdBefore));
    EXPECT_TRUE(Unchanged(b.OnPath.Path, pathBefore));
}

} // namespace
