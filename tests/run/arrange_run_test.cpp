// Whole --arrange runs on the fake console: scripted keys (the keys without
// a character by their scan codes, Shift with them), resizes of the window,
// the end of input, Ctrl-C and a failure of the apply; the board's files
// afterwards, and what the screen showed.

#include "run/run_fixture.h"

#include <string>
#include <vector>

#include "platform/terminal/console_screen.h"

namespace {

namespace KeyScan = platform::KeyScan;

class ArrangeRun : public BoardRun {
protected:
    void SetUp() override {
        BoardRun::SetUp();
        Levels({"Sysop", "Guest", "Twit", "New User"});
    }
    // A run of --arrange (and more) on a screen of rows rows, with keys
    // queued by the caller after this call.
    void Screen(int rows = 25) { FakeConsoleReset(rows); }
    int Arrange(std::vector<std::string> more = {}) {
        std::vector<std::string> args{"--arrange"};
        args.insert(args.end(), more.begin(), more.end());
        ChangeDir here(Board.Path);
        return RunProgramWith(args);
    }
    // Every text the run wrote, joined: what the screen showed at some time.
    static std::string AllWritten() {
        std::string all;
        for (const std::string& text : Fake.Writes) all += text + "\n";
        return all;
    }
};

TEST_F(ArrangeRun, PlainArrowsMoveTheCursorAndShiftedOnesTheLevel) {
    Screen();
    FakeTypeScan(KeyScan::Down);
    FakeTypeScan(KeyScan::Down, true);
    FakeTypeScan(KeyScan::Down, true);
    FakeTypeScan(KeyScan::Up);
    FakeTypeScan(KeyScan::Up, true);
    FakeTypeKeys("\r");
    EXPECT_EQ(Arrange(), 0);
    // Guest down two places, then New User (above it now) up one.
    EXPECT_EQ(OrderOfRecords(), (std::vector<int>{0, 3, 2, 1}));
    EXPECT_EQ(Board.Read("SECLEVEL.OLD"), Original);
    EXPECT_NE(Fake.Printed.find("Put 4 levels in the order of the arrangement"), std::string::npos) << Fake.Printed;
    EXPECT_TRUE(Fake.Stopped) << "the console given back before the line";
}

TEST_F(ArrangeRun, KeysWithoutACharacterThatMeanNothingHereDoNothing) {
    Screen();
    FakeTypeScan(KeyScan::Left);
    FakeTypeScan(KeyScan::Right, true);
    FakeTypeScan(0);
    FakeTypeKeys("x\t\r");
    EXPECT_EQ(Arrange(), 0);
    EXPECT_EQ(Board.Read("SECLEVEL.DAT"), Original);
    EXPECT_NE(Fake.Printed.find("nothing to do"), std::string::npos) << Fake.Printed;
}

// The list takes the rows of a window made taller, and gives them back.
TEST_F(ArrangeRun, TheListTakesTheRowsOfTheWindow) {
    Levels(std::vector<std::string>(40, "Same"));
    Screen(24);
    FakeTypeKeys("J");
    FakeResize(40);
    FakeTypeKeys("G");
    FakeResize(24);
    FakeTypeKeys("\r");
    EXPECT_EQ(Arrange({"--replace-old"}), 0);
    const std::string written = AllWritten();
    const std::size_t tall = written.find("levels 1-30 of 40");
    ASSERT_NE(tall, std::string::npos) << written;
    EXPECT_NE(written.find("levels 11-40 of 40", tall), std::string::npos);
    EXPECT_NE(written.find("levels 26-40 of 40", tall), std::string::npos);
    std::vector<int> order{1, 0};
    for (int n = 2; n < 40; ++n) order.push_back(n);
    EXPECT_EQ(OrderOfRecords(), order);
}

TEST_F(ArrangeRun, OnATallScreenTheKeysStandAboveTheFramesLastRow) {
    Screen(50);
    FakeTypeCode(3); // Ctrl-C: the screen as it stood stays
    EXPECT_EQ(Arrange(), 0);
    // The exit's line end has scrolled the screen up by one row since.
    EXPECT_NE(FakeRowText(47).find("j/k cursor  J/K move"), std::string::npos) << FakeRowText(47);
    EXPECT_NE(FakeRowText(49).find("\xC8"), std::string::npos);
    EXPECT_NE(FakeRowText(6).find("levels 1-4 of 4"), std::string::npos);
}

TEST_F(ArrangeRun, CtrlCLeavesEverythingAsItWas) {
    Screen();
    FakeTypeKeys("JJ\x03");
    EXPECT_EQ(Arrange(), 0);
    EXPECT_EQ(Board.Read("SECLEVEL.DAT"), Original);
    EXPECT_EQ(Entries(Board.Path), (std::vector<std::string>{"MAKEWILD.DAT", "SECLEVEL.DAT"}));
}

TEST_F(ArrangeRun, TheEndOfInputIsAFailureThatChangesNothing) {
    Screen();
    FakeTypeKeys("J");
    EXPECT_EQ(Arrange(), 1);
    EXPECT_EQ(Board.Read("SECLEVEL.DAT"), Original);
    EXPECT_EQ(Entries(Board.Path), (std::vector<std::string>{"MAKEWILD.DAT", "SECLEVEL.DAT"}));
}

// A failure while the new file is written: the screen is gone by then, so
// it is one line, and the board keeps its original.
TEST_F(ArrangeRun, AFailureOfTheApplyIsOneLineAndTheOriginalStays) {
    Screen();
    FakeTypeKeys("J\r");
    HostFaults.push_back(FailCall(HostCall::Write, NewFile, 1, ENOSPC));
    EXPECT_EQ(Arrange(), 1);
    EXPECT_EQ(Board.Read("SECLEVEL.DAT"), Original);
    EXPECT_EQ(Entries(Board.Path), (std::vector<std::string>{"MAKEWILD.DAT", "SECLEVEL.DAT"}));
    EXPECT_NE(Fake.PrintedErrors.find("lvlorder: "), std::string::npos);
}

// A board that cannot be used is said in one line before any screen is drawn.
TEST_F(ArrangeRun, ABoardRefusedBeforeTheScreenIsOneLine) {
    Board.Write("SECLEVEL.DAT", Original + "x");
    Screen();
    FakeTypeKeys("q");
    EXPECT_EQ(Arrange(), 1);
    EXPECT_FALSE(Fake.Started) << "no screen taken";
    EXPECT_NE(Fake.PrintedErrors.find("not a whole number of 411-byte records"), std::string::npos)
        << Fake.PrintedErrors;
}

} // namespace
