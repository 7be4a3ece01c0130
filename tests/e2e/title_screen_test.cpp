// The program on a real terminal: the framed title screen, its colours,
// the terminal as the program leaves it, and a terminal too small for it.
//
// The runs take place in an empty directory with a PATH that holds no
// MAKEWILD.DAT, so the program stops at its configuration search with the
// failure screen; a key ends its pause.

#include "e2e/pty_screen.h"
#include "e2e/screen_texts.h"

#include <gtest/gtest.h>

#include <csignal>
#include <cstdlib>
#include <regex>
#include <string>

namespace {

using e2e::Millis;
using e2e::PtyOptions;
using e2e::PtyScreen;
using e2e::TempDir;

const std::string& NotFound = ScreenText::NoConfiguration;
using ScreenText::Title1;

// The program in dir, with a PATH of only dir (no MAKEWILD.DAT anywhere).
PtyOptions Program(const TempDir& dir, int rows = 25, int columns = 80) {
    PtyOptions o;
    o.Program = LVLORDER_BINARY;
    o.Cwd = dir.Path();
    o.SetEnv = {{"PATH", dir.Path()}};
    o.Rows = rows;
    o.Columns = columns;
    return o;
}

std::string Screen(const PtyScreen& s) { return s.ScreenText(); }

std::string Repeat(const std::string& cell, int n) {
    std::string s;
    for (int i = 0; i < n; ++i) s += cell;
    return s;
}

// Runs the program to its failure screen and ends it with a key.
void RunToFailureScreen(PtyScreen& s) {
    ASSERT_TRUE(s.Started());
    ASSERT_TRUE(s.WaitForText(20, NotFound, Millis(10000))) << Screen(s);
    ASSERT_TRUE(s.WaitForText(23, "Program will terminate in 5 seconds")) << Screen(s);
}

void EndWithKey(PtyScreen& s) {
    s.Send("x");
    ASSERT_TRUE(s.WaitForExit(Millis(3000))) << "the key did not end the pause";
    EXPECT_EQ(s.ExitCode(), 1) << "the failure screen ends with status 1";
}

TEST(TitleScreen, FramedTitlesOnAColourTerminal) {
    TempDir dir;
    PtyScreen s(Program(dir));
    RunToFailureScreen(s);

    // The frame: rows 1 and 25, columns 1-79; the sides on columns 1 and 79.
    EXPECT_EQ(s.RowTextTrimmed(1), "╔" + Repeat("═", 77) + "╗");
    EXPECT_EQ(s.RowTextTrimmed(25), "╚" + Repeat("═", 77) + "╝");
    EXPECT_EQ(s.RowTextTrimmed(5), "╠" + Repeat("═", 77) + "╣");
    for (int r = 2; r <= 24; ++r) {
        if (r == 5) continue;
        EXPECT_EQ(s.CellText(r, 1), "║") << "row " << r;
        EXPECT_EQ(s.CellText(r, 79), "║") << "row " << r;
    }
    for (int r = 1; r <= 25; ++r) EXPECT_TRUE(s.CellEmpty(r, 80)) << "column 80 of row " << r;

    // The first title exactly, centred; the other two present, inside the frame.
    std::string row2 = s.RowText(2);
    std::size_t at = row2.find(Title1);
    ASSERT_NE(at, std::string::npos) << Screen(s);
    int titleCells = static_cast<int>(Title1.size()) - 1; // ß is two bytes, one cell
    int firstColumn = static_cast<int>(at) - 3 + 2;       // after the three bytes of the ║ in column 1
    EXPECT_EQ(firstColumn, 40 - titleCells / 2);
    for (int r : {3, 4}) {
        std::string inside;
        for (int c = 2; c <= 78; ++c) inside += s.CellEmpty(r, c) ? " " : s.CellText(r, c);
        EXPECT_NE(inside.find_first_not_of(' '), std::string::npos) << "title on row " << r;
    }

    // A blue background (PC 1 is ANSI 4) over the frame and inside it;
    // the titles light cyan.
    for (auto [r, c] : {std::pair{1, 1}, {2, 40}, {12, 40}, {25, 79}, {20, 40}}) {
        e2e::CellColor bg = s.Background(r, c);
        EXPECT_FALSE(bg.Default) << r << "," << c;
        EXPECT_EQ(bg.Index, 4) << r << "," << c;
    }
    EXPECT_EQ(s.Foreground(2, firstColumn + 1).Index, 14) << "light cyan (PC 11)";

    EndWithKey(s);
    // The last screen stays, moved up by the line end on the last row.
    EXPECT_NE(s.RowText(19).find(NotFound), std::string::npos) << Screen(s);
    EXPECT_EQ(s.RowTextTrimmed(24), "╚" + Repeat("═", 77) + "╝");
    EXPECT_EQ(s.RowTextTrimmed(25), "");
}

// The output sets a colour: a select graphic rendition with a colour in it
// (30-49, 90-107, or the 256-colour forms).
bool SetsAColour(const std::string& output) {
    static const std::regex sgr("\x1b\\[([0-9;]*)m");
    for (std::sregex_iterator it(output.begin(), output.end(), sgr), end; it != end; ++it) {
        std::string params = (*it)[1];
        std::size_t at = 0;
        while (at <= params.size()) {
            std::size_t semi = params.find(';', at);
            if (semi == std::string::npos) semi = params.size();
            std::string p = params.substr(at, semi - at);
            int n = p.empty() ? 0 : std::stoi(p);
            if ((n >= 30 && n <= 49 && n != 39 && n != 49) || (n >= 90 && n <= 107)) return true;
            at = semi + 1;
        }
    }
    return false;
}

TEST(TitleScreen, ColoursOnlyWhereTheTerminalHasThemAndNoColorIsNotSet) {
    struct Case {
        const char* Name;
        const char* Value;
        bool Color;
    } cases[] = {{"NO_COLOR", "1", false},
                 {"TERM", "vt100", false},
                 {"TERM", "vt220", false},
                 {"NO_COLOR", "", true},
                 {"TERM", "xterm-256color", true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.Name) + "=" + c.Value);
        TempDir dir;
        PtyOptions o = Program(dir);
        o.SetEnv.push_back({c.Name, c.Value});
        PtyScreen s(o);
        RunToFailureScreen(s);
        EXPECT_EQ(s.CellText(1, 1), "╔");
        for (auto [r, col] : {std::pair{1, 1}, {2, 40}, {12, 40}, {25, 79}}) {
            EXPECT_EQ(s.Background(r, col).Default, !c.Color) << r << "," << col;
            EXPECT_EQ(s.Foreground(r, col).Default, !c.Color) << r << "," << col;
        }
        EndWithKey(s);
        EXPECT_EQ(SetsAColour(s.Output()), c.Color) << "a colour sequence written";
    }
}

