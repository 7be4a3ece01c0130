// A run stopped at its last steps, and what the next run makes of what it
// left; another program at work on the board at the moment the new file is
// put in place or --undo trades. The real program under strace: a kill, a
// stop signal or a delay as it enters a system call.

#include "e2e/level_files.h"
#include "e2e/mode_run.h"
#include "e2e/strace_run.h"
#include "e2e/test_board.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "board_files.h"
#include "fakes/same_bytes.h"

namespace {

namespace fs = std::filesystem;
using e2e::StraceEnding;
using e2e::StraceRun;

constexpr int RecordSize = e2e::TestBoard::RecordSize;

// The calls that put the new file in SECLEVEL.DAT's place and then move the
// original on to SECLEVEL.OLD: a trade of the names and a rename, or, with
// the portable host calls, two renames.
#ifdef LVLORDER_FALLBACKS
constexpr bool TradesNames = false;
const std::string BackupMove = "renameat:signal=KILL:when=2";
#else
constexpr bool TradesNames = true;
const std::string BackupMove = "renameat:signal=KILL:when=1";
#endif

struct Board : e2e::TestBoard {
    Board() : TestBoard(std::vector<std::string>{"Twit", "Sysop", "Guest"}, MakewildFields{}, "board") {}
    std::string Sorted = e2e::Records(Original, {2, 1, 0}, RecordSize);
    bool Has(const std::string& name) const {
        struct stat st {};
        return lstat(File(name).c_str(), &st) == 0;
    }
    std::vector<std::string> Entries() const {
        std::vector<std::string> names;
        for (const auto& e : fs::directory_iterator(Path)) names.push_back(e.path().filename().string());
        std::sort(names.begin(), names.end());
        return names;
    }
    StraceEnding Mode(const std::string& args) const { return StraceRun(Path, args, ""); }
    // Another program saves SECLEVEL.DAT the usual way: a new file renamed
    // over it (cp SECLEVEL.DAT t && mv t SECLEVEL.DAT, with these bytes).
    void SaveAsAnotherProgram(const std::string& bytes) const {
        Write("t", bytes);
        ASSERT_EQ(rename(File("t").c_str(), File("SECLEVEL.DAT").c_str()), 0);
    }
};

class StoppedRun : public ::testing::Test {
protected:
    void SetUp() override {
        if (!e2e::HaveStrace()) GTEST_SKIP() << "strace is not installed: the run cannot be stopped at a system call";
    }
};

// A run killed before its job stood, at each of its syncs; then the board
// program saves SECLEVEL.DAT as a new file, the same levels; then a --sort
// that has nothing to do. SECLEVEL.OLD, the only copy of the order before,
// stays as it was: what the killed run kept goes only where its job note
// proves it to be that run's, and only the way the note says.
TEST_F(StoppedRun, AnotherProgramsSaveAfterAKillLeavesSecLevelOldAsItWas) {
    for (int when = 1; when <= 4; ++when) {
        SCOPED_TRACE("killed at fsync " + std::to_string(when));
        Board board;
        ASSERT_EQ(board.Mode("--sort").Status, 0); // SECLEVEL.OLD: the order before
        board.Write("o.lst", LevelList("", "", {"Guest", "Twit", "Sysop"}));
        const StraceEnding killed =
            e2e::KilledAt(board.Path, "--apply '" + board.File("o.lst") + "' --replace-old", "fsync", when);
        ASSERT_EQ(killed.Signal, SIGKILL) << killed;
        ASSERT_TRUE(SameBytes(board.Read("SECLEVEL.DAT"), board.Sorted)) << "killed before its job stood";
        board.SaveAsAnotherProgram(board.Read("SECLEVEL.DAT"));
        const StraceEnding next = board.Mode("--sort");
        EXPECT_EQ(next.Status, 0) << next;
        EXPECT_NE(next.Out.find("nothing to do"), std::string::npos) << next;
        EXPECT_TRUE(SameBytes(board.Read("SECLEVEL.OLD"), board.Original)) << "the order before the --sort";
        EXPECT_EQ(board.Entries(), (std::vector<std::string>{"MAKEWILD.DAT", "SECLEVEL.DAT", "SECLEVEL.OLD", "o.lst"}));
    }
}

// A run killed after its job stood, before its original took SECLEVEL.OLD's
// name: --show says so, --undo --dry-run plans with that original, and
// --undo finishes the move and brings the order before back.
TEST_F(StoppedRun, AMoveTheNoteProvesIsShownPlannedAndFinished) {
    Board board;
    const StraceEnding killed = StraceRun(board.Path, "--sort", "-e trace=renameat -e inject=" + BackupMove);
    ASSERT_EQ(killed.Signal, SIGKILL) << killed;
    ASSERT_TRUE(SameBytes(board.Read("SECLEVEL.DAT"), board.Sorted));
    ASSERT_FALSE(board.Has("SECLEVEL.OLD"));

    const StraceEnding shown = board.Mode("--show");
    EXPECT_EQ(shown.Status, 0) << shown;
    EXPECT_NE(shown.Out.find("Kept:         SECLEVEL.OL$, the levels before a run stopped just after its job stood "
                             "(3 whole records): the next run that writes makes it SECLEVEL.OLD"),
              std::string::npos)
        << shown;
    const StraceEnding json = board.Mode("--show --json");
    EXPECT_NE(json.Out.find("\"next_run\": \"makes it SECLEVEL.OLD\""), std::string::npos) << json;

    const StraceEnding plan = board.Mode("--undo --dry-run");
    EXPECT_EQ(plan.Status, 0) << plan;
    EXPECT_NE(plan.Out.find("Would first take " + board.File("SECLEVEL.OL$") +
                            ", left by a run that was stopped, on to " + board.File("SECLEVEL.OLD")),
              std::string::npos)
        << plan;
    EXPECT_NE(plan.Out.find("SECLEVEL.DAT would hold the 3 levels it had before the last run"), std::string::npos)
        << plan;

    const StraceEnding undo = board.Mode("--undo");
    EXPECT_EQ(undo.Status, 0) << undo;
    EXPECT_TRUE(SameBytes(board.Read("SECLEVEL.DAT"), board.Original));
    EXPECT_TRUE(SameBytes(board.Read("SECLEVEL.OLD"), board.Sorted));
    EXPECT_EQ(board.Entries(), (std::vector<std::string>{"MAKEWILD.DAT", "SECLEVEL.DAT", "SECLEVEL.OLD"}));
}

// Another program's save (a new file renamed over SECLEVEL.DAT) or its write
// in place, in the moment between the run's last look at SECLEVEL.DAT and
// the new file taking its name: the trade of the two names takes out what
// stands there, which is not the file the run loaded; it is traded back.
TEST_F(StoppedRun, AnotherProgramsSaveAtThePutInPlaceIsTradedBackAndKept) {
    if (!TradesNames) GTEST_SKIP() << "the portable host calls put the new file in place by a rename";
    for (bool inPlace : {false, true}) {
        SCOPED_TRACE(inPlace ? "a write in place" : "a save as a new file");
        Board board;
        const std::string saved = AsText(LevelFile({"Saved", "By", "Another", "Program"}, RecordSize));
        const StraceEnding e = StraceRun(
            board.Path, "--sort",
            "-e trace=rename,renameat,renameat2 -e inject=rename,renameat,renameat2:delay_enter=400000:when=1",
            [&] { return board.Has("SECLEVEL.OL$"); },
            [&] {
                usleep(150000); // the run is held at the call that puts its new file in place
                if (inPlace) {
                    std::ofstream out(board.File("SECLEVEL.DAT"), std::ios::binary | std::ios::app);
                    out << AsText(LevelFile({"Added"}, RecordSize));
                } else {
                    board.SaveAsAnotherProgram(saved);
                }
            });
        EXPECT_EQ(e.Status, 1) << e;
        EXPECT_EQ(e.Err, "lvlorder: SECLEVEL.DAT was changed by another program during this run -- nothing done.\n");
        EXPECT_TRUE(SameBytes(board.Read("SECLEVEL.DAT"),
                              inPlace ? board.Original + AsText(LevelFile({"Added"}, RecordSize)) : saved));
        EXPECT_EQ(board.Entries(), (std::vector<std::string>{"MAKEWILD.DAT", "SECLEVEL.DAT"}));
    }
}

// --undo trades in only the SECLEVEL.OLD it checked: one replaced or cut
// short by another program in the moment before the trade is traded back.
TEST_F(StoppedRun, UndoTradesBackASecLevelOldChangedAtTheTrade) {
    for (bool cut : {false, true}) {
        SCOPED_TRACE(cut ? "cut short" : "replaced");
        Board board;
        board.Write("SECLEVEL.OLD", board.Sorted);
        const std::string junk = "junk\n";
        const StraceEnding e = StraceRun(
            board.Path, "--undo",
            "-e trace=rename,renameat,renameat2 -e inject=rename,renameat,renameat2:delay_enter=400000:when=1",
            [] { return true; },
            [&] {
                usleep(250000); // the run is held at the trade
                if (cut) {
                    ASSERT_EQ(truncate(board.File("SECLEVEL.OLD").c_str(), RecordSize), 0);
                } else {
                    board.Write("x", junk);
                    ASSERT_EQ(rename(board.File("x").c_str(), board.File("SECLEVEL.OLD").c_str()), 0);
                }
            });
        EXPECT_EQ(e.Status, 1) << e;
        EXPECT_EQ(e.Err, "lvlorder: SECLEVEL.OLD was changed by another program during this run -- nothing done.\n");
        EXPECT_TRUE(SameBytes(board.Read("SECLEVEL.DAT"), board.Original));
        EXPECT_EQ(board.Read("SECLEVEL.OLD"), cut ? board.Sorted.substr(0, RecordSize) : junk);
        EXPECT_EQ(board.Entries(), (std::vector<std::string>{"MAKEWILD.DAT", "SECLEVEL.DAT", "SECLEVEL.OLD"}));
    }
}

// A stop signal as the run enters one of its last calls (the new file's
// sync, the put in place, the move of the original): the job is done by
// then, and the run says so: 128+N and the line.
TEST_F(StoppedRun, AStopSignalAtTheLastStepsGivesItsStatusAndSaysTheResultStands) {
    struct Case {
        const char* Call;
        int When;
        int Signal;
    } cases[] = {
        {"renameat", 1, SIGTERM}, {"renameat", 1, SIGINT}, {"renameat", 1, SIGHUP}, {"renameat2", 1, SIGTERM},
        {"fsync", 3, SIGTERM},    {"fsync", 5, SIGHUP},    {"splice", 4, SIGINT}, // the last of 3 records' splices
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.Call) + " " + std::to_string(c.When) + " " + strsignal(c.Signal));
        Board board;
        const std::string call = c.Call;
        const StraceEnding e = StraceRun(board.Path, "--sort",
                                         "-e trace=" + call + " -e inject=" + call +
                                             ":signal=" + std::to_string(c.Signal) + ":when=" + std::to_string(c.When));
        if (e.Status == 0 && (call == "renameat2" || call == "splice"))
            continue; // a call this build does not make (the portable host calls)
        EXPECT_EQ(e.Status, 128 + c.Signal) << e;
        EXPECT_EQ(e.Err, "lvlorder: stopped by signal " + std::to_string(c.Signal) + " (" + strsignal(c.Signal) +
                             "): SECLEVEL.DAT is the finished result\n");
        EXPECT_TRUE(SameBytes(board.Read("SECLEVEL.DAT"), board.Sorted));
        EXPECT_TRUE(SameBytes(board.Read("SECLEVEL.OLD"), board.Original));
        EXPECT_EQ(board.Entries(), (std::vector<std::string>{"MAKEWILD.DAT", "SECLEVEL.DAT", "SECLEVEL.OLD"}));
    }
}

