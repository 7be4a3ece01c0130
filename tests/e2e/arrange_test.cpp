// --arrange end to end on a pseudo-terminal: the levels moved about on the
// program's own screen with the keys an operator types, read back cell by
// cell; the board's files afterwards.

#include "e2e/level_files.h"
#include "e2e/mode_run.h"
#include "e2e/pty_screen.h"
#include "e2e/screen_checks.h"
#include "e2e/test_board.h"

#include <gtest/gtest.h>

#include <signal.h>

#include <string>
#include <utility>
#include <vector>

namespace {

using e2e::Millis;
using e2e::PtyOptions;
using e2e::PtyScreen;
using e2e::Shows;

// The keys as an xterm sends them.
const std::string Up = "\x1b[A", Down = "\x1b[B", ShiftUp = "\x1b[1;2A", ShiftDown = "\x1b[1;2B", PageDown = "\x1b[6~",
                  PageUp = "\x1b[5~", Home = "\x1b[H", End = "\x1b[F";

constexpr int Rows = 24;        // the terminal's rows: the list on rows 8-22, the keys on row 23
constexpr int FirstListRow = 8; // the heading is on row 7
constexpr int KeyRow = 23;
const std::string KeyHints = "j/k cursor  J/K move";

struct ArrangeBoard : e2e::TestBoard {
    using TestBoard::TestBoard;
    PtyOptions Arrange(std::vector<std::string> more = {}, int rows = Rows) const {
        std::vector<std::string> args{"--arrange"};
        args.insert(args.end(), more.begin(), more.end());
        PtyOptions o = Program(args);
        o.Rows = rows;
        return o;
    }
    std::vector<int> DatOrder() const { return OrderOf(Read("SECLEVEL.DAT")); }
};

// 0, 1, ... count-1, with the level at from taken out and put in at to.
std::vector<int> Moved(int count, int from, int to) {
    std::vector<int> order;
    for (int n = 0; n < count; ++n)
        if (n != from) order.push_back(n);
    order.insert(order.begin() + to, from);
    return order;
}

std::string Repeated(const std::string& key, int times) {
    std::string keys;
    for (int n = 0; n < times; ++n) keys += key;
    return keys;
}

// A level's row as the list shows it: the place, the name in its 10
// columns, and where a moved level stood on disk.
std::string Line(int place, const std::string& name, int was = 0) {
    std::string number = std::to_string(place);
    std::string text =
        std::string(5 - number.size(), ' ') + number + "  " + (name + std::string(10, ' ')).substr(0, 10);
    return was > 0 ? text + "  (was " + std::to_string(was) + ")" : text;
}

// The list's row under the cursor (its background is not the list's own), 0 when none is.
int CursorRow(const PtyScreen& s) {
    const e2e::CellColor normal = s.Background(7, 40); // the heading's row is in the normal colours
    for (int row = FirstListRow; row < s.Rows() - 1; ++row) {
        const e2e::CellColor here = s.Background(row, 10);
        if (here.Index != normal.Index || here.Default != normal.Default) return row;
    }
    return 0;
}

::testing::AssertionResult CursorOn(PtyScreen& s, const std::string& text) {
    if (s.WaitUntil([&](const PtyScreen& p) {
            const int row = CursorRow(p);
            return row > 0 && p.RowText(row).find(text) != std::string::npos;
        }))
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "the cursor never stood on \"" << text << "\" (row " << CursorRow(s)
                                         << ")\n"
                                         << s.ScreenText();
}

::testing::AssertionResult ListReady(PtyScreen& s) { return Shows(s, KeyRow, KeyHints); }

} // namespace