TEST(TitleScreen, TheTerminalIsRestoredAfterTheExit) {
    TempDir dir;
    PtyScreen s(Program(dir));
    RunToFailureScreen(s);
    EXPECT_TRUE(s.ModesRaw()) << "keys are read one by one, unechoed";
    EndWithKey(s);
    EXPECT_TRUE(s.ModesCooked());
    EXPECT_TRUE(s.CursorVisible());
    EXPECT_TRUE(s.PenIsReset());
    EXPECT_TRUE(s.ScrollRegionReset());
    EXPECT_FALSE(s.AltScreenUsed());
    EXPECT_EQ(s.Output().find("\x1b[2J"), std::string::npos) << "the screen is not cleared at the end";
    EXPECT_EQ(s.Cursor(), std::make_pair(25, 1)) << "the shell's prompt comes on the last row";
    // The terminal's own colours come back, and last of all: the row the line
    // end brought up has its own background, not a black bar.
    const std::string& out = s.Output();
    EXPECT_EQ(out.find("\x1b[0;37;40m"), std::string::npos) << "white on black";
    EXPECT_EQ(out.substr(out.rfind('\x1b')), "\x1b[39;49m") << "the last sequence: xterm's own colours (op)";
    for (int c : {1, 40, 80}) EXPECT_TRUE(s.Background(25, c).Default) << "row 25, column " << c;
}

