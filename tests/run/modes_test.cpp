// The modes without a screen on the fake platform, where a host call can be
// made to fail: a failure anywhere in --sort, --apply or --undo ends the run
// with one line on standard error and the board's levels as they were.

#include "run/run_fixture.h"

#include "console/screen.h"
#include "platform/result_codes.h"
#include "platform/run_failure.h"

#include <sys/stat.h>

#include <cerrno>
#include <cstring>

#include <algorithm>
#include <map>
#include <utility>

namespace {

// The one line of a failure: "lvlorder: " and what failed.
::testing::AssertionResult OneFailureLine() {
    const std::string& err = Fake.PrintedErrors;
    if (err.rfind("lvlorder: ", 0) == 0 && err.size() > 11 && err.back() == '\n' &&
        std::count(err.begin(), err.end(), '\n') == 1)
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "standard error: [" << err << "]";
}

// The runs without a screen, on the board of BoardRun (Mode, Records).
class Modes : public BoardRun {};

const std::string List = ListFor({"Sysop", "Guest", "Twit"});

struct ModeFault {
    const char* Label;
    std::vector<std::string> Args;
    HostCall Call;
    const char* PathPart; // in the board's directory; "" any
    int Nth;
    int Errno;
    bool ShortWrite = false;
};

void PrintTo(const ModeFault& c, std::ostream* os) { *os << c.Label; }

class ModeFailure : public Modes, public ::testing::WithParamInterface<ModeFault> {};

// Three records: the load reads the three names (reads 1 to 3); the rewrite
// reads the three records again (reads 4 to 6) and writes them in one write.
// The new file is synced (the first Fsync), takes SECLEVEL.DAT's name, and
// the directory is synced (the second).
TEST_P(ModeFailure, TheBoardKeepsItsLevelsAndOneLineSaysWhatFailed) {
    const ModeFault& c = GetParam();
    Levels({"Twit", "Sysop", "Guest"});
    Board.Write("my.lst", List);
    HostFault fault = FailCall(c.Call, std::string(c.PathPart), c.Nth, c.Errno);
    fault.ShortWrite = c.ShortWrite;
    HostFaults.push_back(fault);
    std::vector<std::string> args = c.Args;
    for (std::string& a : args)
        if (a == "LIST") a = Board.File("my.lst");

    EXPECT_EQ(Mode(args), 1);
    ASSERT_TRUE(HostFaults[0].Fired) << "the fault was never reached";
    EXPECT_EQ(Fake.Printed, "") << "no done line";
    EXPECT_TRUE(OneFailureLine());
    // The line says what failed, in the host's words for the failure injected.
    const std::string words = c.ShortWrite ? "No space left on device" : std::strerror(c.Errno);
    EXPECT_NE(Fake.PrintedErrors.find(words), std::string::npos) << Fake.PrintedErrors;
    EXPECT_NE(Fake.PrintedErrors.find(c.PathPart), std::string::npos) << Fake.PrintedErrors;
    EXPECT_TRUE(SameBytes(Board.Read("SECLEVEL.DAT"), Original));
    EXPECT_EQ(Entries(Board.Path), (std::vector<std::string>{"MAKEWILD.DAT", "SECLEVEL.DAT", "my.lst"}));
    EXPECT_EQ(Board.Read("my.lst"), List);
    EXPECT_FALSE(Fake.Started) << "no screen";
}

INSTANTIATE_TEST_SUITE_P(
    EachStep, ModeFailure,
    ::testing::Values(ModeFault{"SortLockingTheBoard", {"--sort"}, HostCall::Lock, "", 1, ENOLCK},
                      ModeFault{"SortReadingDuringTheLoad", {"--sort"}, HostCall::Read, "SECLEVEL.DAT", 2, EIO},
                      ModeFault{"SortKeepingTheOriginal", {"--sort"}, HostCall::Link, "SECLEVEL.OL$", 1, EIO},
                      ModeFault{"SortCreatingTheNewFile", {"--sort"}, HostCall::Open, NewFile, 1, ENOSPC},
                      ModeFault{"SortGivingTheNewFileItsMode", {"--sort"}, HostCall::Fchmod, NewFile, 1, EIO},
                      ModeFault{"SortReadingDuringTheRewrite", {"--sort"}, HostCall::Read, "SECLEVEL.DAT", 8, EIO},
                      ModeFault{"SortWritingARecord", {"--sort"}, HostCall::Write, NewFile, 1, ENOSPC},
                      ModeFault{"SortWritingHalfARecord", {"--sort"}, HostCall::Write, NewFile, 1, 0, true},
                      ModeFault{"SortSyncingTheNewFile", {"--sort"}, HostCall::Fsync, NewFile, 1, EIO},
                      ModeFault{"SortPuttingTheNewFileInPlace", {"--sort"}, IntoPlaceCall, NewFile, 1, EIO},
                      ModeFault{"SortSyncingTheDirectoryAfterwards", {"--sort"}, HostCall::Fsync, "", 5, EIO},
                      ModeFault{"ApplyOpeningTheList", {"--apply", "LIST"}, HostCall::Open, "my.lst", 1, EACCES},
                      ModeFault{"ApplyReadingTheList", {"--apply", "LIST"}, HostCall::Read, "my.lst", 1, EIO},
                      ModeFault{"ApplyWritingARecord", {"--apply", "LIST"}, HostCall::Write, NewFile, 1, ENOSPC},
                      ModeFault{"ApplyPuttingTheNewFileInPlace", {"--apply", "LIST"}, IntoPlaceCall, NewFile, 1, EIO},
                      ModeFault{
                          "ApplySyncingTheDirectoryAfterwards", {"--apply", "LIST"}, HostCall::Fsync, "", 5, EIO}),
    [](const ::testing::TestParamInfo<ModeFault>& info) { return std::string(info.param.Label); });

// A file system without hard links: SECLEVEL.OLD is a whole copy.
TEST_F(Modes, SortKeepsACopyWhereTheFileSystemHasNoHardLinks) {
    Levels({"Twit", "Sysop", "Guest"});
    HostFaults.push_back(FailCall(HostCall::Link, "SECLEVEL.OL$", 1, EPERM));
    EXPECT_EQ(Mode({"--sort"}), 0);
    ASSERT_TRUE(HostFaults[0].Fired);
    EXPECT_EQ(Fake.PrintedErrors, "");
    EXPECT_NE(Fake.Printed.find(Board.File("SECLEVEL.DAT")), std::string::npos) << Fake.Printed;
    EXPECT_TRUE(SameBytes(Board.Read("SECLEVEL.DAT"), Records({2, 1, 0})));
    EXPECT_TRUE(SameBytes(Board.Read("SECLEVEL.OLD"), Original));
    EXPECT_EQ(Entries(Board.Path), (std::vector<std::string>{"MAKEWILD.DAT", "SECLEVEL.DAT", "SECLEVEL.OLD"}));
}

// A stop that is there before the run starts: nothing is done.
TEST_F(Modes, AStopBeforeTheFirstStepChangesNothing) {
    for (std::vector<std::string> args : {std::vector<std::string>{"--sort"}, {"--apply", "my.lst"}, {"--undo"}}) {
        SCOPED_TRACE(args[0]);
        Levels({"Twit", "Sysop", "Guest"});
        Board.Write("my.lst", List);
        if (args[0] == "--undo") Board.Write("SECLEVEL.OLD", Records({1, 0, 2}));
        const std::vector<std::string> before = Entries(Board.Path);
        FakeConsoleReset();
        Fake.PendingStop = FakeStop(platform::StopKind::Terminate);
        ChangeDir here(Board.Path);
        EXPECT_EQ(RunProgramWith(args), 128 + 15);
        EXPECT_EQ(Fake.Printed, "");
        EXPECT_TRUE(SameBytes(Board.Read("SECLEVEL.DAT"), Original));
        EXPECT_EQ(Entries(Board.Path), before);
    }
}

// Each kind of stop from outside ends the run with the status the host gives
// it and one line that names it, after the run's own output; the reader of
// standard output gone (as in "lvlorder --show | head") is told by the
// status alone.
TEST_F(Modes, AStopFromOutsideIsToldByItsStatusAndOneLineButAGoneReaderBySilence) {
    using platform::StopKind;
    for (StopKind kind : {StopKind::Interrupt, StopKind::Quit, StopKind::Terminate, StopKind::HangUp,
                          StopKind::ReaderGone, StopKind::Other}) {
        const platform::Stop stop = FakeStop(kind);
        SCOPED_TRACE(stop.HostCode);
        Levels({"Twit", "Sysop", "Guest"});
        FakeConsoleReset();
        Fake.PendingStop = stop;
        ChangeDir here(Board.Path);
        EXPECT_EQ(RunProgramWith({"--sort"}), 128 + stop.HostCode);
        EXPECT_EQ(Fake.PrintedErrors, kind == StopKind::ReaderGone
                                          ? ""
                                          : "lvlorder: stopped by signal " + std::to_string(stop.HostCode) +
                                                ": SECLEVEL.DAT is the original\n");
        EXPECT_TRUE(SameBytes(Board.Read("SECLEVEL.DAT"), Original));
    }
}

// --- --undo ---------------------------------------------------------------------

class Undo : public Modes {
protected:
    void SetUp() override {
        Modes::SetUp();
        Levels({"Twit", "Sysop", "Guest"});
        Other = Records({2, 1, 0});
        Board.Write("SECLEVEL.OLD", Other);
        HostCallsReset();
    }
    std::string Other;
};

// The file system cannot trade two names in one step.
HostFault NoExchange() { return FailCall(HostCall::Exchange, "", 1, EINVAL); }

// Where the file system cannot trade two names in one step, the trade is
// made with a copy under SECLEVEL.$$$.
TEST_F(Undo, TradesByWayOfACopyWhereNamesCannotBeExchanged) {
    HostFaults.push_back(NoExchange());
    EXPECT_EQ(Mode({"--undo"}), 0);
    ASSERT_TRUE(HostFaults[0].Fired);
    EXPECT_EQ(Fake.PrintedErrors, "");
    EXPECT_TRUE(SameBytes(Board.Read("SECLEVEL.DAT"), Other));
    EXPECT_TRUE(SameBytes(Board.Read("SECLEVEL.OLD"), Original));
    EXPECT_EQ(Entries(Board.Path), (std::vector<std::string>{"MAKEWILD.DAT", "SECLEVEL.DAT", "SECLEVEL.OLD"}));
}

struct UndoFault {
    const char* Label;
    std::vector<HostFault> Faults;
};

void PrintTo(const UndoFault& c, std::ostream* os) { *os << c.Label; }

class UndoFailure : public Undo, public ::testing::WithParamInterface<UndoFault> {};

// A failed --undo: exit 1, one line, and the board holds both sets of levels
// under their two names, traded or not; nothing is left only in SECLEVEL.$$$
// (which the next run deletes as a leftover).
TEST_P(UndoFailure, LeavesBothSetsOfLevelsUnderTheirNames) {
    HostFaults = GetParam().Faults;
    EXPECT_EQ(Mode({"--undo"}), 1);
    for (const HostFault& f : HostFaults) EXPECT_TRUE(f.Fired) << HostCallName(f.Call) << " never reached";
    EXPECT_EQ(Fake.Printed, "");
    EXPECT_TRUE(OneFailureLine());
    const std::string dat = Board.Read("SECLEVEL.DAT"), old = Board.Read("SECLEVEL.OLD");
    const bool asBefore = dat == Original && old == Other, traded = dat == Other && old == Original;
    EXPECT_TRUE(asBefore || traded) << "SECLEVEL.DAT is "
                                    << (dat == Original ? "the original"
                                        : dat == Other  ? "the other"
                                                        : "neither")
                                    << ", SECLEVEL.OLD is "
                                    << (!Board.Exists("SECLEVEL.OLD") ? "missing"
                                        : old == Original             ? "the original"
                                        : old == Other                ? "the other"
                                                                      : "neither")
                                    << (Board.Exists(NewFile)
                                            ? "; SECLEVEL.$$$ holds " + std::string(Board.Read(NewFile) == Original
                                                                                        ? "the original"
                                                                                        : "something")
                                            : "");
    EXPECT_FALSE(Board.Exists(NewFile));
}

// Renames alone cannot trade two names without a moment in which one set of
// levels has only the third name: when the last rename fails there, that set
// is kept under SECLEVEL.$$$, the failure says so, and later runs refuse to
// throw it away.
TEST_F(Undo, ACopyThatCannotTakeItsNameIsKeptAndNamed) {
    HostFaults = {NoExchange(), FailCall(HostCall::RenameReplace, "SECLEVEL.$$$ ->", 1, EIO)};
    EXPECT_EQ(Mode({"--undo"}), 1);
    EXPECT_TRUE(SameBytes(Board.Read("SECLEVEL.DAT"), Other));
    EXPECT_TRUE(SameBytes(Board.Read(NewFile), Original));
    EXPECT_NE(Fake.PrintedErrors.find("is kept in " + Board.File(NewFile)), std::string::npos) << Fake.PrintedErrors;
    for (std::vector<std::string> args : {std::vector<std::string>{"--undo"}, {"--sort", "--replace-old"}}) {
        SCOPED_TRACE(args[0]);
        HostCallsReset();
        EXPECT_EQ(Mode(args), 1);
        EXPECT_NE(Fake.PrintedErrors.find("SECLEVEL.$$$ is left from a stopped run and may hold levels"),
                  std::string::npos)
            << Fake.PrintedErrors;
        EXPECT_TRUE(SameBytes(Board.Read(NewFile), Original));
        EXPECT_TRUE(SameBytes(Board.Read("SECLEVEL.DAT"), Other));
    }
}

INSTANTIATE_TEST_SUITE_P(
    EachStep, UndoFailure,
    ::testing::Values(UndoFault{"Exchanging", {FailCall(HostCall::Exchange, "", 1, EIO)}},
                      UndoFault{"CopyCreating", {NoExchange(), FailCall(HostCall::Open, NewFile, 1, ENOSPC)}},
                      UndoFault{"CopyWriting", {NoExchange(), FailCall(HostCall::Write, NewFile, 1, ENOSPC)}},
                      UndoFault{"CopySyncing", {NoExchange(), FailCall(HostCall::Fsync, NewFile, 1, EIO)}},
                      UndoFault{"OldToLevelFile",
                                {NoExchange(), FailCall(HostCall::RenameReplace, "SECLEVEL.OLD ->", 1, EIO)}}),
    [](const ::testing::TestParamInfo<UndoFault>& info) { return std::string(info.param.Label); });

} // namespace