// A level taken from below the first screenful to the top with K and
// Shift+Up: the list scrolls with it, and Enter applies the order as
// --apply would, the original kept in SECLEVEL.OLD.
TEST(Arrange, ALevelMovedToTheTopAcrossTheScrollBoundary) {
    ArrangeBoard board(e2e::ManyNames(40));
    PtyScreen s(board.Arrange());
    ASSERT_TRUE(ListReady(s));
    EXPECT_TRUE(Shows(s, 7, "levels 1-15 of 40"));
    s.Send(Repeated("j", 19) + Down + Down); // place 22, on the second screenful
    ASSERT_TRUE(CursorOn(s, Line(22, e2e::ManyNames(40)[21])));
    EXPECT_TRUE(Shows(s, 7, "levels 8-22 of 40"));
    s.Send(Repeated("K", 10) + Repeated(ShiftUp, 11));
    ASSERT_TRUE(CursorOn(s, Line(1, e2e::ManyNames(40)[21], 22)));
    EXPECT_EQ(CursorRow(s), FirstListRow);
    EXPECT_TRUE(Shows(s, 7, "levels 1-15 of 40"));
    EXPECT_TRUE(Shows(s, FirstListRow + 1, Line(2, e2e::ManyNames(40)[0], 1)));
    s.Send("\r");
    ASSERT_TRUE(e2e::EndsWithStatus0(s));
    EXPECT_EQ(board.DatOrder(), Moved(40, 21, 0));
    EXPECT_EQ(board.Read("SECLEVEL.OLD"), board.Original);
    EXPECT_NE(s.ScreenText().find("Put 40 levels in the order of the arrangement"), std::string::npos)
        << s.ScreenText();
    EXPECT_TRUE(s.ModesCooked());
}

// From the top to the bottom with J and Shift+Down past every screenful;
// End and Home, Page Down and Page Up move the cursor, not the level.
TEST(Arrange, ALevelMovedToTheBottomAcrossTheScrollBoundaries) {
    ArrangeBoard board(e2e::ManyNames(40));
    const std::string first = e2e::ManyNames(40)[0];
    PtyScreen s(board.Arrange());
    ASSERT_TRUE(ListReady(s));
    s.Send(PageDown + PageDown);
    ASSERT_TRUE(Shows(s, 7, "levels 26-40 of 40"));
    s.Send(PageUp + PageUp + PageUp);
    ASSERT_TRUE(CursorOn(s, Line(1, first)));
    s.Send(Repeated("J", 20) + Repeated(ShiftDown, 19));
    ASSERT_TRUE(CursorOn(s, Line(40, first, 1)));
    EXPECT_TRUE(Shows(s, 7, "levels 26-40 of 40"));
    EXPECT_EQ(CursorRow(s), FirstListRow + 14);
    s.Send("J" + Home);
    ASSERT_TRUE(CursorOn(s, Line(1, e2e::ManyNames(40)[1], 2)));
    s.Send(End);
    ASSERT_TRUE(CursorOn(s, Line(40, first)));
    s.Send("\r");
    ASSERT_TRUE(e2e::EndsWithStatus0(s));
    EXPECT_EQ(board.DatOrder(), Moved(40, 0, 39));
}

// "/" and the start of a name, in any case, jumps to the next level that
// begins so, going round the end; n again; a name nothing begins with is said.
TEST(Arrange, SlashAndTheStartOfANameJumpsToTheNextSuchLevel) {
    ArrangeBoard board(std::vector<std::string>{"Sysop", "Guest", "Cosysop", "New User", "Sysadmin", "Twit"});
    PtyScreen s(board.Arrange());
    ASSERT_TRUE(ListReady(s));
    s.Send("/sys\r");
    ASSERT_TRUE(CursorOn(s, Line(5, "Sysadmin")));
    s.Send("n");
    ASSERT_TRUE(CursorOn(s, Line(1, "Sysop"))) << "round the end of the list";
    s.Send("/NEW U\r");
    ASSERT_TRUE(CursorOn(s, Line(4, "New User")));
    s.Send("/zz\r");
    ASSERT_TRUE(Shows(s, KeyRow, "No level's name begins with \"zz\""));
    EXPECT_TRUE(CursorOn(s, "New User"));
    s.Send(
        "/x\x7f"
        "gu\r"); // a typing error taken back with Backspace
    ASSERT_TRUE(CursorOn(s, Line(2, "Guest")));
    s.Send("q");
    ASSERT_TRUE(e2e::EndsWithStatus0(s)) << "nothing changed: no question";
    EXPECT_EQ(board.Read("SECLEVEL.DAT"), board.Original);
    EXPECT_EQ(board.Entries(), (std::vector<std::string>{"MAKEWILD.DAT", "SECLEVEL.DAT"}));
}