// What no job note proves to be a stopped run's (here: "echo junk >
// SECLEVEL.OL$") is refused, SECLEVEL.OL$ named and nothing touched, by every
// run that may write: also one that has nothing to do, or would be refused
// for SECLEVEL.OLD. (Plain runs, no strace.)
TEST(KeptOriginal, OneNothingProvesIsRefusedByEveryRunThatMayWrite) {
    for (const char* args :
         {"--sort", "--sort --replace-old", "--apply o.lst --replace-old", "--undo", "--sort --dry-run"}) {
        SCOPED_TRACE(args);
        Board board;
        ASSERT_EQ(board.Mode("--sort").Status, 0);
        board.Write("o.lst", LevelList("", "", {"Guest", "Twit", "Sysop"}));
        board.Write("SECLEVEL.OL$", "junk\n");
        e2e::Age(board.Path);
        const e2e::Tree before = e2e::Snapshot(board.Path);
        const std::string line = std::string(args);
        const StraceEnding e = StraceRun(
            board.Path,
            line.find("o.lst") != std::string::npos ? "--apply '" + board.File("o.lst") + "' --replace-old" : line, "");
        EXPECT_EQ(e.Status, 1) << e;
        EXPECT_EQ(e.Err,
                  "lvlorder: SECLEVEL.OL$ is not proven to be the original a stopped run kept (SECLEVEL.JOB "
                  "does not name it and SECLEVEL.DAT as they stand) -- move it away; nothing done.\n");
        EXPECT_EQ(e2e::Differences(before, e2e::Snapshot(board.Path)), "");
    }
}

