// --dry-run of each job, and the jobs that would change nothing: every check
// the job makes, what would move, and the board's directory as it was, times
// included.

#include "e2e/level_files.h"
#include "e2e/mode_run.h"
#include "e2e/test_board.h"
#include "e2e/pty_screen.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "board_files.h"

namespace {

using e2e::ModeEnding;
using e2e::ModeRun;
using e2e::RunLvlorder;

constexpr int RecordSize = 411;

struct DryBoard : e2e::TestBoard {
    explicit DryBoard(const std::vector<std::string>& names) : TestBoard(names, e2e::BoardNamed("Dry Board")) {
        e2e::AgeDir(Path);
    }
    e2e::DirState State() const { return e2e::StateOfDir(Dir.Path()); }
    ModeEnding Run(std::vector<std::string> args) const {
        ModeRun how;
        how.Args = std::move(args);
        how.Cwd = Dir.Path();
        return RunLvlorder(how);
    }
};

std::string ListOf(const std::vector<std::string>& lines) {
    std::string list = LevelList("Dry Board", "12-23-2026 at 14:05:09", {});
    for (const std::string& line : lines) list += line + "\r\n";
    return list;
}

struct DryCase {
    const char* Label;
    std::vector<std::string> Args;
    std::vector<std::string> Lines; // what standard output holds, line by line (the board's path as DIR)
    bool WithOld = false;           // a SECLEVEL.OLD of the reversed order stands there
};

void PrintTo(const DryCase& c, std::ostream* os) { *os << c.Label; }

class DryRun : public ::testing::TestWithParam<DryCase> {};

TEST_P(DryRun, NamesTheMovesAndTheFilesAndChangesNothing) {
    DryBoard board({"Twit", "Sysop", "Guest"});
    e2e::WriteWhole(board.File("order.lst"), ListOf({"Sysop", "Twit", "Guest"}));
    if (GetParam().WithOld)
        e2e::WriteWhole(board.File("SECLEVEL.OLD"), AsText(LevelFile({"Guest", "Sysop", "Twit"}, RecordSize)));
    e2e::AgeDir(board.Dir.Path());
    const e2e::DirState before = board.State();
    ModeEnding e = board.Run(GetParam().Args);
    EXPECT_EQ(e.Status, 0) << e;
    EXPECT_EQ(e.Err, "");
    std::string want;
    for (std::string line : GetParam().Lines) {
        for (std::size_t at = line.find("DIR"); at != std::string::npos; at = line.find("DIR"))
            line.replace(at, 3, board.Dir.Path());
        want += line + "\n";
    }
    EXPECT_EQ(e.Out, want);
    EXPECT_EQ(e2e::DirChanges(before, board.State()), "");
}

INSTANTIATE_TEST_SUITE_P(
    Jobs, DryRun,
    ::testing::Values(
        DryCase{
            "Sort",
            {"--sort", "--dry-run"},
            {"Would sort: 2 levels move of 3 in DIR/SECLEVEL.DAT", "   Now  After  Level", "     3      1  Guest",
             "     1      3  Twit", "Would replace DIR/SECLEVEL.DAT (the new file written first as DIR/SECLEVEL.$$$)",
             "Would create DIR/SECLEVEL.OLD with the levels as they are now", "Nothing changed: --dry-run."}},
        DryCase{
            "SortReplacingTheBackup",
            {"-n", "--sort", "--replace-old"},
            {"Would sort: 2 levels move of 3 in DIR/SECLEVEL.DAT", "   Now  After  Level", "     3      1  Guest",
             "     1      3  Twit", "Would replace DIR/SECLEVEL.DAT (the new file written first as DIR/SECLEVEL.$$$)",
             "Would replace DIR/SECLEVEL.OLD with the levels as they are now", "Nothing changed: --dry-run."},
            true},
        DryCase{"Apply",
                {"--apply", "order.lst", "-n"},
                {"Would put in the order of order.lst: 2 levels move of 3 in DIR/SECLEVEL.DAT", "   Now  After  Level",
                 "     2      1  Sysop", "     1      2  Twit",
                 "Would replace DIR/SECLEVEL.DAT (the new file written first as DIR/SECLEVEL.$$$)",
                 "Would create DIR/SECLEVEL.OLD with the levels as they are now", "Nothing changed: --dry-run."}},
        DryCase{
            "Undo",
            {"--undo", "--dry-run"},
            {"Would trade DIR/SECLEVEL.DAT and DIR/SECLEVEL.OLD: SECLEVEL.DAT would hold the 3 levels it had before "
             "the last run",
             "   Now  After  Level", "     3      1  Guest", "     1      3  Twit",
             "Would replace DIR/SECLEVEL.DAT and DIR/SECLEVEL.OLD (each holds the other's levels)",
             "Nothing changed: --dry-run."},
            true}),
    [](const ::testing::TestParamInfo<DryCase>& info) { return std::string(info.param.Label); });

TEST(DryRun, ARefusedListIsRefusedTheSameWay) {
    DryBoard board({"Twit", "Sysop", "Guest"});
    e2e::WriteWhole(board.File("bad.lst"), ListOf({"Sysop", "Twit", "Sysop"}));
    e2e::AgeDir(board.Dir.Path());
    const e2e::DirState before = board.State();
    ModeEnding real = board.Run({"--apply", "bad.lst"});
    ModeEnding dry = board.Run({"--apply", "bad.lst", "--dry-run"});
    EXPECT_EQ(dry.Status, 1) << dry;
    EXPECT_EQ(dry.Out, "");
    EXPECT_EQ(dry.Err, real.Err);
    EXPECT_EQ(dry.Err,
              "lvlorder: bad.lst:14: \"Sysop\" lists a level that line 12 lists already\n"
              "lvlorder: bad.lst: level \"Guest\" is not in the list -- nothing done.\n");
    EXPECT_EQ(e2e::DirChanges(before, board.State()), "");
}

TEST(DryRun, AnExistingBackupIsRefusedWithoutReplaceOldAsByTheJob) {
    DryBoard board({"Twit", "Sysop"});
    // A backup of other levels (one of SECLEVEL.DAT's own bytes has nothing
    // to lose, and the job replaces it).
    e2e::WriteWhole(board.File("SECLEVEL.OLD"), AsText(LevelFile({"Twit"}, RecordSize)));
    e2e::AgeDir(board.Dir.Path());
    const e2e::DirState before = board.State();
    ModeEnding e = board.Run({"--sort", "-n"});
    EXPECT_EQ(e.Status, 1) << e;
    EXPECT_NE(e.Err.find("SECLEVEL.OLD already exists"), std::string::npos) << e;
    EXPECT_EQ(e2e::DirChanges(before, board.State()), "");
}

// A job that would leave SECLEVEL.DAT as it is touches nothing, SECLEVEL.OLD
// above all: an identical copy would be no backup.
TEST(NothingToDo, AJobInTheOrderTheBoardHasTouchesNothing) {
    for (std::vector<std::string> args : {std::vector<std::string>{"--sort"},
                                          {"--sort", "--replace-old"},
                                          {"--apply", "same.lst", "--replace-old"},
                                          {"--apply", "same.lst"},
                                          {"--sort", "--dry-run"}}) {
        SCOPED_TRACE(::testing::PrintToString(args));
        DryBoard board({"Guest", "Sysop", "Twit"});
        e2e::WriteWhole(board.File("same.lst"), ListOf({"guest", "Sysop", "TWIT"}));
        e2e::WriteWhole(board.File("SECLEVEL.OLD"), AsText(LevelFile({"Twit", "Guest"}, RecordSize)));
        e2e::AgeDir(board.Dir.Path());
        const e2e::DirState before = board.State();
        ModeEnding e = board.Run(args);
        EXPECT_EQ(e.Status, 0) << e;
        EXPECT_EQ(e.Out, board.Dir.Path() + "/SECLEVEL.DAT is in that order already: nothing to do, nothing changed\n");
        EXPECT_EQ(e2e::DirChanges(before, board.State()), "");
    }
}

} // namespace
