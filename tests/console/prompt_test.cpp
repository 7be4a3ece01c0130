#include <gtest/gtest.h>

#include "console/prompt.h"
#include "console/screen.h"
#include "fakes/fake_console.h"
#include "fakes/program_run.h"

namespace {

class PromptTest : public ::testing::Test {
protected:
    void SetUp() override {
        FakeConsoleReset();
        ResetProgramState();
        CursorTo(10, 20);
    }
};

TEST_F(PromptTest, KeysOutsideTheSetLeaveNoTraceAndTheAnswerIsUpperCase) {
    FakeTypeKeys("x");
    FakeTypeCode(0); // a cursor key
    FakeTypeKeys("n");
    EXPECT_EQ(AskKey("YN"), "N");
    EXPECT_EQ(FakeRowText(10, 20, 21), "N ");
    EXPECT_FALSE(Fake.CursorVisible);
}

TEST_F(PromptTest, EscapeEndsThePromptUnechoed) {
    FakeTypeCode(EscapeKey);
    EXPECT_EQ(AskKey("AMQ"), std::string(1, '\x1B'));
    EXPECT_EQ(FakeCellAt(10, 20).Char, ' ');
}

TEST_F(PromptTest, AnEmptySetTakesTheKeyAsTyped) {
    FakeTypeKeys("y");
    EXPECT_EQ(AskKey(""), "y");
    EXPECT_EQ(FakeCellAt(10, 20).Char, 'y');
}

TEST_F(PromptTest, CtrlCIsNoAnswerButTheEndOfTheRun) {
    FakeTypeCode(CtrlCKey);
    FakeTypeKeys("Y");
    EXPECT_THROW(AskKey("YN"), RunStopped);
    EXPECT_EQ(FakeCellAt(10, 20).Char, ' ');
}

TEST_F(PromptTest, EndOfInputIsRunTimeError62) {
    try {
        AskKey("YN");
        FAIL();
    } catch (const RunTimeError& e) {
        EXPECT_EQ(platform::RunTimeNumberOf(e.Why), 62);
    }
}

TEST_F(PromptTest, PauseLastsItsTenthsByTheClock) {
    for (int seconds : {1, 2, 5}) {
        FakeConsoleReset();
        double start = Fake.Now;
        PauseSeconds(seconds);
        double elapsed = Fake.Now - start;
        EXPECT_NEAR(elapsed, seconds, 0.15) << seconds;
    }
}

TEST_F(PromptTest, PauseSpanningMidnightLastsAsLong) {
    Fake.Now = 86400.0 - 0.55;
    double start = Fake.Now;
    PauseSeconds(2);
    double elapsed = Fake.Now < start ? Fake.Now + 86400.0 - start : Fake.Now - start;
    EXPECT_NEAR(elapsed, 2.0, 0.15);
}

TEST_F(PromptTest, AKeyEndsThePauseWithinATenthAndIsDropped) {
    double start = Fake.Now;
    FakeTypeKeys("q", start + 2.0);
    FakeTypeKeys("n", start + 100.0);
    PauseSeconds(5);
    EXPECT_NEAR(Fake.Now - start, 2.0, 0.11);
    EXPECT_EQ(AskKey("QN"), "N");
}

TEST_F(PromptTest, AKeyTypedBeforeThePauseEndsItAfterOneTenth) {
    FakeTypeKeys("k");
    double start = Fake.Now;
    PauseSeconds(5);
    EXPECT_LE(Fake.Now - start, 0.11);
}

TEST_F(PromptTest, NoPauseLeavesTheKeyWaiting) {
    FakeTypeKeys("y");
    double start = Fake.Now;
    PauseSeconds(0);
    PauseSeconds(-3);
    EXPECT_EQ(Fake.Now, start);
    EXPECT_EQ(AskKey("YN"), "Y");
}

TEST_F(PromptTest, AStopSignalEndsThePause) {
    Fake.PendingStop = FakeStop(platform::StopKind::Terminate);
    Trap.Armed = true;
    try {
        PauseSeconds(5);
        FAIL();
    } catch (const RunStopped& stop) {
        EXPECT_EQ(stop.By.Kind, platform::StopKind::Terminate);
        EXPECT_EQ(platform::StopStatus(stop.By), 128 + 15);
    }
}

TEST_F(PromptTest, WarningsAndFailuresBeepInFallingTones) {
    ThreeToneWarning();
    TwoToneFailure();
    ASSERT_EQ(Fake.Tones.size(), 5u);
    const int want[] = {660, 550, 440, 660, 550};
    for (std::size_t i = 0; i < 5; ++i) {
        EXPECT_EQ(Fake.Tones[i].Frequency, want[i]);
        EXPECT_EQ(Fake.Tones[i].Ticks, 2);
    }
}

} // namespace