// A name of code page 437 letters is shown in the terminal's characters, and
// found by its start typed in them, in the other case.
TEST(Arrange, ANameOfCodePage437LettersIsShownAndFoundAsTyped) {
    ArrangeBoard board(std::vector<std::string>{"Sysop", "Guest", "\x90l\x8Ave", "\x82l\x8Aves"});
    PtyScreen s(board.Arrange());
    ASSERT_TRUE(ListReady(s));
    EXPECT_TRUE(Shows(s, FirstListRow + 2, "\u00c9l\u00e8ve"));
    s.Send("/\u00e9L\r"); // "éL"
    ASSERT_TRUE(CursorOn(s, "    3  \u00c9l\u00e8ve"));
    s.Send("n");
    ASSERT_TRUE(CursorOn(s, "    4  \u00e9l\u00e8ves"));
    s.Send("q");
    ASSERT_TRUE(e2e::EndsWithStatus0(s));
}

// "a" puts the list in the order of [A]: applied, it gives --sort's bytes.
TEST(Arrange, AThenEnterGivesTheBytesOfSort) {
    const std::vector<std::string> names = {"Zed", "alpha", "Beta", "Alpha", "beta", "Lvl 9", "Lvl 10", "A"};
    ArrangeBoard arranged(names), sorted(names);
    PtyScreen s(arranged.Arrange());
    ASSERT_TRUE(ListReady(s));
    s.Send("a");
    ASSERT_TRUE(Shows(s, KeyRow, "In name order"));
    s.Send("\r");
    ASSERT_TRUE(e2e::EndsWithStatus0(s));
    PtyScreen sort(sorted.Program({"--sort"}));
    ASSERT_TRUE(e2e::EndsWithStatus0(sort));
    EXPECT_EQ(arranged.Read("SECLEVEL.DAT"), sorted.Read("SECLEVEL.DAT"));
    EXPECT_EQ(arranged.Read("SECLEVEL.OLD"), sorted.Read("SECLEVEL.OLD"));
    EXPECT_NE(arranged.Read("SECLEVEL.DAT"), arranged.Original);
}

// Escape after a change asks first; any answer but y goes back to the list
// with the change kept; y leaves with nothing changed. "r" puts the order on
// disk back, after which q leaves without a question.
TEST(Arrange, EscapeAfterAChangeAsksAndThenChangesNothing) {
    ArrangeBoard board(std::vector<std::string>{"Sysop", "Guest", "Twit"});
    e2e::Age(board.Path);
    const e2e::Tree before = e2e::Snapshot(board.Path);
    PtyScreen s(board.Arrange());
    ASSERT_TRUE(ListReady(s));
    s.Send("J");
    ASSERT_TRUE(CursorOn(s, Line(2, "Sysop", 1)));
    s.Send("\x1b");
    ASSERT_TRUE(Shows(s, KeyRow, "Leave without applying the new order? [y/N]"));
    s.Send("n");
    ASSERT_TRUE(ListReady(s));
    EXPECT_TRUE(CursorOn(s, Line(2, "Sysop", 1)));
    s.Send("q");
    ASSERT_TRUE(Shows(s, KeyRow, "Leave without applying the new order? [y/N]"));
    s.Send("\r"); // Enter is no yes either
    ASSERT_TRUE(ListReady(s));
    s.Send("\x1b");
    ASSERT_TRUE(Shows(s, KeyRow, "Leave without applying the new order? [y/N]"));
    s.Send("y");
    ASSERT_TRUE(e2e::EndsWithStatus0(s));
    EXPECT_TRUE(e2e::Unchanged(board.Path, before));
    EXPECT_NE(s.ScreenText().find("Left without applying the new order: nothing changed"), std::string::npos);

    PtyScreen again(board.Arrange());
    ASSERT_TRUE(ListReady(again));
    again.Send("Jr");
    ASSERT_TRUE(Shows(again, KeyRow, "Back in the order SECLEVEL.DAT has"));
    again.Send("q");
    ASSERT_TRUE(e2e::EndsWithStatus0(again));
    EXPECT_TRUE(e2e::Unchanged(board.Path, before));
}