namespace {

// SECLEVEL.DAT grown or cut by another program between the check and the
// load: --sort, --apply and --show say so in one line and exit 1, and the
// board is as that program left it.
TEST_F(Modes, ASizeChangedSinceTheCheckIsSaidAndNothingIsDone) {
    for (std::vector<std::string> args : {std::vector<std::string>{"--sort"}, {"--apply", "my.lst"}, {"--show"}}) {
        for (off_t length : {off_t(2 * RecordSize), off_t(4 * RecordSize)}) {
            SCOPED_TRACE(args[0] + " to " + std::to_string(length));
            Levels({"Twit", "Sysop", "Guest"});
            Board.Write("my.lst", List);
            HostCallsReset();
            HostFault change = FailCall(HostCall::Seek, "SECLEVEL.DAT", 1);
            change.Before = [dat = Board.File("SECLEVEL.DAT"), length] { ASSERT_EQ(truncate(dat.c_str(), length), 0); };
            HostFaults = {change};
            EXPECT_EQ(Mode(args), 1);
            EXPECT_TRUE(HostFaults[0].Fired);
            EXPECT_EQ(Fake.PrintedErrors,
                      "lvlorder: SECLEVEL.DAT was changed by another program during this run -- nothing done.\n");
            EXPECT_EQ(Board.Read("SECLEVEL.DAT").size(), static_cast<std::size_t>(length));
            EXPECT_EQ(Entries(Board.Path), (std::vector<std::string>{"MAKEWILD.DAT", "SECLEVEL.DAT", "my.lst"}));
        }
    }
}

// A run killed once its new file stood, before the original took
// SECLEVEL.OLD's name: the next run finishes that move, as the job note
// says, then does its job.
TEST_F(Modes, ARunAfterAKillFinishesTheBackup) {
    Levels({"Twit", "Sysop", "Guest"});
    const std::string sorted = Records({2, 1, 0});
    const std::string listed = Records({1, 2, 0}); // the killed run followed a list
    auto killedAfterItsJobStood = [&] {
        Levels({"Twit", "Sysop", "Guest"});
        Board.Write("SECLEVEL.OLD", "the previous backup");
        Board.Write("my.lst", List);
        HostCallsReset();
        HostFaults = {KillAt(HostCall::RenameReplace, "SECLEVEL.OL$")};
        EXPECT_THROW(Mode({"--apply", "my.lst", "--replace-old"}), Killed);
        HostCallsReset();
        ASSERT_TRUE(SameBytes(Board.Read("SECLEVEL.DAT"), listed));
        ASSERT_TRUE(SameBytes(Board.Read("SECLEVEL.OL$"), Original)) << "the killed run's original";
        ASSERT_TRUE(Board.Exists("SECLEVEL.JOB"));
        std::remove(Board.File("my.lst").c_str());
    };
    killedAfterItsJobStood();
    EXPECT_EQ(Mode({"--sort", "--replace-old"}), 0) << Fake.PrintedErrors;
    EXPECT_TRUE(SameBytes(Board.Read("SECLEVEL.DAT"), sorted));
    EXPECT_TRUE(SameBytes(Board.Read("SECLEVEL.OLD"), listed)) << "this run's original";
    EXPECT_EQ(Entries(Board.Path), (std::vector<std::string>{"MAKEWILD.DAT", "SECLEVEL.DAT", "SECLEVEL.OLD"}));
    // Without --replace-old the move is finished all the same, and the run refused.
    killedAfterItsJobStood();
    EXPECT_EQ(Mode({"--sort"}), 1);
    EXPECT_TRUE(SameBytes(Board.Read("SECLEVEL.OLD"), Original));
    EXPECT_EQ(Entries(Board.Path), (std::vector<std::string>{"MAKEWILD.DAT", "SECLEVEL.DAT", "SECLEVEL.OLD"}));
}

} // namespace

