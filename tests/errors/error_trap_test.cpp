#include <gtest/gtest.h>

#include "console/screen.h"
#include "errors/error_trap.h"
#include "fakes/fake_console.h"
#include "fakes/program_run.h"

namespace {

std::string Centred(const std::string& text) {
    std::string row(78, ' ');
    row.replace(static_cast<std::size_t>(40 - static_cast<int>(text.size()) / 2 - 2), text.size(), text);
    return row.substr(0, 77); // columns 2-78
}

class ErrorTrapTest : public ::testing::Test {
protected:
    void SetUp() override {
        FakeConsoleReset();
        ResetProgramState();
        DrawFrame();
        MessageOnRow(12, "what the screen showed");
    }
    // Enters the trap the way the failure arrives (with its own words, where
    // it has any), and returns the exit status: a direct entry, or a failure
    // whose run-time number the trap works out.
    static int Direct(const std::string& errorText = "") {
        return RunStep([&] { Refuse(errorText); });
    }
    static int Failed(const platform::Failure& why, const std::string& errorText = "") {
        return RunStep([&] { ::Fail(why, errorText); });
    }
    // The trap's screen for a number no failure of the host gives.
    static void ShowNumber(int number) {
        RunStep([&] {
            Errors.ErrorNumber = static_cast<std::int16_t>(number);
            ErrorTrap();
        });
    }
    static platform::Failure Kind(platform::ErrorKind kind, const std::string& words = "") {
        return platform::OwnFailure(kind, words);
    }
    // A row of the failure screen as it was shown: the exit's closing line end
    // has scrolled the screen up by one row since.
    static std::string Row(int row) { return FakeRowText(row - 1, 2, 78); }
};

TEST_F(ErrorTrapTest, DirectEntryWithoutTextAsksToNoteTheErrorAndWaitsFiveSeconds) {
    double start = Fake.Now;
    EXPECT_EQ(Direct(), 1);
    EXPECT_EQ(Row(20), std::string(77, ' '));
    EXPECT_EQ(Row(21), std::string(77, ' '));
    EXPECT_EQ(Row(22), Centred(">>PLEASE WRITE DOWN THE ERROR INFORMATION<<"));
    EXPECT_EQ(Row(23), Centred(" Program will terminate in 5 seconds - or strike any key "));
    EXPECT_NE(Row(12).find("what the screen showed"), std::string::npos);
    ASSERT_GE(Fake.Tones.size(), 2u);
    EXPECT_EQ(Fake.Tones[0].Frequency, 660);
    EXPECT_EQ(Fake.Tones[1].Frequency, 550);
    EXPECT_NEAR(Fake.Now - start, 5.0, 0.2);
}

TEST_F(ErrorTrapTest, ConfigurationTextStandsOnRowTwentyWithoutTraceback) {
    Direct("Unable to determine maximum conference number.");
    EXPECT_EQ(Row(20), Centred("Unable to determine maximum conference number."));
    EXPECT_EQ(Row(21), std::string(77, ' '));
    EXPECT_EQ(Row(22), Centred(">>PLEASE WRITE DOWN THE ERROR INFORMATION<<"));
}

TEST_F(ErrorTrapTest, ARunTimeErrorShowsItsTraceback) {
    Failed(Kind(platform::ErrorKind::InputPastEnd));
    EXPECT_EQ(Row(20), std::string(77, ' '));
    EXPECT_EQ(Row(21), Centred(" ++ TRACEBACK: 62"));
}

TEST_F(ErrorTrapTest, ARunTimeErrorWithATextShowsBoth) {
    Failed(Kind(platform::ErrorKind::NotFound), "Unable to locate MAKEWILD.DAT in the DOS path.");
    EXPECT_EQ(Row(20), Centred("Unable to locate MAKEWILD.DAT in the DOS path."));
    EXPECT_EQ(Row(21), Centred(" ++ TRACEBACK: 53"));
}

TEST_F(ErrorTrapTest, DiskErrorsShowTheirTextAndWaitFifteenSecondsInNormalColours) {
    double start = Fake.Now;
    ShowNumber(71);
    EXPECT_EQ(Row(21), std::string(77, ' '));
    EXPECT_EQ(Row(22), Centred("FLOPPY DISK DOOR IS OPEN - CLOSE IT, THEN START OVER"));
    EXPECT_EQ(Row(23), Centred("Program will terminate in 15 seconds - or strike any key"));
    EXPECT_EQ(FakeCellAt(22, 20).Fore, 7);
    EXPECT_EQ(FakeCellAt(22, 20).Back, 0);
    EXPECT_EQ(FakeCellAt(21, 20).Back, 1); // the colours in force
    EXPECT_NEAR(Fake.Now - start, 15.0, 0.3);
}

TEST_F(ErrorTrapTest, OtherNumbersAboveSeventyTwoSayWhatFailedAndEndAtOnce) {
    double start = Fake.Now;
    Failed(Kind(platform::ErrorKind::Other, "Input/output error (reading /x)"));
    EXPECT_EQ(Row(22), Centred("Error 75: Input/output error (reading /x)"));
    EXPECT_EQ(Row(23), std::string(77, ' '));
    EXPECT_LT(Fake.Now - start, 0.05);
}

TEST_F(ErrorTrapTest, AKeyCutsTheWaitShort) {
    FakeTypeKeys(" ", Fake.Now + 1.0);
    double start = Fake.Now;
    Failed(Kind(platform::ErrorKind::InputOutput));
    EXPECT_NEAR(Fake.Now - start, 1.0, 0.15);
}

TEST_F(ErrorTrapTest, ALongTextIsCutToTheLine) {
    std::string text(90, 'e');
    Direct(text);
    EXPECT_EQ(Row(20), Centred(std::string(76, 'e')));
}

TEST_F(ErrorTrapTest, AFailureInsideTheTrapEndsTheRunWithoutLooping) {
    // A cursor row the screen does not have makes the failure screen itself fail.
    FakeConsoleReset(18);
    DrawFrame();
    EXPECT_EQ(Failed(Kind(platform::ErrorKind::InputPastEnd)), 1);
    EXPECT_TRUE(Fake.Stopped);
}

TEST_F(ErrorTrapTest, AStopSignalDuringTheWaitEndsWithItsStatus) {
    Fake.PendingStop = {};
    Errors.ErrorText = "";
    int status = RunStep([] {
        Fake.PendingStop = FakeStop(platform::StopKind::HangUp); // arrives while the screen is built
        ::Fail(platform::FailureOf(platform::ErrorKind::NotFound));
    });
    EXPECT_EQ(status, 129);
}

} // namespace