// A terminal that cannot show the screen: one line on standard error naming
// the modes that need none, exit status 2, and no control sequence at all.
TEST(TitleScreen, ATerminalThatCannotDrawTheScreenIsRefusedBeforeAnything) {
    TempDir dir;
    ASSERT_EQ(std::system((std::string(MAKE_SAMPLE_BOARD_BINARY) + " " + dir.Path()).c_str()), 0);
    auto before = dir.Files();
    struct Case {
        const char* Name;
        const char* Term; // null: unset
        const char* Says;
    } cases[] = {
        {"dumb", "dumb", "lvlorder: TERM=dumb: not a screen;"},
        {"unset", nullptr, "lvlorder: TERM is not set;"},
        {"empty", "", "lvlorder: TERM is not set;"},
        {"unknown", "zz9", "lvlorder: TERM=zz9: unknown type;"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        PtyOptions o = Program(dir);
        if (c.Term != nullptr)
            o.SetEnv.push_back({"TERM", c.Term});
        else
            o.UnsetEnv.push_back("TERM");
        PtyScreen s(o);
        ASSERT_TRUE(s.WaitForExit(Millis(5000)));
        EXPECT_EQ(s.ExitCode(), 2);
        const std::string& said = s.Output();
        EXPECT_EQ(said.find('\x1b'), std::string::npos) << "no control sequence written";
        EXPECT_EQ(said.rfind(c.Says, 0), 0u) << said;
        ASSERT_FALSE(said.empty());
        EXPECT_EQ(said.find('\n'), said.size() - 1) << "one line: " << said;
        EXPECT_LE(said.size() - 2, 80u) << "within 80 columns: " << said; // less \r\n
        for (const char* mode : {"--show", "--sort", "--apply", "--undo"})
            EXPECT_NE(said.find(mode), std::string::npos) << mode;
        EXPECT_TRUE(s.ModesCooked());
    }
    EXPECT_EQ(dir.Files(), before) << "no file touched";
}

TEST(TitleScreen, TheFailurePauseEndsByItself) {
    TempDir dir;
    PtyScreen s(Program(dir));
    RunToFailureScreen(s);
    ASSERT_TRUE(s.WaitForExit(Millis(9000)));
    EXPECT_EQ(s.ExitCode(), 1);
    EXPECT_GE(s.SecondsToExit(), 4.5);
    EXPECT_TRUE(s.ModesCooked());
}

// In the plain locale the frame is drawn with the terminal's own line
// drawing set where its description has one (acsc, smacs, rmacs: vt100,
// linux, xterm), else with + - |; the text stays ASCII either way.
TEST(TitleScreen, PlainLocaleStillGetsAReadableFrame) {
    struct Row {
        const char* Term;
        std::string Corner, Line, Side, LeftTee, RightTee;
    };
    std::string lines;
    for (int n = 0; n < 77; ++n) lines += "\u2500";
    for (const Row& row : {Row{"xterm", "\u250C", lines, "\u2502", "\u251C", "\u2524"},
                           Row{"vt100", "\u250C", lines, "\u2502", "\u251C", "\u2524"},
                           Row{"linux", "\u250C", lines, "\u2502", "\u251C", "\u2524"},
                           Row{"adm3a", "+", std::string(77, '-'), "|", "+", "+"}}) {
        SCOPED_TRACE(row.Term);
        if (std::system((std::string("infocmp ") + row.Term + " >/dev/null 2>&1").c_str()) != 0) continue;
        TempDir dir;
        PtyOptions o = Program(dir);
        o.SetEnv.push_back({"LANG", "C"});
        o.SetEnv.push_back({"TERM", row.Term});
        PtyScreen s(o);
        RunToFailureScreen(s);
        EXPECT_EQ(s.RowTextTrimmed(1).substr(0, row.Corner.size() + row.Line.size()), row.Corner + row.Line)
            << Screen(s);
        EXPECT_EQ(s.CellText(5, 1), row.LeftTee) << Screen(s);
        EXPECT_EQ(s.CellText(5, 79), row.RightTee) << Screen(s);
        EXPECT_EQ(s.CellText(3, 1), row.Side);
        EXPECT_EQ(s.CellText(3, 79), row.Side);
        EXPECT_NE(s.RowText(2).find(" LVLORDER version 0.51Beta, for Wildcat 4.x BBS data files "), std::string::npos)
            << Screen(s);
        EndWithKey(s);
        EXPECT_TRUE(s.WaitForExit(Millis(5000)));
    }
}

TEST(TitleScreen, PipedKeysAreReadToo) {
    TempDir dir;
    PtyOptions o = Program(dir);
    o.PipedInput = "x"; // ends the failure pause at its first tenth
    PtyScreen s(o);
    ASSERT_TRUE(s.WaitForExit(Millis(4000)));
    EXPECT_EQ(s.ExitCode(), 1);
    EXPECT_LT(s.SecondsToExit(), 3.0);
    EXPECT_NE(s.RowText(19).find(NotFound), std::string::npos) << Screen(s);
}

TEST(TitleScreen, AStopSignalEndsTheRunAndRestoresTheTerminal) {
    TempDir dir;
    PtyScreen s(Program(dir));
    RunToFailureScreen(s);
    s.Signal(SIGTERM);
    ASSERT_TRUE(s.WaitForExit(Millis(2000)));
    EXPECT_EQ(s.ExitCode(), 128 + SIGTERM);
    EXPECT_LT(s.SecondsToExit(), 4.5) << "before the pause would have ended";
    EXPECT_TRUE(s.ModesCooked());
    EXPECT_TRUE(s.CursorVisible());
    EXPECT_TRUE(s.PenIsReset());
    EXPECT_TRUE(s.ScrollRegionReset());
}

TEST(TitleScreen, ASmallTerminalIsRefusedWithOneLine) {
    TempDir dir;
    ASSERT_EQ(std::system((std::string(MAKE_SAMPLE_BOARD_BINARY) + " " + dir.Path()).c_str()), 0);
    auto before = dir.Files();
    for (auto [rows, columns] : {std::pair{20, 70}, {25, 79}, {23, 80}}) {
        PtyScreen s(Program(dir, rows, columns));
        ASSERT_TRUE(s.WaitForExit(Millis(5000))) << rows << "x" << columns;
        EXPECT_EQ(s.ExitCode(), 2);
        // One line of text within the narrowest terminal's columns.
        const std::string& said = s.Output();
        EXPECT_EQ(said.find('\x1b'), std::string::npos) << "no screen drawn";
        ASSERT_FALSE(said.empty());
        EXPECT_EQ(said.find('\n'), said.size() - 1) << said;
        EXPECT_LE(said.size() - 2, 70u) << said; // less \r\n
        EXPECT_EQ(said, "lvlorder: the terminal is " + std::to_string(columns) + "x" + std::to_string(rows) +
                            "; the screen needs at least 80x24\r\n");
        EXPECT_TRUE(s.ModesCooked());
    }
    EXPECT_EQ(dir.Files(), before) << "no file touched";
}

} // namespace