// A whole run lists each directory it looks in once, however many names it
// looks up there and however many other files the board's directory holds.
TEST_F(Modes, EachDirectoryIsListedOnceARun) {
    for (int n = 0; n < 200; ++n) Board.Write("other" + std::to_string(n) + ".txt", "");
    struct Case {
        const char* What;
        std::vector<std::string> Args;
        const char* Keys; // nullptr: a mode without a screen
        bool FreshBoard;  // false: on what the case before left
    } cases[] = {
        {"--sort", {"--sort"}, nullptr, true},
        {"the screen run, A", {}, "A          ", true},
        {"--undo", {"--undo"}, nullptr, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.What);
        if (c.FreshBoard) Levels({"Twit", "Sysop", "Guest"});
        HostCallsReset();
        EXPECT_EQ(c.Keys ? Run(c.Keys) : Mode(c.Args), 0);
        // A relative path is taken from the board's directory, where the runs stand.
        const auto listings = [&] {
            ChangeDir here(Board.Path);
            return ListingsByDirectory();
        }();
        struct stat st;
        ASSERT_EQ(::stat(Board.Path.c_str(), &st), 0);
        EXPECT_EQ(listings.count({st.st_dev, st.st_ino}), 1u) << "the board's directory is listed";
        for (const auto& [directory, times] : listings) EXPECT_EQ(times, 1) << "inode " << directory.second;
    }
}

