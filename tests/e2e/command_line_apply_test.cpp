// --apply FILE against what the screen run leaves on a copy of the same board
// following the same list; refused lists change nothing.

#include "e2e/command_line_boards.h"

#include <gtest/gtest.h>

namespace {

using namespace e2e::cli;

struct ListCase {
    const char* Label;
    std::vector<std::string> Names;
    std::string List;   // the whole file
    bool AsSecLevelLst; // --apply SECLEVEL.LST in the board's directory; else a file elsewhere
    std::vector<int> Order;
};

void PrintTo(const ListCase& c, std::ostream* os) { *os << c.Label; }

class ApplyLikeTheScreen : public ::testing::TestWithParam<ListCase> {};

// Copies of one board: the screen run answered Y to the list, and --apply
// with the same list. The list file is kept, wherever it is.
TEST_P(ApplyLikeTheScreen, LeavesTheScreenRunsFilesAndKeepsTheList) {
    const ListCase& c = GetParam();
    e2e::TestBoard screen(c.Names, e2e::BoardNamed(BoardName));
    e2e::TestBoard mode(c.Names, e2e::BoardNamed(BoardName));
    Age(screen.Path);
    Age(mode.Path);
    screen.Write("SECLEVEL.LST", c.List);
    PtyScreen s(ScreenRun(screen, "Y" + Spaces));
    ASSERT_TRUE(EndsWithStatus0(s));
    ASSERT_NE(s.Output().find("Updating SECLEVEL.DAT file"), std::string::npos) << s.ScreenText();
    ASSERT_TRUE(SameBytes(screen.Read("SECLEVEL.DAT"), screen.Records(c.Order)))
        << ::testing::PrintToString(screen.OrderOf(screen.Read("SECLEVEL.DAT")));

    Place elsewhere;
    std::string listFile;
    Invocation how = Here(mode, {});
    if (c.AsSecLevelLst) {
        mode.Write("SECLEVEL.LST", c.List);
        listFile = "SECLEVEL.LST";
    } else {
        std::filesystem::create_directory(elsewhere.File("x"));
        listFile = elsewhere.File("x/my.lst");
        WriteFile(listFile, c.List);
        how.Cwd = elsewhere.Path;
        how.Args = {"--board", mode.Path};
    }
    Age(mode.Path);
    const EntryState listBefore = StateOf(c.AsSecLevelLst ? mode.File(listFile) : listFile);
    how.Args.insert(how.Args.end(), {"--apply", listFile});
    Ending e = Lvlorder(how);
    EXPECT_TRUE(DoneLine(e, "/SECLEVEL.DAT"));
    EXPECT_TRUE(SameBytes(mode.Read("SECLEVEL.DAT"), screen.Read("SECLEVEL.DAT")))
        << ::testing::PrintToString(mode.OrderOf(mode.Read("SECLEVEL.DAT")));
    EXPECT_TRUE(SameBytes(mode.Read("SECLEVEL.OLD"), screen.Read("SECLEVEL.OLD")));
    EXPECT_TRUE(SameBytes(mode.Read("SECLEVEL.OLD"), mode.Original));
    EXPECT_TRUE(StateOf(c.AsSecLevelLst ? mode.File(listFile) : listFile) == listBefore) << "the list was touched";
    std::vector<std::string> want = {"MAKEWILD.DAT", "SECLEVEL.DAT", "SECLEVEL.OLD"};
    if (c.AsSecLevelLst) want.insert(want.begin() + 2, "SECLEVEL.LST");
    EXPECT_EQ(Entries(mode.Path), want);
    if (!c.AsSecLevelLst) {
        EXPECT_EQ(Entries(elsewhere.Path), std::vector<std::string>{"x"});
    }
}

const std::vector<std::string> Four = {"Guest", "Sysop", "New User", "Twit"};

INSTANTIATE_TEST_SUITE_P(
    Lists, ApplyLikeTheScreen,
    ::testing::Values(
        ListCase{"ReorderedElsewhere",
                 Four,
                 ListWith("Twit      \r\nSysop     \r\nGuest     \r\nNew User  \r\n"),
                 false,
                 {3, 1, 0, 2}},
        ListCase{
            "ReorderedAsSecLevelLst", Four, ListWith("Twit\r\nSysop\r\nGuest\r\nNew User\r\n"), true, {3, 1, 0, 2}},
        ListCase{"LeadingBlanksAndLowerCase",
                 Four,
                 ListWith("  twit\r\nSYSOP\r\n guest\r\nnew user\r\n"),
                 false,
                 {3, 1, 0, 2}},
        ListCase{"LineFeedsOnlyAndCtrlZ",
                 Four,
                 "| h\n| \n| \n| \n| \n| \n| \n| \n| \n| \n|====\nSysop\nTwit\nNew User\nGuest\n\x1A",
                 true,
                 {1, 3, 2, 0}},
        ListCase{"EqualNamesReversed",
                 Mixed,
                 ListWith("Sysop\r\nTwit\r\nNew User\r\nNormal\r\nGuest\r\nSYSOP\r\nsysop\r\nSysop\r\n"),
                 false,
                 {0, 6, 5, 4, 3, 2, 1, 7}}),
    [](const ::testing::TestParamInfo<ListCase>& info) { return std::string(info.param.Label); });

struct BadList {
    const char* Label;
    std::string Lines;
    std::string Fault; // "FILE:LINE: why", FILE the list's path
};

void PrintTo(const BadList& c, std::ostream* os) { *os << c.Label; }

class ApplyRefusedList : public ::testing::TestWithParam<BadList> {};

TEST_P(ApplyRefusedList, ChangesNothingAndSaysWhichLine) {
    e2e::TestBoard board(std::vector<std::string>{"Guest", "Sysop", "Twit"}, e2e::BoardNamed(BoardName));
    Age(board.Path);
    Age(board.Path);
    Place elsewhere;
    const std::string listFile = elsewhere.File("my.lst");
    WriteFile(listFile, ListWith(GetParam().Lines));
    const Tree before = Snapshot(board.Path);
    const EntryState listBefore = StateOf(listFile);
    Invocation how;
    how.Args = {"--apply", listFile, "--board", board.Path};
    how.Cwd = elsewhere.Path;
    Ending e = Lvlorder(how);
    EXPECT_TRUE(Refused(e));
    std::string fault = GetParam().Fault;
    for (std::size_t at = fault.find("FILE"); at != std::string::npos; at = fault.find("FILE"))
        fault.replace(at, 4, listFile);
    EXPECT_EQ(e.Err, "lvlorder: " + fault + " -- nothing done.\n");
    EXPECT_TRUE(Unchanged(board.Path, before));
    EXPECT_TRUE(StateOf(listFile) == listBefore);
}

INSTANTIATE_TEST_SUITE_P(
    Lists, ApplyRefusedList,
    ::testing::Values(BadList{"ListedTwice", "Guest\r\nSysop\r\nSysop\r\nTwit\r\n",
                              "FILE:14: \"Sysop\" lists a level that line 13 lists already"},
                      BadList{"LeftOut", "Guest\r\nTwit\r\n", "FILE: level \"Sysop\" is not in the list"},
                      BadList{"EmptyLine", "Guest\r\n\r\nSysop\r\nTwit\r\n", "FILE:13: the line is empty"},
                      BadList{"MoreLinesThanLevels", "Guest\r\nSysop\r\nTwit\r\nTwit\r\n",
                              "FILE:15: \"Twit\" lists a level that line 14 lists already"}),
    [](const ::testing::TestParamInfo<BadList>& info) { return std::string(info.param.Label); });

TEST(Apply, AListFileThatIsNotThereIsRefused) {
    e2e::TestBoard board(std::vector<std::string>{"Guest", "Sysop"}, e2e::BoardNamed(BoardName));
    Age(board.Path);
    const Tree before = Snapshot(board.Path);
    Ending e = Lvlorder(Here(board, {"--apply", "/nonexistent-dir/my.lst"}));
    EXPECT_TRUE(Refused(e));
    EXPECT_TRUE(Unchanged(board.Path, before));
}

} // namespace
