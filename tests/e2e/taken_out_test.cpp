// Another program's save at any moment of a --sort or an --undo is never lost, whichever
// way the host puts the new file in place (a trade of names on Linux, a
// replace that keeps what it replaced on Windows). And a SECLEVEL.DA$ beside the board, as a run stopped around the replace that
// keeps what it replaces (Windows) leaves it: with SECLEVEL.DAT missing, the
// next run that writes puts it back and then does its job, and a run that
// only looks says so and changes nothing; one the job note does not prove is
// refused by every run that may write, named, nothing touched, and --show
// tells it. The same through the Linux and the Windows build.

#include "e2e/level_files.h"
#include "e2e/mode_run.h"
#include "e2e/test_board.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "board_files.h"

namespace {

using e2e::Ending;
using e2e::Invocation;

constexpr int RecordSize = e2e::TestBoard::RecordSize;
const std::vector<std::string> Names = {"Twit", "Sysop", "Guest"};

Ending RunIn(const e2e::TestBoard& board, std::vector<std::string> args) {
    Invocation how;
    how.Args = std::move(args);
    how.Cwd = board.Path;
    return e2e::Lvlorder(how);
}

TEST(TakenOut, ASecLevelDatMissingIsPutBackByTheNextRunThatWrites) {
    e2e::TestBoard board(Names);
    ASSERT_EQ(std::rename(board.File("SECLEVEL.DAT").c_str(), board.File("SECLEVEL.DA$").c_str()), 0);
    e2e::Age(board.Path);
    const e2e::Tree before = e2e::Snapshot(board.Path);
    for (std::vector<std::string> args : {std::vector<std::string>{"--show"}, {"--sort", "--dry-run"}}) {
        SCOPED_TRACE(::testing::PrintToString(args));
        Ending e = RunIn(board, args);
        EXPECT_EQ(e.Status, 1) << e;
        EXPECT_EQ(e.Err,
                  "lvlorder: SECLEVEL.DAT is missing: SECLEVEL.DA$ holds what it held when a run was stopped, and a "
                  "run that writes puts it back -- nothing done.\n");
        EXPECT_EQ(e2e::Differences(before, e2e::Snapshot(board.Path)), "");
    }
    Ending sorted = RunIn(board, {"--sort"});
    EXPECT_EQ(sorted.Status, 0) << sorted;
    EXPECT_EQ(board.Read("SECLEVEL.DAT"), e2e::Records(board.Original, {2, 1, 0}, RecordSize));
    EXPECT_EQ(board.Read("SECLEVEL.OLD"), board.Original);
    EXPECT_EQ(board.Entries(), (std::vector<std::string>{"MAKEWILD.DAT", "SECLEVEL.DAT", "SECLEVEL.OLD"}));
}

TEST(TakenOut, OneNothingProvesIsRefusedNamedAndShown) {
    e2e::TestBoard board(Names);
    board.Write("SECLEVEL.DA$", AsText(LevelFile({"Saved", "Elsewhere"}, RecordSize)));
    e2e::Age(board.Path);
    const e2e::Tree before = e2e::Snapshot(board.Path);
    for (std::vector<std::string> args :
         {std::vector<std::string>{"--sort"}, {"--sort", "--dry-run"}, {"--undo"}, {"--sort", "--replace-old"}}) {
        SCOPED_TRACE(::testing::PrintToString(args));
        Ending e = RunIn(board, args);
        EXPECT_EQ(e.Status, 1) << e;
        EXPECT_EQ(e.Err,
                  "lvlorder: SECLEVEL.DA$ is not proven to be the original a stopped run took out of SECLEVEL.DAT "
                  "(SECLEVEL.JOB does not name it) and may hold another program's levels -- move it away; nothing "
                  "done.\n");
        EXPECT_EQ(e2e::Differences(before, e2e::Snapshot(board.Path)), "");
    }
    Ending shown = RunIn(board, {"--show"});
    EXPECT_EQ(shown.Status, 0) << shown;
    EXPECT_NE(shown.Out.find("\nTaken out:    SECLEVEL.DA$, 822 bytes (2 whole records), not proven a stopped run's "
                             "original by SECLEVEL.JOB: the next run that writes refuses it\n"),
              std::string::npos)
        << shown.Out;
    Ending json = RunIn(board, {"--show", "--json"});
    ASSERT_EQ(json.Status, 0) << json;
    const nlohmann::json doc = nlohmann::json::parse(json.Out);
    EXPECT_EQ(doc.at("taken_out").at("next_run"), "refuses");
    EXPECT_EQ(doc.at("taken_out").at("records"), 2);
    EXPECT_EQ(e2e::Differences(before, e2e::Snapshot(board.Path)), "");
}

// A --sort with another program's save (a new file renamed over
// SECLEVEL.DAT) at a random moment from its start to a little past its usual
// end: the run sorts the save (it came first), refuses (it came during the
// run), or finishes before it; the save is never replaced by the sorted
// original, and nothing is left beside the board.
TEST(SaveRace, ASaveAtAnyMomentOfASortIsNeverLost) {
#ifdef LVLORDER_FALLBACKS
    GTEST_SKIP() << "the portable host calls put the new file in place by a rename after the last look";
#endif
    const std::vector<std::string> saved = {"Saved", "Elsewhere", "Other"};
    const std::string save = AsText(LevelFile(saved, RecordSize));
    std::string sorted;
    // The usual run: the shortest of three (a first one may start a server).
    std::chrono::steady_clock::duration usual = std::chrono::hours(1);
    for (int calibration = 0; calibration < 3; ++calibration) {
        e2e::TestBoard board(Names);
        const auto start = std::chrono::steady_clock::now();
        ASSERT_EQ(RunIn(board, {"--sort"}).Status, 0);
        usual = std::min(usual, std::chrono::steady_clock::now() - start);
        sorted = board.Read("SECLEVEL.DAT");
    }
    std::mt19937 random(20270102);
    const auto span = std::chrono::duration_cast<std::chrono::microseconds>(usual * 5 / 4).count();
    int lost = 0, refused = 0;
    for (int run = 0; run < 100; ++run) {
        e2e::TestBoard board(Names);
        const auto delay = std::chrono::microseconds(std::uniform_int_distribution<long long>(0, span)(random));
        std::thread other([&] {
            std::this_thread::sleep_for(delay);
            board.Write("t", save);
            std::rename(board.File("t").c_str(), board.File("SECLEVEL.DAT").c_str());
        });
        Ending e = RunIn(board, {"--sort"});
        other.join();
        const std::string now = board.Read("SECLEVEL.DAT");
        lost += now == sorted;
        refused += e.Status == 1;
        EXPECT_TRUE(now == save || now == e2e::Records(save, {1, 2, 0}, RecordSize) || now == sorted) << e;
        EXPECT_TRUE(e.Status == 0 || (e.Status == 1 && now == save)) << e;
        std::vector<std::string> files = {"MAKEWILD.DAT", "SECLEVEL.DAT"};
        if (e.Status == 0) files.push_back("SECLEVEL.OLD");
        EXPECT_EQ(board.Entries(), files) << e;
    }
    std::printf("[ save race ] 100 runs, the save at 0 to %lld us: %d refused, %d saves lost\n",
                static_cast<long long>(span), refused, lost);
    EXPECT_EQ(lost, 0);
}

// The same for --undo: another program's save of SECLEVEL.DAT at a random
// moment of the trade is never lost -- it stands as SECLEVEL.DAT (the run
// refused, or the trade came first) or was traded to SECLEVEL.OLD (it came
// first, on a host whose trade is one step) -- and nothing is left beside
// the board.
TEST(SaveRace, ASaveAtAnyMomentOfAnUndoIsNeverLost) {
#ifdef LVLORDER_FALLBACKS
    GTEST_SKIP() << "the portable host calls trade by a copy and two renames after the last look";
#endif
    const std::string save = AsText(LevelFile({"Saved", "Elsewhere"}, RecordSize));
    const std::string before = e2e::Records(AsText(LevelFile(Names, RecordSize)), {2, 1, 0}, RecordSize);
    std::chrono::steady_clock::duration usual = std::chrono::hours(1);
    for (int calibration = 0; calibration < 3; ++calibration) {
        e2e::TestBoard board(Names);
        board.Write("SECLEVEL.OLD", before);
        const auto start = std::chrono::steady_clock::now();
        ASSERT_EQ(RunIn(board, {"--undo"}).Status, 0);
        usual = std::min(usual, std::chrono::steady_clock::now() - start);
    }
    std::mt19937 random(20270103);
    const auto span = std::chrono::duration_cast<std::chrono::microseconds>(usual * 5 / 4).count();
    int lost = 0, refused = 0;
    for (int run = 0; run < 100; ++run) {
        e2e::TestBoard board(Names);
        board.Write("SECLEVEL.OLD", before);
        const auto delay = std::chrono::microseconds(std::uniform_int_distribution<long long>(0, span)(random));
        std::thread other([&] {
            std::this_thread::sleep_for(delay);
            board.Write("t", save);
            std::rename(board.File("t").c_str(), board.File("SECLEVEL.DAT").c_str());
        });
        Ending e = RunIn(board, {"--undo"});
        other.join();
        lost += board.Read("SECLEVEL.DAT") != save && board.Read("SECLEVEL.OLD") != save;
        refused += e.Status == 1;
        EXPECT_TRUE(e.Status == 0 || e.Status == 1) << e;
        EXPECT_EQ(board.Entries(), (std::vector<std::string>{"MAKEWILD.DAT", "SECLEVEL.DAT", "SECLEVEL.OLD"})) << e;
    }
    std::printf("[ save race ] 100 --undo runs, the save at 0 to %lld us: %d refused, %d saves lost\n",
                static_cast<long long>(span), refused, lost);
    EXPECT_EQ(lost, 0);
}

} // namespace
