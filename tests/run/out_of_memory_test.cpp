// Memory that runs out in the middle of a run: a failure like any other (run-
// time error 7), never an abort. The board is put back as it was and nothing
// the run made is left, on the screen and without one.

#include "run/run_fixture.h"

#include <new>

namespace {

struct Shortage {
    const char* Label;
    HostCall Call;
    const char* PathPart;
    int Nth;
    const char* Keys; // the answer at the menu
};

// Just before the call goes ahead, an allocation fails.
HostFault NoMemoryAt(const Shortage& s) {
    HostFault fault = FailCall(s.Call, s.PathPart, s.Nth);
    fault.Before = [] { throw std::bad_alloc(); };
    return fault;
}

const Shortage Shortages[] = {
    {"OpeningALevelFile", HostCall::Open, "SECLEVEL.", 1, "A"},
    {"CreatingTheNewFile", HostCall::Open, NewFile, 1, "A"},
    {"ReadingDuringTheLoad", HostCall::Read, "SECLEVEL.", 2, "A"},
    {"WritingTheSortedFile", HostCall::Write, NewFile, 1, "A"},
    {"SyncingTheNewFile", HostCall::Fsync, NewFile, 1, "A"},
    {"CopyingForQuit", HostCall::Copy, "", 1, "Q"},
};

class OutOfMemory : public BoardRun, public ::testing::WithParamInterface<Shortage> {};
class OutOfMemoryWithoutAScreen : public OutOfMemory {};

TEST_P(OutOfMemory, OnTheScreenIsAFailureScreenWithTheBoardAsItWas) {
    Levels({"Twit", "Sysop", "Guest"});
    HostFaults.push_back(NoMemoryAt(GetParam()));
    FakeTypeKeys(GetParam().Keys);
    {
        ChangeDir here(Board.Path);
        EXPECT_EQ(RunProgram(), 1);
    }
    ASSERT_TRUE(HostFaults[0].Fired) << "the shortage was never reached";
    EXPECT_TRUE(SameBytes(Board.Read("SECLEVEL.DAT"), Original));
    EXPECT_FALSE(Board.Exists("SECLEVEL.OLD"));
    EXPECT_FALSE(Board.Exists(NewFile));
    EXPECT_NE(Shown(21).find(" ++ TRACEBACK: 7"), std::string::npos) << Shown(21);
}

TEST_P(OutOfMemoryWithoutAScreen, IsOneLine) {
    Levels({"Twit", "Sysop", "Guest"});
    HostFaults.push_back(NoMemoryAt(GetParam()));
    FakeConsoleReset();
    {
        ChangeDir here(Board.Path);
        EXPECT_EQ(RunProgramWith({"--sort"}), 1);
    }
    ASSERT_TRUE(HostFaults[0].Fired) << "the shortage was never reached";
    EXPECT_EQ(Fake.PrintedErrors, "lvlorder: Cannot allocate memory\n");
    EXPECT_TRUE(SameBytes(Board.Read("SECLEVEL.DAT"), Original));
    EXPECT_FALSE(Board.Exists("SECLEVEL.OLD"));
    EXPECT_FALSE(Board.Exists(NewFile));
}

std::string Label(const ::testing::TestParamInfo<Shortage>& info) { return info.param.Label; }

INSTANTIATE_TEST_SUITE_P(AtEachStep, OutOfMemory, ::testing::ValuesIn(Shortages), Label);
// --sort is the job of [A]: the steps before the last.
INSTANTIATE_TEST_SUITE_P(AtEachStep, OutOfMemoryWithoutAScreen,
                         ::testing::ValuesIn(std::begin(Shortages), std::end(Shortages) - 1), Label);

} // namespace