// Enter on the order as it is on disk: nothing to do, nothing touched.
TEST(Arrange, EnterOnTheOrderOnDiskIsNothingToDo) {
    ArrangeBoard board(std::vector<std::string>{"Sysop", "Guest"});
    e2e::Age(board.Path);
    const e2e::Tree before = e2e::Snapshot(board.Path);
    PtyScreen s(board.Arrange());
    ASSERT_TRUE(ListReady(s));
    s.Send("JK\r");
    ASSERT_TRUE(e2e::EndsWithStatus0(s));
    EXPECT_NE(s.ScreenText().find("nothing to do"), std::string::npos) << s.ScreenText();
    EXPECT_TRUE(e2e::Unchanged(board.Path, before));
}

// A SECLEVEL.OLD that stands is replaced only on y to --edit's question;
// anything else goes back to the list with nothing applied.
TEST(Arrange, AnExistingBackupIsReplacedOnlyOnYes) {
    ArrangeBoard board(std::vector<std::string>{"Sysop", "Guest", "Twit"});
    board.Write("SECLEVEL.OLD", "the previous backup");
    PtyScreen s(board.Arrange());
    ASSERT_TRUE(ListReady(s));
    s.Send("J\r");
    ASSERT_TRUE(Shows(s, KeyRow, "Replace the backup SECLEVEL.OLD? [y/N]"));
    s.Send("n");
    ASSERT_TRUE(Shows(s, KeyRow, "SECLEVEL.OLD kept: the new order is not applied"));
    EXPECT_EQ(board.Read("SECLEVEL.OLD"), "the previous backup");
    EXPECT_EQ(board.Read("SECLEVEL.DAT"), board.Original);
    s.Send("\r");
    ASSERT_TRUE(Shows(s, KeyRow, "Replace the backup SECLEVEL.OLD? [y/N]"));
    s.Send("y");
    ASSERT_TRUE(e2e::EndsWithStatus0(s));
    EXPECT_EQ(board.DatOrder(), (std::vector<int>{1, 0, 2}));
    EXPECT_EQ(board.Read("SECLEVEL.OLD"), board.Original);

    // With --replace-old nothing is asked.
    ArrangeBoard other(std::vector<std::string>{"Sysop", "Guest"});
    other.Write("SECLEVEL.OLD", "the previous backup");
    PtyScreen r(other.Arrange({"--replace-old"}));
    ASSERT_TRUE(ListReady(r));
    r.Send("J\r");
    ASSERT_TRUE(e2e::EndsWithStatus0(r));
    EXPECT_EQ(other.DatOrder(), (std::vector<int>{1, 0}));
}

// Under --dry-run Enter prints what would change, as --apply --dry-run does,
// and nothing is touched; nothing is asked about SECLEVEL.OLD.
TEST(Arrange, DryRunPrintsWhatWouldChange) {
    ArrangeBoard board(std::vector<std::string>{"Sysop", "Guest", "Twit"});
    board.Write("SECLEVEL.OLD", "the previous backup");
    e2e::Age(board.Path);
    const e2e::Tree before = e2e::Snapshot(board.Path);
    PtyScreen s(board.Arrange({"--dry-run"}));
    ASSERT_TRUE(ListReady(s));
    s.Send("G K\r");
    ASSERT_TRUE(e2e::EndsWithStatus0(s));
    const std::string shown = s.ScreenText();
    EXPECT_NE(shown.find("Would put in the order of the arrangement: 2 levels move of 3"), std::string::npos) << shown;
    EXPECT_NE(shown.find("     3      2  Twit"), std::string::npos) << shown;
    EXPECT_NE(shown.find("Nothing changed: --dry-run."), std::string::npos) << shown;
    EXPECT_TRUE(e2e::Unchanged(board.Path, before));
}

// The window resized while the list is up: the list takes the new height
// (more places shown, the keys on the working area's new last row); below
// 80x24 the notice; the change made before is applied after.
TEST(Arrange, TheListFollowsAResizeOfTheWindow) {
    ArrangeBoard board(e2e::ManyNames(40));
    PtyScreen s(board.Arrange());
    ASSERT_TRUE(ListReady(s));
    s.Send("J");
    ASSERT_TRUE(CursorOn(s, Line(2, e2e::ManyNames(40)[0])));
    s.Resize(40, 80);
    ASSERT_TRUE(Shows(s, 7, "levels 1-30 of 40"));
    EXPECT_TRUE(Shows(s, 38, KeyHints));
    EXPECT_TRUE(Shows(s, 40, "\u255a"));
    EXPECT_TRUE(CursorOn(s, Line(2, e2e::ManyNames(40)[0])));
    s.Send(End);
    ASSERT_TRUE(Shows(s, 7, "levels 11-40 of 40"));
    s.Resize(20, 80);
    ASSERT_TRUE(Shows(s, 1, "the screen needs at least 80x24"));
    s.Resize(24, 80);
    ASSERT_TRUE(Shows(s, 7, "levels 26-40 of 40"));
    EXPECT_TRUE(Shows(s, KeyRow, KeyHints));
    s.Send("\r");
    ASSERT_TRUE(e2e::EndsWithStatus0(s));
    EXPECT_EQ(board.DatOrder(), Moved(40, 0, 1));
}

