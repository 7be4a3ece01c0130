// --sort against what the screen run leaves on a copy of the same board; an
// existing SECLEVEL.OLD (--replace-old, for --sort and --apply); stop signals
// during and after the job.

#include "e2e/command_line_boards.h"

#include <gtest/gtest.h>

namespace {

using namespace e2e::cli;

struct SortCase {
    const char* Label;
    std::vector<std::string> Names;
    std::vector<int> Order;
};

void PrintTo(const SortCase& c, std::ostream* os) { *os << c.Label; }

class SortLikeTheScreen : public ::testing::TestWithParam<SortCase> {};

// Copies of one board: the screen run answered A, --show and then --sort.
// The files the sort leaves are the screen run's, byte for byte, and the
// order --show gives after [A] is the one --sort writes.
TEST_P(SortLikeTheScreen, LeavesTheScreenRunsFilesAndTheOrderShown) {
    const SortCase& c = GetParam();
    e2e::TestBoard screen(c.Names, e2e::BoardNamed(BoardName));
    e2e::TestBoard mode(c.Names, e2e::BoardNamed(BoardName));
    Age(screen.Path);
    Age(mode.Path);
    ASSERT_EQ(screen.Original, mode.Original);
    PtyScreen s(ScreenRun(screen, "A" + Spaces));
    ASSERT_TRUE(EndsWithStatus0(s));
    ASSERT_NE(s.Output().find("Closing SECLEVEL.DAT file"), std::string::npos) << s.ScreenText();
    ASSERT_TRUE(SameBytes(screen.Read("SECLEVEL.DAT"), screen.Records(c.Order)))
        << ::testing::PrintToString(screen.OrderOf(screen.Read("SECLEVEL.DAT")));

    Ending shown = Lvlorder(Here(mode, {"--show"}));
    ASSERT_EQ(shown.Status, 0) << shown;
    Ending sorted = Lvlorder(Here(mode, {"--sort"}));
    EXPECT_TRUE(DoneLine(sorted, std::filesystem::canonical(mode.Path).string() + "/SECLEVEL.DAT"));
    EXPECT_TRUE(SameBytes(mode.Read("SECLEVEL.DAT"), screen.Read("SECLEVEL.DAT")))
        << "SECLEVEL.DAT, records in the order " << ::testing::PrintToString(mode.OrderOf(mode.Read("SECLEVEL.DAT")));
    EXPECT_TRUE(SameBytes(mode.Read("SECLEVEL.OLD"), screen.Read("SECLEVEL.OLD")));
    EXPECT_TRUE(SameBytes(mode.Read("SECLEVEL.OLD"), mode.Original));
    EXPECT_EQ(Entries(mode.Path), (std::vector<std::string>{"MAKEWILD.DAT", "SECLEVEL.DAT", "SECLEVEL.OLD"}))
        << "no SECLEVEL.LST written";
    std::vector<std::string> written = NamesIn(mode.Read("SECLEVEL.DAT"));
    EXPECT_NE(shown.Out.find(ShowTable(c.Names, written)), std::string::npos)
        << shown.Out << "the names --sort wrote: " << ::testing::PrintToString(written);
}

INSTANTIATE_TEST_SUITE_P(
    Names, SortLikeTheScreen,
    ::testing::Values(
        SortCase{"CaseOnlyDifferencesAndTies", Mixed, MixedSorted},
        SortCase{"SixEqualNames", {"Same", "Same", "Same", "Same", "Same", "Same"}, {0, 4, 3, 1, 5, 2}},
        SortCase{"ThreeEqualAmongOthers", {"B", "A", "A", "A", "C"}, {3, 1, 2, 0, 4}},
        SortCase{"BytesOfThePaddedName", {"Zed", "\x84rger", "abc", "Abc", "Ab", "  Lead"}, {5, 4, 3, 0, 2, 1}}),
    [](const ::testing::TestParamInfo<SortCase>& info) { return std::string(info.param.Label); });

TEST(Sort, LeavesAListInTheCurrentDirectoryAlone) {
    e2e::TestBoard board(std::vector<std::string>{"Twit", "Sysop", "Guest"}, e2e::BoardNamed(BoardName));
    Age(board.Path);
    const std::string list = ListWith("Twit\r\nGuest\r\nSysop\r\n"); // another order, and accepted
    board.Write("SECLEVEL.LST", list);
    Age(board.Path);
    const EntryState listBefore = Snapshot(board.Path)["SECLEVEL.LST"];
    Ending e = Lvlorder(Here(board, {"--sort"}));
    EXPECT_TRUE(DoneLine(e, "/SECLEVEL.DAT"));
    EXPECT_TRUE(SameBytes(board.Read("SECLEVEL.DAT"), board.Records({2, 1, 0})));
    EXPECT_TRUE(Snapshot(board.Path)["SECLEVEL.LST"] == listBefore) << "SECLEVEL.LST touched";
}

// SECLEVEL.DAT beside another spelling of it (a DOS program on the board may
// be shown either): every mode refuses, naming both, and nothing is touched.
TEST(Sort, TwoSpellingsOfSecLevelDatAreRefusedNamingBoth) {
    e2e::TestBoard board(std::vector<std::string>{"Twit", "Sysop", "Guest"}, e2e::BoardNamed(BoardName));
    board.Write("seclevel.dat", board.Records({1, 0, 2}));
    Age(board.Path);
    const Tree before = Snapshot(board.Path);
    for (const std::vector<std::string>& args : std::vector<std::vector<std::string>>{{"--sort"}, {"--show"}}) {
        SCOPED_TRACE(args[0]);
        Ending e = Lvlorder(Here(board, args));
        EXPECT_TRUE(Refused(e));
        EXPECT_EQ(e.Err, "lvlorder: two spellings of SECLEVEL.DAT: SECLEVEL.DAT and seclevel.dat\n");
        EXPECT_TRUE(Unchanged(board.Path, before));
    }
}

class ExistingOld : public ::testing::TestWithParam<ModeCase> {};

TEST_P(ExistingOld, IsRefusedWithoutReplaceOldAndReplacedByTheOriginalWithIt) {
    e2e::TestBoard board(std::vector<std::string>{"Twit", "Sysop", "Guest"}, e2e::BoardNamed(BoardName));
    Age(board.Path);
    const std::string olderOld = board.Records({1, 2, 0});
    board.Write("SECLEVEL.OLD", olderOld);
    board.Write("my.lst", ListWith("Sysop\r\nTwit\r\nGuest\r\n"));
    Age(board.Path);
    const Tree before = Snapshot(board.Path);
    std::vector<std::string> args = ArgsOf(GetParam());

    Ending refused = Lvlorder(Here(board, args));
    EXPECT_TRUE(Refused(refused));
    EXPECT_NE(refused.Err.find("--replace-old"), std::string::npos) << refused.Err;
    EXPECT_NE(refused.Err.find("SECLEVEL.OLD"), std::string::npos) << refused.Err;
    EXPECT_TRUE(Unchanged(board.Path, before));

    args.push_back("--replace-old");
    Ending replaced = Lvlorder(Here(board, args));
    EXPECT_TRUE(DoneLine(replaced, "/SECLEVEL.DAT"));
    const bool sort = std::string(GetParam().Label) == "Sort";
    EXPECT_TRUE(SameBytes(board.Read("SECLEVEL.DAT"),
                          board.Records(sort ? std::vector<int>{2, 1, 0} : std::vector<int>{1, 0, 2})));
    EXPECT_TRUE(SameBytes(board.Read("SECLEVEL.OLD"), board.Original));
    EXPECT_EQ(Entries(board.Path),
              (std::vector<std::string>{"MAKEWILD.DAT", "SECLEVEL.DAT", "SECLEVEL.OLD", "my.lst"}));
}

INSTANTIATE_TEST_SUITE_P(Modes, ExistingOld,
                         ::testing::Values(ModeCase{"Sort", {"--sort"}}, ModeCase{"Apply", {"--apply", "LIST"}}),
                         [](const ::testing::TestParamInfo<ModeCase>& info) { return std::string(info.param.Label); });

// A SECLEVEL.OLD that holds SECLEVEL.DAT's own bytes (as [Q] and [M] leave
// it) has nothing to lose: --sort and --apply replace it without
// --replace-old, and their line says so. One byte of difference, or a link,
// keeps it protected.
class OldOfTheSameBytes : public ::testing::TestWithParam<ModeCase> {};

TEST_P(OldOfTheSameBytes, IsReplacedWithoutReplaceOldAndAnyOtherIsNot) {
    struct Row {
        const char* Label;
        void (*Make)(const e2e::TestBoard& board);
        bool Replaced;
    };
    const Row rows[] = {
        {"ACopy", [](const e2e::TestBoard& b) { b.Write("SECLEVEL.OLD", b.Original); }, true},
        {"ASecondName",
         [](const e2e::TestBoard& b) {
             std::filesystem::create_hard_link(b.File("SECLEVEL.DAT"), b.File("SECLEVEL.OLD"));
         },
         true},
        {"OneByteOther",
         [](const e2e::TestBoard& b) {
             std::string old = b.Original;
             old.back() = static_cast<char>(old.back() ^ 1);
             b.Write("SECLEVEL.OLD", old);
         },
         false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.Label);
        e2e::TestBoard board(std::vector<std::string>{"Twit", "Sysop", "Guest"}, e2e::BoardNamed(BoardName));
        board.Write("my.lst", ListWith("Sysop\r\nTwit\r\nGuest\r\n"));
        row.Make(board);
        Age(board.Path);
        const Tree before = Snapshot(board.Path);
        const Ending e = Lvlorder(Here(board, ArgsOf(GetParam())));
        if (!row.Replaced) {
            EXPECT_TRUE(Refused(e));
            EXPECT_NE(e.Err.find("SECLEVEL.OLD"), std::string::npos) << e.Err;
            EXPECT_TRUE(Unchanged(board.Path, before));
            continue;
        }
        EXPECT_TRUE(DoneLine(e, "/SECLEVEL.DAT"));
        EXPECT_NE(e.Out.find("(the SECLEVEL.OLD it replaced held the same bytes as SECLEVEL.DAT)"), std::string::npos)
            << e;
        const bool sort = std::string(GetParam().Label) == "Sort";
        EXPECT_TRUE(SameBytes(board.Read("SECLEVEL.DAT"),
                              board.Records(sort ? std::vector<int>{2, 1, 0} : std::vector<int>{1, 0, 2})));
        EXPECT_TRUE(SameBytes(board.Read("SECLEVEL.OLD"), board.Original));
    }
}

INSTANTIATE_TEST_SUITE_P(Modes, OldOfTheSameBytes,
                         ::testing::Values(ModeCase{"Sort", {"--sort"}}, ModeCase{"Apply", {"--apply", "LIST"}}),
                         [](const ::testing::TestParamInfo<ModeCase>& info) { return std::string(info.param.Label); });

// A symbolic link at SECLEVEL.OLD to a copy of the levels is refused as any
// link there is, the copy's bytes notwithstanding.
TEST(Sort, ALinkToACopyOfTheLevelsIsNoBackupToReplace) {
    e2e::TestBoard board(std::vector<std::string>{"Twit", "Sysop", "Guest"}, e2e::BoardNamed(BoardName));
    board.Write("copy.dat", board.Original);
    std::filesystem::create_symlink(board.File("copy.dat"), board.File("SECLEVEL.OLD"));
    Age(board.Path);
    const Tree before = Snapshot(board.Path);
    const Ending e = Lvlorder(Here(board, {"--sort"}));
    EXPECT_TRUE(Refused(e));
    EXPECT_NE(e.Err.find("SECLEVEL.OLD"), std::string::npos) << e.Err;
    EXPECT_TRUE(Unchanged(board.Path, before));
}

// SIGTERM at moments spread over a --sort of 1000 levels: a run that was
// stopped has put the original back, one that was not has finished; never
// anything between. The stops are repeated until some have landed in the run.
TEST(Sort, AStopSignalDuringTheRewritePutsTheOriginalBack) {
    const std::vector<std::string> names = ManyNames(1000);
    e2e::TestBoard board(names, e2e::BoardNamed(BoardName));
    Age(board.Path);
    const std::string sorted = board.Records(NameOrder(names));
    auto fresh = [&] {
        std::filesystem::remove(board.File("SECLEVEL.OLD"));
        board.Write("SECLEVEL.DAT", board.Original);
    };
    auto start = Clock::now();
    Ending alone = Lvlorder(Here(board, {"--sort"}));
    const double runSeconds = std::chrono::duration<double>(Clock::now() - start).count();
    ASSERT_TRUE(DoneLine(alone, "/SECLEVEL.DAT"));
    ASSERT_TRUE(SameBytes(board.Read("SECLEVEL.DAT"), sorted));

    std::mt19937 random(20261223);
    std::uniform_real_distribution<double> moment(0.0, runSeconds * 1.2);
    int restored = 0, finished = 0, beforeHandlers = 0, lateStops = 0, runs = 0;
    std::vector<std::string> faults;
    const auto deadline = Clock::now() + std::chrono::seconds(6);
    while ((restored < 3 || runs < 20) && runs < 200 && Clock::now() < deadline) {
        fresh();
        ++runs;
        const double delay = moment(random);
        Child child(Here(board, {"--sort"}));
        std::this_thread::sleep_for(std::chrono::duration<double>(delay));
        child.Signal(SIGTERM);
        Ending e = child.Wait();
        const std::string dat = board.Read("SECLEVEL.DAT");
        const bool old = Exists(board.File("SECLEVEL.OLD")), work = Exists(board.File("SECLEVEL.$$$"));
        std::ostringstream at;
        at << "stop after " << delay * 1000 << " ms: " << e
           << (dat == board.Original ? "; original"
               : dat == sorted       ? "; sorted"
                                     : "; SECLEVEL.DAT broken")
           << (old ? ", SECLEVEL.OLD there" : "") << (work ? ", SECLEVEL.$$$ left" : "");
        if (!e.Exited && e.Signal == SIGTERM && dat == board.Original && !old && !work && e.Out.empty())
            ++beforeHandlers; // stopped before it began: nothing done
        else if (e.Exited && e.Status == 143 && dat == board.Original && !old && !work && e.Out.empty() &&
                 e.Err == "lvlorder: stopped by signal 15 (Terminated): SECLEVEL.DAT is the original\n")
            ++restored;
        else if (e.Exited && e.Status == 0 && dat == sorted && old && board.Read("SECLEVEL.OLD") == board.Original &&
                 !work && DoneLine(e, "/SECLEVEL.DAT"))
            ++finished;
        else if (e.Exited && e.Status == 143 && dat == sorted && old && !work &&
                 e.Err == "lvlorder: stopped by signal 15 (Terminated): SECLEVEL.DAT is the finished result\n")
            ++lateStops; // after the job stood (see StopsAfterTheJobStands)
        else
            faults.push_back(at.str());
    }
    RecordProperty("figures", std::to_string(runs) + " runs: " + std::to_string(restored) + " stopped and restored, " +
                                  std::to_string(finished) + " finished, " + std::to_string(beforeHandlers) +
                                  " stopped before the start, " + std::to_string(lateStops) + " stopped at the end");
    EXPECT_TRUE(faults.empty()) << faults.size() << " of " << runs << " runs:\n" << ::testing::PrintToString(faults);
    EXPECT_GE(restored, 1) << "no stop landed in the run (" << runs << " runs of about " << runSeconds * 1000 << " ms)";
}

// A stop that comes when the new SECLEVEL.DAT already stands. A stop signal
// gives 128+N and the line that says the finished result stands (the manual's
// promise); a reader of standard output gone leaves the run done (status 0,
// the sorted board) or stopped with the original put back; never "the
// original" with the job done.
struct LateStop {
    const char* Label;
    bool ReaderGone; // standard output's reader has gone: SIGPIPE at the done line
};

void PrintTo(const LateStop& c, std::ostream* os) { *os << c.Label; }

class StopsAfterTheJobStands : public ::testing::TestWithParam<LateStop> {};

TEST_P(StopsAfterTheJobStands, EndWithTheStatusThatFitsTheBoard) {
    const std::vector<std::string> names = ManyNames(50);
    e2e::TestBoard board(names, e2e::BoardNamed(BoardName));
    Age(board.Path);
    const std::string sorted = board.Records(NameOrder(names));
    int out[2];
    ASSERT_EQ(pipe(out), 0);
    Ending e;
    if (GetParam().ReaderGone) {
        close(out[0]);
        Invocation how = Here(board, {"--sort"});
        how.Stdout = out[1];
        Child child(how);
        close(out[1]);
        e = child.Wait();
    } else {
        // Standard output a pipe that is full: the done line waits there
        // until the test reads, and the stop comes while it waits.
        fcntl(out[1], F_SETFL, O_NONBLOCK);
        std::string block(4096, 'x');
        while (write(out[1], block.data(), block.size()) > 0) {}
        fcntl(out[1], F_SETFL, 0);
        Invocation how = Here(board, {"--sort"});
        how.Stdout = out[1];
        Child child(how);
        close(out[1]);
        const auto deadline = Clock::now() + Millis(5000);
        while (board.Read("SECLEVEL.DAT") != sorted && Clock::now() < deadline) usleep(1000);
        ASSERT_EQ(board.Read("SECLEVEL.DAT"), sorted) << "the sort never finished";
        usleep(20000);
        child.Signal(SIGTERM);
        usleep(20000);
        fcntl(out[0], F_SETFL, O_NONBLOCK);
        char buffer[65536];
        while (read(out[0], buffer, sizeof buffer) > 0) {}
        fcntl(out[0], F_SETFL, 0);
        std::thread drain([&] {
            while (read(out[0], buffer, sizeof buffer) > 0) {}
        });
        e = child.Wait();
        close(out[0]);
        drain.join();
    }
    ASSERT_TRUE(e.Exited) << e;
    const std::string dat = board.Read("SECLEVEL.DAT");
    EXPECT_FALSE(Exists(board.File("SECLEVEL.$$$")));
    if (!GetParam().ReaderGone) {
        // The stop came once SECLEVEL.DAT was sorted.
        EXPECT_EQ(e.Status, 128 + SIGTERM) << e;
        EXPECT_EQ(e.Err, "lvlorder: stopped by signal 15 (Terminated): SECLEVEL.DAT is the finished result\n") << e;
        EXPECT_TRUE(SameBytes(dat, sorted));
        EXPECT_TRUE(SameBytes(board.Read("SECLEVEL.OLD"), board.Original));
    } else if (e.Status == 0) {
        EXPECT_TRUE(SameBytes(dat, sorted)) << "exit 0";
        EXPECT_TRUE(SameBytes(board.Read("SECLEVEL.OLD"), board.Original));
    } else {
        EXPECT_EQ(e.Status, GetParam().ReaderGone ? 128 + SIGPIPE : 128 + SIGTERM) << e;
        EXPECT_TRUE(dat == board.Original)
            << "exit " << e.Status << " says the run was stopped and the original put back, but SECLEVEL.DAT is "
            << (dat == sorted ? "sorted" : "neither")
            << (Exists(board.File("SECLEVEL.OLD")) ? " and SECLEVEL.OLD is there" : "");
    }
}

INSTANTIATE_TEST_SUITE_P(Stops, StopsAfterTheJobStands,
                         ::testing::Values(LateStop{"WhileTheDoneLineWaits", false},
                                           LateStop{"ReaderOfTheLineGone", true}),
                         [](const ::testing::TestParamInfo<LateStop>& info) { return std::string(info.param.Label); });

} // namespace
