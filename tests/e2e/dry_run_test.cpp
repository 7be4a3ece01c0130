// --dry-run of each job, and the jobs that would change nothing: every check
// the job makes, what would move, and the board's directory as it was, times
// included.

#include "e2e/level_files.h"
#include "e2e/mode_run.h"
#include "e2e/strace_run.h"
#include "e2e/test_board.h"
#include "e2e/pty_screen.h"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/inotify.h>
#include <unistd.h>

#include <functional>
#include <string>
#include <vector>

#include "board_files.h"

namespace {

using e2e::Ending;
using e2e::Invocation;
using e2e::Lvlorder;

constexpr int RecordSize = 411;

struct DryBoard : e2e::TestBoard {
    explicit DryBoard(const std::vector<std::string>& names) : TestBoard(names, e2e::BoardNamed("Dry Board")) {
        e2e::Age(Path);
    }
    e2e::Tree State() const { return e2e::Snapshot(Dir.Path()); }
    Ending Run(std::vector<std::string> args) const {
        Invocation how;
        how.Args = std::move(args);
        how.Cwd = Dir.Path();
        return Lvlorder(how);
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
    e2e::WriteFile(board.File("order.lst"), ListOf({"Sysop", "Twit", "Guest"}));
    if (GetParam().WithOld)
        e2e::WriteFile(board.File("SECLEVEL.OLD"), AsText(LevelFile({"Guest", "Sysop", "Twit"}, RecordSize)));
    e2e::Age(board.Dir.Path());
    const e2e::Tree before = board.State();
    Ending e = board.Run(GetParam().Args);
    EXPECT_EQ(e.Status, 0) << e;
    EXPECT_EQ(e.Err, "");
    std::string want;
    for (std::string line : GetParam().Lines) {
        for (std::size_t at = line.find("DIR"); at != std::string::npos; at = line.find("DIR"))
            line.replace(at, 3, board.Dir.Path());
        want += line + "\n";
    }
    EXPECT_EQ(e.Out, want);
    EXPECT_EQ(e2e::Differences(before, board.State()), "");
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
    e2e::WriteFile(board.File("bad.lst"), ListOf({"Sysop", "Twit", "Sysop"}));
    e2e::Age(board.Dir.Path());
    const e2e::Tree before = board.State();
    Ending real = board.Run({"--apply", "bad.lst"});
    Ending dry = board.Run({"--apply", "bad.lst", "--dry-run"});
    EXPECT_EQ(dry.Status, 1) << dry;
    EXPECT_EQ(dry.Out, "");
    EXPECT_EQ(dry.Err, real.Err);
    EXPECT_EQ(dry.Err,
              "lvlorder: bad.lst:14: \"Sysop\" lists a level that line 12 lists already\n"
              "lvlorder: bad.lst: level \"Guest\" is not in the list -- nothing done.\n");
    EXPECT_EQ(e2e::Differences(before, board.State()), "");
}

TEST(DryRun, AnExistingBackupIsRefusedWithoutReplaceOldAsByTheJob) {
    DryBoard board({"Twit", "Sysop"});
    // A backup of other levels (one of SECLEVEL.DAT's own bytes has nothing
    // to lose, and the job replaces it).
    e2e::WriteFile(board.File("SECLEVEL.OLD"), AsText(LevelFile({"Twit"}, RecordSize)));
    e2e::Age(board.Dir.Path());
    const e2e::Tree before = board.State();
    Ending e = board.Run({"--sort", "-n"});
    EXPECT_EQ(e.Status, 1) << e;
    EXPECT_NE(e.Err.find("SECLEVEL.OLD already exists"), std::string::npos) << e;
    EXPECT_EQ(e2e::Differences(before, board.State()), "");
}

// What another program holds on the board while a run starts: taken by the
// test process before the run, let go when the test ends.
struct Holding {
    int Fd = -1;
    ~Holding() {
        if (Fd >= 0) close(Fd);
    }
};

// A lock of the whole file through an open file description of its own.
bool RecordLock(int fd, short type) {
    struct flock lock = {};
    lock.l_type = type;
    lock.l_whence = SEEK_SET;
    return fcntl(fd, F_OFD_SETLK, &lock) == 0;
}

struct Obstacle {
    const char* Label;
    std::function<bool(const DryBoard&, Holding&)> Set; // false: it could not be set up
    std::string Refusal;                                // the line on standard error
};

void PrintTo(const Obstacle& c, std::ostream* os) { *os << c.Label; }

class DryRunChecks : public ::testing::TestWithParam<Obstacle> {};

// What refuses the job refuses its dry run, in the same words; neither
// changes anything, and what the other program holds it still holds.
TEST_P(DryRunChecks, RefuseTheDryRunAsTheyRefuseTheJob) {
    DryBoard board({"Twit", "Sysop", "Guest"});
    e2e::WriteFile(board.File("order.lst"), ListOf({"Sysop", "Twit", "Guest"}));
    Holding held;
    ASSERT_TRUE(GetParam().Set(board, held));
    e2e::Age(board.Dir.Path());
    const e2e::Tree before = board.State();
    for (std::vector<std::string> args :
         {std::vector<std::string>{"--sort"}, {"--sort", "--dry-run"}, {"--apply", "order.lst", "-n"}}) {
        SCOPED_TRACE(::testing::PrintToString(args));
        Ending e = board.Run(args);
        EXPECT_EQ(e.Status, 1) << e;
        EXPECT_EQ(e.Out, "");
        EXPECT_EQ(e.Err, "lvlorder: " + GetParam().Refusal + "\n");
        EXPECT_EQ(e2e::Differences(before, board.State()), "");
    }
    if (held.Fd >= 0) {
        EXPECT_EQ(flock(held.Fd, LOCK_EX | LOCK_NB), 0) << "the other program's lock is still its own";
    }
}

INSTANTIATE_TEST_SUITE_P(
    Obstacles, DryRunChecks,
    ::testing::Values(
        Obstacle{"AnotherRunHoldsTheBoard",
                 [](const DryBoard& board, Holding& held) {
                     held.Fd = open(board.Path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
                     return held.Fd >= 0 && flock(held.Fd, LOCK_EX | LOCK_NB) == 0;
                 },
                 "another lvlorder is working on this board -- nothing done."},
        Obstacle{"AnotherProgramFlocksTheLevelFile",
                 [](const DryBoard& board, Holding& held) {
                     held.Fd = open(board.File("SECLEVEL.DAT").c_str(), O_RDONLY | O_CLOEXEC);
                     return held.Fd >= 0 && flock(held.Fd, LOCK_EX | LOCK_NB) == 0;
                 },
                 "SECLEVEL.DAT is locked by another program -- nothing done."},
        Obstacle{"AnotherProgramHoldsAReadLock",
                 [](const DryBoard& board, Holding& held) {
                     held.Fd = open(board.File("SECLEVEL.DAT").c_str(), O_RDONLY | O_CLOEXEC);
                     return held.Fd >= 0 && RecordLock(held.Fd, F_RDLCK);
                 },
                 "SECLEVEL.DAT is locked by another program -- nothing done."},
        Obstacle{"AnotherProgramHoldsAWriteLock",
                 [](const DryBoard& board, Holding& held) {
                     held.Fd = open(board.File("SECLEVEL.DAT").c_str(), O_RDWR | O_CLOEXEC);
                     return held.Fd >= 0 && RecordLock(held.Fd, F_WRLCK);
                 },
                 "SECLEVEL.DAT is locked by another program -- nothing done."},
        Obstacle{"ADirectoryWhereTheNewFileGoes",
                 [](const DryBoard& board, Holding&) {
                     return std::filesystem::create_directory(board.File("SECLEVEL.$$$"));
                 },
                 "SECLEVEL.$$$ is a directory, not a regular file -- nothing done."},
        Obstacle{"ADirectoryWhereWhatAReplaceTakesOutGoes",
                 [](const DryBoard& board, Holding&) {
                     return std::filesystem::create_directory(board.File("SECLEVEL.DA$"));
                 },
                 "SECLEVEL.DA$ is a directory, not a regular file -- nothing done."},
        Obstacle{"WhatAReplaceTookOutUnproven",
                 [](const DryBoard& board, Holding&) {
                     e2e::WriteFile(board.File("SECLEVEL.DA$"), AsText(LevelFile({"Saved", "Elsewhere"}, RecordSize)));
                     return true;
                 },
                 "SECLEVEL.DA$ is not proven to be the original a stopped run took out of SECLEVEL.DAT "
                 "(SECLEVEL.JOB does not name it) and may hold another program's levels -- move it "
                 "away; nothing done."}),
    [](const ::testing::TestParamInfo<Obstacle>& info) { return std::string(info.param.Label); });

// A dry run opens no file of the board for writing, and makes, moves and
// changes none: a watch of the board's directory sees no file closed after
// writing, no change of data or attributes, no entry made, moved or removed.
TEST(DryRun, OpensNoFileOfTheBoardForWriting) {
    DryBoard board({"Twit", "Sysop", "Guest"});
    e2e::WriteFile(board.File("order.lst"), ListOf({"Sysop", "Twit", "Guest"}));
    e2e::WriteFile(board.File("SECLEVEL.OLD"), AsText(LevelFile({"Guest", "Sysop", "Twit"}, RecordSize)));
    const int watch = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    ASSERT_GE(watch, 0);
    ASSERT_GE(inotify_add_watch(watch, board.Path.c_str(),
                                IN_CLOSE_WRITE | IN_MODIFY | IN_ATTRIB | IN_CREATE | IN_DELETE | IN_MOVE),
              0);
    for (std::vector<std::string> args : {std::vector<std::string>{"--sort", "-n", "--replace-old"},
                                          {"--apply", "order.lst", "-n", "--replace-old"},
                                          {"--undo", "-n"}}) {
        Ending e = board.Run(args);
        EXPECT_EQ(e.Status, 0) << e;
    }
    std::string seen;
    alignas(inotify_event) char buffer[4096];
    for (ssize_t n; (n = read(watch, buffer, sizeof buffer)) > 0;)
        for (const char* at = buffer; at < buffer + n;) {
            const auto* event = reinterpret_cast<const inotify_event*>(at);
            seen += std::string(event->len > 0 ? event->name : ".") + " " + std::to_string(event->mask) + "\n";
            at += sizeof(inotify_event) + event->len;
        }
    close(watch);
    EXPECT_EQ(seen, "") << "events (name, mask) in the board's directory";
}

// What a killed run left (the original under SECLEVEL.OL$, beside the new
// SECLEVEL.DAT that stood, its job note proving both): the job's first step
// takes it on to SECLEVEL.OLD, and so refuses without --replace-old; its dry
// run leaves it where it is and answers as the job would. (The run is killed
// under strace as it moves its original on.)
TEST(DryRun, LeavesWhatAKilledRunLeftWhereItIsAndAnswersAsTheJob) {
    if (!e2e::HaveStrace()) GTEST_SKIP() << "strace is not installed: the run cannot be killed at a system call";
    const std::string kept = AsText(LevelFile({"Guest", "Twit", "Sysop"}, RecordSize));
    DryBoard board({"Twit", "Sysop", "Guest"});
    const std::string listed = e2e::Records(kept, {1, 2, 0}, RecordSize);
    e2e::WriteFile(board.File("SECLEVEL.DAT"), kept);
    e2e::WriteFile(board.File("t.lst"), ListOf({"Twit", "Sysop", "Guest"}));
#ifdef LVLORDER_FALLBACKS
    const int move = 2; // the new file is put in place by a rename too
#else
    const int move = 1;
#endif
    const e2e::StraceEnding killed =
        e2e::KilledAt(board.Path, "--apply '" + board.File("t.lst") + "'", "renameat", move);
    ASSERT_EQ(killed.Signal, SIGKILL) << killed;
    std::remove(board.File("t.lst").c_str());
    ASSERT_EQ(board.Read("SECLEVEL.DAT"), listed);
    ASSERT_EQ(board.Read("SECLEVEL.OL$"), kept);
    e2e::Age(board.Dir.Path());
    const e2e::Tree before = board.State();
    Ending refused = board.Run({"--sort", "--dry-run"});
    EXPECT_EQ(refused.Status, 1) << refused;
    EXPECT_EQ(refused.Err, "lvlorder: " + board.Path +
                               "/SECLEVEL.OLD already exists; pass --replace-old to replace it -- nothing done.\n");
    Ending plan = board.Run({"--sort", "--dry-run", "--replace-old"});
    EXPECT_EQ(plan.Status, 0) << plan;
    const std::string dir = board.Path;
    EXPECT_EQ(plan.Out, "Would sort: 2 levels move of 3 in " + dir + "/SECLEVEL.DAT\n" +
                            "   Now  After  Level\n     3      1  Guest\n     1      3  Twit\n" + "Would first take " +
                            dir + "/SECLEVEL.OL$, left by a run that was stopped, on to " + dir + "/SECLEVEL.OLD\n" +
                            "Would replace " + dir + "/SECLEVEL.DAT (the new file written first as " + dir +
                            "/SECLEVEL.$$$)\n" + "Would replace " + dir +
                            "/SECLEVEL.OLD with the levels as they are now\nNothing changed: --dry-run.\n");
    Ending undo = board.Run({"--undo", "--dry-run"});
    EXPECT_EQ(undo.Status, 0) << undo;
    EXPECT_NE(undo.Out.find("Would trade"), std::string::npos) << undo;
    EXPECT_EQ(e2e::Differences(before, board.State()), "");
    // The job itself: the kept original on to SECLEVEL.OLD, then refused.
    Ending job = board.Run({"--sort"});
    EXPECT_EQ(job.Status, 1) << job;
    EXPECT_EQ(job.Err, refused.Err);
    EXPECT_EQ(board.Read("SECLEVEL.OLD"), kept);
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
        e2e::WriteFile(board.File("same.lst"), ListOf({"guest", "Sysop", "TWIT"}));
        e2e::WriteFile(board.File("SECLEVEL.OLD"), AsText(LevelFile({"Twit", "Guest"}, RecordSize)));
        e2e::Age(board.Dir.Path());
        const e2e::Tree before = board.State();
        Ending e = board.Run(args);
        EXPECT_EQ(e.Status, 0) << e;
        EXPECT_EQ(e.Out, board.Dir.Path() + "/SECLEVEL.DAT is in that order already: nothing to do, nothing changed\n");
        EXPECT_EQ(e2e::Differences(before, board.State()), "");
    }
}

// --dry-run --json: the plan as one JSON document, the moves and the files
// that the text plan names; nothing changed, a job with nothing to do an
// empty plan.
TEST(DryRun, ThePlanAsJson) {
    using nlohmann::json;
    struct Row {
        const char* Label;
        std::vector<std::string> Args;
        bool WithOld;
        const char* Job;
        json Moves;
        std::vector<std::string> Actions; // of the files, in order
    };
    const json sortMoves =
        json::parse(R"([{"level": "Guest", "now": 3, "after": 1}, {"level": "Sysop", "now": 1, "after": 2},)"
                    R"( {"level": "Twit", "now": 2, "after": 3}])");
    const std::vector<Row> rows = {
        {"Sort", {"--sort", "-n", "--json"}, false, "sort", sortMoves, {"replace", "create"}},
        {"SortOverAnOld",
         {"--sort", "--dry-run", "--json", "--replace-old"},
         true,
         "sort",
         sortMoves,
         {"replace", "replace"}},
        {"Apply",
         {"--apply", "l.lst", "-n", "--json"},
         false,
         "apply",
         json::parse(R"([{"level": "Twit", "now": 2, "after": 1}, {"level": "Sysop", "now": 1, "after": 2}])"),
         {"replace", "create"}},
        {"NothingToDo", {"--apply", "same.lst", "-n", "--json"}, false, "apply", json::array(), {}},
        {"Undo",
         {"--undo", "-n", "--json"},
         true,
         "undo",
         json::parse(R"([{"level": "Guest", "now": 3, "after": 1}, {"level": "Sysop", "now": 1, "after": 3}])"),
         {"trade", "trade"}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.Label);
        DryBoard board({"Sysop", "Twit", "Guest"});
        board.Write("l.lst", ListOf({"Twit", "Sysop", "Guest"}));
        board.Write("same.lst", ListOf({"Sysop", "Twit", "Guest"}));
        if (row.WithOld) board.Write("SECLEVEL.OLD", board.Records({2, 1, 0}));
        e2e::Age(board.Path);
        const e2e::Tree before = board.State();
        const Ending e = board.Run(row.Args);
        ASSERT_EQ(e.Status, 0) << e;
        EXPECT_EQ(e.Err, "");
        const json doc = json::parse(e.Out);
        EXPECT_EQ(doc["format"], 1);
        EXPECT_EQ(doc["dry_run"], true);
        EXPECT_EQ(doc["job"], row.Job);
        // The file as the host names it (under Wine, with its drive).
        const std::string file = doc["file"];
        const std::string dat = board.File("SECLEVEL.DAT");
        EXPECT_TRUE(file.size() >= dat.size() && file.compare(file.size() - dat.size(), dat.size(), dat) == 0) << file;
        EXPECT_EQ(doc["levels"], 3);
        EXPECT_EQ(doc["moves"], row.Moves);
        EXPECT_EQ(doc["moved"], row.Moves.size());
        std::vector<std::string> actions;
        for (const json& file : doc["files"]) actions.push_back(file["action"]);
        EXPECT_EQ(actions, row.Actions) << doc.dump(2);
        EXPECT_EQ(doc["changed"], false);
        EXPECT_EQ(e2e::Differences(before, board.State()), "");
    }
}

} // namespace