// A stop signal while the list is up: the terminal given back, the board as
// it was, the stop's status and line.
TEST(Arrange, AStopSignalLeavesTheBoardAndRestoresTheTerminal) {
    for (int sig : {SIGTERM, SIGHUP, SIGINT, SIGQUIT, SIGUSR1}) {
        SCOPED_TRACE(sig);
        ArrangeBoard board(std::vector<std::string>{"Sysop", "Guest", "Twit"});
        e2e::Age(board.Path);
        const e2e::Tree before = e2e::Snapshot(board.Path);
        PtyScreen s(board.Arrange());
        ASSERT_TRUE(ListReady(s));
        s.Send("J");
        ASSERT_TRUE(CursorOn(s, "(was 1)"));
        s.Signal(sig);
        ASSERT_TRUE(s.WaitForExit());
        EXPECT_EQ(s.ExitCode(), 128 + sig);
        EXPECT_TRUE(s.ModesCooked());
        EXPECT_TRUE(s.PenIsReset());
        EXPECT_TRUE(s.ScrollRegionReset());
        EXPECT_TRUE(s.CursorVisible());
        const bool said = s.ScreenText().find("stopped by signal " + std::to_string(sig)) != std::string::npos;
        EXPECT_TRUE(said || sig == SIGHUP) << s.ScreenText(); // a hung-up terminal may be told nothing more
        EXPECT_TRUE(e2e::Unchanged(board.Path, before));
    }
}

// SECLEVEL.DAT changed by another program while the list is up: the change
// check before the commit refuses the order, and the other program's file stays.
TEST(Arrange, AChangeByAnotherProgramMeanwhileIsNotOverwritten) {
    ArrangeBoard board(std::vector<std::string>{"Sysop", "Guest", "Twit"});
    PtyScreen s(board.Arrange());
    ASSERT_TRUE(ListReady(s));
    const std::string theirs = AsText(LevelFile({"Twit", "Guest", "Sysop"}, e2e::TestBoard::RecordSize));
    board.Write("SECLEVEL.DAT", theirs);
    s.Send("J\r");
    ASSERT_TRUE(e2e::EndsWithStatus(s, 1));
    EXPECT_NE(s.ScreenText().find("changed by another program"), std::string::npos) << s.ScreenText();
    EXPECT_EQ(board.Read("SECLEVEL.DAT"), theirs);
    EXPECT_EQ(board.Entries(), (std::vector<std::string>{"MAKEWILD.DAT", "SECLEVEL.DAT"}));
}

// Ctrl-Z under a shell: the terminal is the shell's while the job is
// stopped; fg brings the list back as it was, and the keys go on.
TEST(Arrange, CtrlZAndFgBringTheListBack) {
    ArrangeBoard board(std::vector<std::string>{"Sysop", "Guest", "Twit"});
    PtyOptions o = board.Arrange();
    o.JobControl = true;
    PtyScreen s(o);
    ASSERT_TRUE(ListReady(s));
    s.Send("J");
    ASSERT_TRUE(CursorOn(s, Line(2, "Sysop", 1)));
    s.Send("\x1a");
    ASSERT_TRUE(s.WaitForStopped());
    EXPECT_TRUE(s.ModesCooked());
    s.LoseContents();
    s.Signal(SIGCONT);
    ASSERT_TRUE(s.WaitForContinued());
    ASSERT_TRUE(CursorOn(s, Line(2, "Sysop", 1)));
    EXPECT_TRUE(ListReady(s));
    s.Send("J\r");
    ASSERT_TRUE(e2e::EndsWithStatus0(s));
    EXPECT_EQ(board.DatOrder(), (std::vector<int>{1, 2, 0}));
}

