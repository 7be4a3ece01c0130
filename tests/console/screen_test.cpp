#include <gtest/gtest.h>

#include "console/screen.h"
#include "fakes/fake_console.h"
#include "fakes/program_run.h"

namespace {

const std::string Top = "\xC9" + std::string(77, '\xCD') + "\xBB";
const std::string Bottom = "\xC8" + std::string(77, '\xCD') + "\xBC";
const std::string Separator = "\xCC" + std::string(77, '\xCD') + "\xB9";

class ScreenTest : public ::testing::Test {
protected:
    void SetUp() override {
        FakeConsoleReset();
        ResetProgramState();
    }
};

class FrameTest : public ScreenTest, public ::testing::WithParamInterface<int> {};

TEST_P(FrameTest, FrameSpansTheWholeScreenWithTitlesAndSeparator) {
    const int rows = GetParam();
    FakeConsoleReset(rows);
    Console.TitleLine1 = " First title ";
    Console.TitleLine2 = " Second ";
    Console.TitleLine3 = " Third";
    DrawFrame();

    EXPECT_EQ(Console.ScreenRows, rows);
    EXPECT_EQ(FakeRowText(1, 1, 79), Top);
    EXPECT_EQ(FakeRowText(rows, 1, 79), Bottom);
    EXPECT_EQ(FakeRowText(5, 1, 79), Separator);
    for (int row = 2; row < rows; ++row) {
        if (row == 5) continue;
        EXPECT_EQ(FakeCellAt(row, 1).Char, 186) << "row " << row;
        EXPECT_EQ(FakeCellAt(row, 79).Char, 186) << "row " << row;
    }
    for (int row = 1; row <= rows; ++row) EXPECT_EQ(FakeCellAt(row, 80).Char, ' ') << "column 80, row " << row;
    // " First title " is 13 long: column 40 - 6 = 34.
    EXPECT_EQ(FakeRowText(2, 34, 46), " First title ");
    EXPECT_EQ(FakeRowText(3, 36, 43), " Second ");
    EXPECT_EQ(FakeRowText(4, 37, 42), " Third");
    EXPECT_EQ(Console.SeparatorRow, 5);
    // Normal colours on a colour display: light cyan on blue.
    EXPECT_EQ(FakeCellAt(2, 34).Fore, 11);
    EXPECT_EQ(FakeCellAt(2, 34).Back, 1);
    EXPECT_EQ(FakeCellAt(10, 40).Back, 1);
}

INSTANTIATE_TEST_SUITE_P(Rows, FrameTest, ::testing::Values(25, 43, 50));

TEST_F(ScreenTest, OnlyTheThirdTitlePutsTheSeparatorOnRowFive) {
    Console.TitleLine3 = "X";
    DrawFrame();
    EXPECT_EQ(FakeRowText(2, 2, 78), std::string(77, ' '));
    EXPECT_EQ(FakeRowText(3, 2, 78), std::string(77, ' '));
    EXPECT_EQ(FakeCellAt(4, 40).Char, 'X');
    EXPECT_EQ(FakeRowText(5, 1, 79), Separator);
}

TEST_F(ScreenTest, NoTitleNoSeparator) {
    DrawFrame();
    EXPECT_EQ(Console.SeparatorRow, 0);
    for (int row = 2; row <= 5; ++row) EXPECT_EQ(FakeCellAt(row, 1).Char, 186);
}

struct ColorCase {
    bool Color;
    int Fore, Back;
    int WantFore, WantBack;
};

void PrintTo(const ColorCase& c, std::ostream* os) {
    *os << (c.Color ? "colour " : "mono ") << c.Fore << " on " << c.Back;
}

class ColorMappingTest : public ScreenTest, public ::testing::WithParamInterface<ColorCase> {};

TEST_P(ColorMappingTest, AskedColoursBecomeWhatTheDisplayShowsWell) {
    const ColorCase& c = GetParam();
    Fake.Color = c.Color;
    ScreenColors(c.Fore, c.Back);
    EXPECT_EQ(Console.ForeColor, c.WantFore);
    EXPECT_EQ(Console.BackColor, c.WantBack);
    EXPECT_EQ(Fake.Fore, c.WantFore);
    EXPECT_EQ(Fake.Back, c.WantBack);
}

INSTANTIATE_TEST_SUITE_P(Table, ColorMappingTest,
                         ::testing::Values(ColorCase{false, 7, 0, 7, 0}, ColorCase{false, 15, 0, 15, 0},
                                           ColorCase{false, 31, 0, 31, 0}, ColorCase{false, 10, 0, 15, 0},
                                           ColorCase{false, 3, 0, 7, 0}, ColorCase{false, 7, 7, 0, 7},
                                           ColorCase{false, 20, 3, 31, 0}, ColorCase{true, 7, 0, 11, 1},
                                           ColorCase{true, 15, 0, 14, 1}, ColorCase{true, 31, 0, 30, 1},
                                           ColorCase{true, 4, 3, 4, 3}),
                         [](const ::testing::TestParamInfo<ColorCase>& info) {
                             const ColorCase& c = info.param;
                             return std::string(c.Color ? "Colour" : "Mono") + "_" + std::to_string(c.Fore) + "_on_" +
                                    std::to_string(c.Back);
                         });

TEST_F(ScreenTest, ScreenRowsFollowTheDisplay) {
    Fake.RowsKnown = false; // no row count in text mode 3: 25
    ScreenColors(7, 0);
    EXPECT_EQ(Console.ScreenRows, 25);
    FakeConsoleReset(43);
    ScreenColors(7, 0);
    EXPECT_EQ(Console.ScreenRows, 43);
}

TEST_F(ScreenTest, MessageLineCentresAndCuts) {
    struct Case {
        std::string Text;
        int Column;
    };
    const Case cases[] = {{std::string(76, 'a'), 2}, {std::string(75, 'b'), 3}, {"c", 40}, {"dd", 39}, {"eee", 39}};
    for (const Case& c : cases) {
        FakeConsoleReset();
        MessageOnRow(12, c.Text);
        EXPECT_EQ(FakeRowText(12, c.Column, c.Column + static_cast<int>(c.Text.size()) - 1), c.Text);
        EXPECT_EQ(FakeCellAt(12, c.Column - 1).Char, ' ') << c.Text;
        EXPECT_EQ(Fake.CursorColumn, c.Column + static_cast<int>(c.Text.size()));
    }

    FakeConsoleReset();
    std::string longText = std::string(70, 'x') + "0123456789";
    MessageOnRow(8, longText);
    EXPECT_EQ(FakeRowText(8, 2, 77), longText.substr(0, 76));
    EXPECT_EQ(FakeCellAt(8, 78).Char, ' ');

    FakeConsoleReset();
    MessageOnRow(9, "");
    EXPECT_EQ(Fake.CursorRow, 9);
    EXPECT_EQ(Fake.CursorColumn, 40);
}

TEST_F(ScreenTest, ClearRowsBlanksTheInsideOnly) {
    DrawFrame();
    MessageOnRow(7, std::string(76, 'z'));
    MessageOnRow(23, "last");
    ScreenColors(15, 0);
    ClearRows(7, 23);
    for (int row = 7; row <= 23; ++row) {
        EXPECT_EQ(FakeRowText(row, 2, 78), std::string(77, ' '));
        EXPECT_EQ(FakeCellAt(row, 1).Char, 186);
        EXPECT_EQ(FakeCellAt(row, 79).Char, 186);
        EXPECT_EQ(FakeCellAt(row, 40).Back, 1);
    }
    std::size_t writes = Fake.Writes.size();
    ClearRows(24, 23);
    EXPECT_EQ(Fake.Writes.size(), writes);
}

TEST_F(ScreenTest, CursorOutsideTheWindowIsIllegalFunctionCall) {
    TextWindow(1, 25);
    try {
        CursorTo(26);
        FAIL() << "no error";
    } catch (const RunTimeError& e) {
        EXPECT_EQ(platform::RunTimeNumberOf(e.Why), 5);
    }
}

// A question holding a path shows whole: the path gives way in its middle.
TEST(TextWithPath, ShortensTheMiddleOfAPathThatWouldNotFit) {
    const std::string question = " already exists, OK to delete? [Y/N]: ";
    const std::string longPath =
        "C:\\SRV\\BOARDS\\A_RATHER_LONG_DIRECTORY_NAME\\FOR_THE_BOARD\\WILDCAT_DATA\\SECLEVEL.OLD";
    struct Case {
        std::string Before, Path, After, Shown;
    } cases[] = {
        // Fits: byte for byte as it was.
        {"", "C:\\WC\\SECLEVEL.OLD", question, "C:\\WC\\SECLEVEL.OLD" + question},
        {"Unable to locate: ", "C:\\WC\\SECLEVEL.DAT", " -- nothing done.",
         "Unable to locate: C:\\WC\\SECLEVEL.DAT -- nothing done."},
        // Drive, first directory, "...", as many last directories as fit, the file.
        {"", longPath, question, "C:\\SRV\\...\\WILDCAT_DATA\\SECLEVEL.OLD" + question},
        {"Unable to locate: ", longPath.substr(0, longPath.size() - 3) + "DAT", " -- nothing done.",
         "Unable to locate: C:\\SRV\\...\\WILDCAT_DATA\\SECLEVEL.DAT -- nothing done."},
        // Too few parts to leave any out: left to the message line's cut.
        {"", "C:\\" + std::string(60, 'D') + "\\SECLEVEL.OLD", question,
         "C:\\" + std::string(60, 'D') + "\\SECLEVEL.OLD" + question},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Path);
        std::string shown = TextWithPath(c.Before, c.Path, c.After);
        EXPECT_EQ(shown, c.Shown);
        if (shown != c.Before + c.Path + c.After) {
            EXPECT_LE(shown.size(), 76u);
        }
    }
}

} // namespace