// A SECLEVEL.OL$ that is a second name of SECLEVEL.OLD ("ln SECLEVEL.OLD
// SECLEVEL.OL$") holds nothing SECLEVEL.OLD does not: it is dropped, and
// the run does its job.
TEST(KeptOriginal, ASecondNameOfSecLevelOldIsDropped) {
    Board board;
    ASSERT_EQ(board.Mode("--sort").Status, 0);
    ASSERT_EQ(link(board.File("SECLEVEL.OLD").c_str(), board.File("SECLEVEL.OL$").c_str()), 0);
    board.Write("o.lst", LevelList("", "", {"Guest", "Twit", "Sysop"}));
    const StraceEnding e = board.Mode("--apply '" + board.File("o.lst") + "' --replace-old");
    EXPECT_EQ(e.Status, 0) << e;
    EXPECT_TRUE(SameBytes(board.Read("SECLEVEL.DAT"), e2e::Records(board.Original, {2, 0, 1}, RecordSize)));
    EXPECT_TRUE(SameBytes(board.Read("SECLEVEL.OLD"), board.Sorted)) << "this run's original";
    EXPECT_EQ(board.Entries(), (std::vector<std::string>{"MAKEWILD.DAT", "SECLEVEL.DAT", "SECLEVEL.OLD", "o.lst"}));
}

} // namespace