// "?" shows every key; any key goes back to the list.
TEST(Arrange, QuestionMarkShowsEveryKey) {
    ArrangeBoard board(std::vector<std::string>{"Sysop", "Guest"});
    PtyScreen s(board.Arrange());
    ASSERT_TRUE(ListReady(s));
    s.Send("?");
    ASSERT_TRUE(Shows(s, 7, "The keys of the arrange screen"));
    EXPECT_TRUE(Shows(s, 12, "K, Shift+Up"));
    EXPECT_TRUE(Shows(s, 14, "/ then a name's start"));
    EXPECT_TRUE(Shows(s, KeyRow, "Press any key to go back to the list"));
    s.Send("x");
    ASSERT_TRUE(Shows(s, 7, "levels 1-2 of 2"));
    s.Send("q");
    ASSERT_TRUE(e2e::EndsWithStatus0(s));
}

// The cursor's row stands out in colour on a colour terminal; names show
// control bytes made visible.
TEST(Arrange, TheCursorStandsOutInColourAndNamesAreShownSafely) {
    ArrangeBoard board(std::vector<std::string>{"Sys\x1b]0;x", "Guest"});
    PtyScreen s(board.Arrange());
    ASSERT_TRUE(ListReady(s));
    ASSERT_TRUE(Shows(s, FirstListRow, "Sys\\033]0;x"));
    EXPECT_EQ(s.Background(FirstListRow, 10).Index, 7);
    EXPECT_EQ(s.Background(FirstListRow + 1, 10).Index, 4);
    s.Send("j");
    ASSERT_TRUE(CursorOn(s, "Guest"));
    EXPECT_EQ(s.Background(FirstListRow, 10).Index, 4);
    s.Send("q");
    ASSERT_TRUE(e2e::EndsWithStatus0(s));
}

// Without colour (NO_COLOR) the cursor's row is in reverse video, the rest
// in the terminal's own colours.
TEST(Arrange, WithoutColourTheCursorIsReversed) {
    ArrangeBoard board(std::vector<std::string>{"Sysop", "Guest"});
    PtyOptions o = board.Arrange();
    o.SetEnv.emplace_back("NO_COLOR", "1");
    PtyScreen s(o);
    ASSERT_TRUE(ListReady(s));
    EXPECT_TRUE(s.Cell(FirstListRow, 10).attrs.reverse);
    EXPECT_FALSE(s.Cell(FirstListRow + 1, 10).attrs.reverse);
    EXPECT_TRUE(s.Background(FirstListRow + 1, 10).Default);
    s.Send("q");
    ASSERT_TRUE(e2e::EndsWithStatus0(s));
}

// No screen to be had: refused with exit status 2 before anything is read.
TEST(Arrange, WithoutATerminalItIsRefused) {
    ArrangeBoard board(std::vector<std::string>{"Sysop", "Guest"});
    const e2e::PipeRun piped = e2e::RunWithPipes(board.Arrange(), "q");
    EXPECT_EQ(piped.ExitCode, 2);
    EXPECT_NE(piped.Output.find("--arrange needs a terminal on standard input and output"), std::string::npos)
        << piped.Output;
    EXPECT_EQ(board.Entries(), (std::vector<std::string>{"MAKEWILD.DAT", "SECLEVEL.DAT"}));
}

TEST(Arrange, ATerminalThatCannotShowTheScreenIsRefused) {
    ArrangeBoard board(std::vector<std::string>{"Sysop", "Guest"});
    PtyOptions dumb = board.Arrange();
    dumb.SetEnv.emplace_back("TERM", "dumb");
    PtyScreen s(dumb);
    ASSERT_TRUE(s.WaitForExit());
    EXPECT_EQ(s.ExitCode(), 2);
    EXPECT_NE(s.ScreenText().find("TERM=dumb"), std::string::npos) << s.ScreenText();

    PtyScreen small(board.Arrange({}, 20));
    ASSERT_TRUE(small.WaitForExit());
    EXPECT_EQ(small.ExitCode(), 2);
    EXPECT_NE(small.ScreenText().find("the screen needs at least 80x24"), std::string::npos) << small.ScreenText();
    EXPECT_EQ(board.Entries(), (std::vector<std::string>{"MAKEWILD.DAT", "SECLEVEL.DAT"}));
}