// A failure's words travel with it: the line of a run without a screen names
// the failure that ended the run, never one that came before it and was let
// pass (a failure without words of its own says its number alone).
TEST_F(Modes, AFailureLineNeverShowsAnEarlierFailuresWords) {
    struct Case {
        const char* Label;
        void (*Later)(const TempDir& board); // the failure that ends the run
        const char* Shown;                   // what the line says of it
    } cases[] = {
        {"a table's result word, without words", [](const TempDir&) { CheckResult(TableCode::NoRoom); },
         "lvlorder: error 0\n"},
        {"a host failure, in its own words",
         [](const TempDir& board) { Check(platform::DeleteFile(board.Dos("GONE.DAT"))); }, "GONE.DAT: No such file"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Label);
        ResetProgramState();
        FakeConsoleReset();
        Console.Silent = true;
        const int status = RunStep([&] {
            int channel = 0;
            const platform::Failure earlier = platform::OpenTextFile(Board.Dos("EARLIER.LST"), channel);
            ASSERT_TRUE(earlier) << "the earlier failure happens, and the run goes on";
            c.Later(Board);
        });
        EXPECT_EQ(status, 1);
        EXPECT_NE(Fake.PrintedErrors.find(c.Shown), std::string::npos) << Fake.PrintedErrors;
        EXPECT_EQ(Fake.PrintedErrors.find("EARLIER.LST"), std::string::npos) << Fake.PrintedErrors;
    }
}
