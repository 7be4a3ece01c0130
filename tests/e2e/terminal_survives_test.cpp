// The program on a real terminal that is treated roughly: signals from
// outside, an output that goes away, a window resized, a job suspended and
// continued. Whatever happens, the run either goes on with the screen as it
// was, or ends through its own exit with the terminal restored and the
// board's SECLEVEL.DAT whole.

#include "e2e/child_process.h"
#include "e2e/level_files.h"
#include "e2e/pty_screen.h"
#include "e2e/screen_texts.h"
#include "e2e/test_board.h"
#include "e2e/screen_checks.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <csignal>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "board_files.h"

namespace {

using e2e::EndsWithStatus0;
using e2e::Millis;
using e2e::PtyOptions;
using e2e::PtyScreen;
using e2e::Shows;
using e2e::ShowsThenKey;
using namespace ScreenText;

const Millis Wait(10000);

std::string Screen(const PtyScreen& s) { return s.ScreenText(); }

// A board in a temporary directory: MAKEWILD.DAT and a SECLEVEL.DAT whose
// levels are out of order.
struct Board : e2e::TestBoard {
    std::vector<int> Sorted = {2, 3, 1, 0}; // record numbers in name order
    Board() : TestBoard(std::vector<std::string>{"Twit", "Sysop", "Guest", "New User"}) {}
    std::string SortedLevels() const { return Records(Sorted); }
};

// [A] at the menu and the sort to its end.
::testing::AssertionResult SortsToTheEnd(PtyScreen& s) {
    s.Send("a");
    ::testing::AssertionResult ok = ShowsThenKey(s, 17, Menu + "A");
    if (ok) ok = ShowsThenKey(s, 10, Sorting);
    if (ok) ok = ShowsThenKey(s, 12, Updating);
    if (ok) ok = ShowsThenKey(s, 14, Closing);
    if (ok) ok = EndsWithStatus0(s);
    return ok;
}

// [Q] at the menu, and the end.
::testing::AssertionResult QuitsAtTheMenu(PtyScreen& s) {
    s.Send("q");
    ::testing::AssertionResult ok = ShowsThenKey(s, 12, Cancelled);
    if (ok) ok = EndsWithStatus0(s);
    return ok;
}

// The program's screen as it stands: every cell of its 80 columns and rows,
// with its colours.
struct Picture {
    int Rows = 0;
    std::vector<std::string> Cells; // text, foreground and background of each cell
    std::pair<int, int> Cursor;
    bool CursorVisible = true;
};

std::string Describe(const PtyScreen& s, int row, int column) {
    e2e::CellColor fore = s.Foreground(row, column), back = s.Background(row, column);
    // An erased cell and a blank written in the same colours look the same.
    std::string text = s.CellEmpty(row, column) ? " " : s.CellText(row, column);
    return text + "|" + std::to_string(fore.Default ? -1 : fore.Index) + "|" +
           std::to_string(back.Default ? -1 : back.Index);
}

Picture Take(const PtyScreen& s, int rows = 25) {
    Picture p;
    p.Rows = rows;
    for (int r = 1; r <= rows; ++r)
        for (int c = 1; c <= 80; ++c) p.Cells.push_back(Describe(s, r, c));
    p.Cursor = s.Cursor();
    p.CursorVisible = s.CursorVisible();
    return p;
}

// Every cell as in the picture, and nothing drawn outside it.
::testing::AssertionResult SamePicture(const PtyScreen& s, const Picture& want) {
    if (s.Rows() < want.Rows || s.Columns() < 80) return ::testing::AssertionFailure() << "the screen is smaller";
    for (int r = 1; r <= want.Rows; ++r)
        for (int c = 1; c <= 80; ++c) {
            const std::string& w = want.Cells[static_cast<std::size_t>((r - 1) * 80 + (c - 1))];
            std::string got = Describe(s, r, c);
            if (got != w)
                return ::testing::AssertionFailure()
                       << "row " << r << " column " << c << ": \"" << got << "\" where \"" << w << "\" was\n"
                       << Screen(s);
        }
    for (int r = 1; r <= s.Rows(); ++r)
        for (int c = r <= want.Rows ? 81 : 1; c <= s.Columns(); ++c)
            if (!s.CellEmpty(r, c) && s.CellText(r, c) != " ")
                return ::testing::AssertionFailure() << "row " << r << " column " << c << " holds " << s.CellText(r, c);
    if (s.Cursor() != want.Cursor)
        return ::testing::AssertionFailure() << "cursor at " << s.Cursor().first << "," << s.Cursor().second;
    if (s.CursorVisible() != want.CursorVisible) return ::testing::AssertionFailure() << "cursor visibility";
    return ::testing::AssertionSuccess();
}

// Waits for the picture to be drawn again.
::testing::AssertionResult DrawnAgain(PtyScreen& s, const Picture& want) {
    if (s.WaitUntil([&](const PtyScreen& screen) { return SamePicture(screen, want); }, Wait))
        return ::testing::AssertionSuccess();
    return SamePicture(s, want);
}

// The frame of the program's screen of 25 rows, cell by cell: the corners,
// the top and bottom borders, the sides and the separator under the titles.
void ExpectFrame(const PtyScreen& s) {
    EXPECT_EQ(s.CellText(1, 1), "╔");
    EXPECT_EQ(s.CellText(1, 79), "╗");
    EXPECT_EQ(s.CellText(25, 1), "╚");
    EXPECT_EQ(s.CellText(25, 79), "╝");
    EXPECT_EQ(s.CellText(5, 1), "╠");
    EXPECT_EQ(s.CellText(5, 79), "╣");
    for (int c = 2; c <= 78; ++c) {
        EXPECT_EQ(s.CellText(1, c), "═") << "top, column " << c;
        EXPECT_EQ(s.CellText(5, c), "═") << "separator, column " << c;
        EXPECT_EQ(s.CellText(25, c), "═") << "bottom, column " << c;
    }
    for (int r = 2; r <= 24; ++r) {
        if (r == 5) continue;
        EXPECT_EQ(s.CellText(r, 1), "║") << "left side, row " << r;
        EXPECT_EQ(s.CellText(r, 79), "║") << "right side, row " << r;
    }
}

// All the rows of the screen as one text, for a notice that wraps.
std::string AllText(const PtyScreen& s) {
    std::string all;
    for (int r = 1; r <= s.Rows(); ++r) all += s.RowText(r);
    return all;
}

// The notice asks for what the start asks for: 80 columns and 24 rows.
std::string TooSmallNotice(int columns, int rows) {
    return "lvlorder: the terminal is " + std::to_string(columns) + "x" + std::to_string(rows) +
           "; the screen needs at least 80x24";
}

// --- Signals that would end the process ---------------------------------------

TEST(TerminalSurvives, ASignalThatWouldEndTheProcessEndsTheRunThroughItsExit) {
    std::vector<int> signals = {SIGTERM, SIGQUIT, SIGUSR1, SIGUSR2, SIGALRM, SIGPIPE, SIGRTMIN + 3};
#ifdef SIGSTKFLT
    signals.push_back(SIGSTKFLT);
#endif
    for (int sig : signals) {
        SCOPED_TRACE(sig);
        Board board;
        PtyScreen s(board.Program());
        ASSERT_TRUE(Shows(s, 17, Menu));
        s.Signal(sig);
        ASSERT_TRUE(s.WaitForExit(Wait)) << Screen(s);
        EXPECT_EQ(s.TermSignal(), 0) << "died of the signal";
        EXPECT_EQ(s.ExitCode(), 128 + sig);
        EXPECT_TRUE(s.ModesCooked());
        EXPECT_TRUE(s.PenIsReset());
        EXPECT_TRUE(s.ScrollRegionReset());
        EXPECT_TRUE(s.CursorVisible());
        EXPECT_EQ(board.Read("SECLEVEL.DAT"), board.Original);
        EXPECT_FALSE(std::filesystem::exists(board.File("SECLEVEL.OLD"))) << "no backup of a job not done";
    }
}

// `lvlorder | head -c 50` at a terminal: the keyboard is the terminal, the
// output a pipe whose reader leaves after a few bytes.
struct PipedOutputRun {
    bool Exited = false;
    int Status = 0;
    bool Cooked = false;
};

PipedOutputRun RunIntoShortPipe(const Board& board, std::size_t readBytes, const std::string& keys,
                                const std::string& mode = "") {
    PipedOutputRun run;
    int master = -1, slave = -1;
    winsize ws{};
    ws.ws_row = 25;
    ws.ws_col = 80;
    if (openpty(&master, &slave, nullptr, nullptr, &ws) != 0) return run;
    int out[2];
    if (pipe(out) != 0) return run;
    // The smallest pipe the host gives (a page): the run's output cannot all
    // fit in it before the reader has left, however slowly the reader runs.
    fcntl(out[1], F_SETPIPE_SZ, 4096);
    const std::string cwd = board.Dir.Path();
    std::vector<std::string> args{LVLORDER_BINARY};
    if (!mode.empty()) args.push_back(mode);
    std::vector<std::string> env = e2e::ChildEnvironment({{"PATH", cwd}});
    std::vector<char*> argv = e2e::Pointers(args), envp = e2e::Pointers(env);
    pid_t pid = fork();
    if (pid == 0) {
        setsid();
        ioctl(slave, TIOCSCTTY, 0);
        dup2(slave, 0);
        dup2(out[1], 1);
        dup2(slave, 2);
        for (int fd : {master, slave, out[0], out[1]}) ::close(fd);
        if (chdir(cwd.c_str()) != 0) _exit(126);
        e2e::DefaultSignals();
        execve(argv[0], argv.data(), envp.data());
        _exit(127);
    }
    ::close(out[1]);
    // Read the first bytes, then leave.
    std::size_t got = 0;
    auto deadline = std::chrono::steady_clock::now() + Wait;
    char buf[64];
    while (got < readBytes && std::chrono::steady_clock::now() < deadline) {
        pollfd p{out[0], POLLIN, 0};
        if (poll(&p, 1, 50) <= 0) continue;
        ssize_t n = ::read(out[0], buf, std::min(sizeof buf, readBytes - got));
        if (n <= 0) break;
        got += static_cast<std::size_t>(n);
    }
    ::close(out[0]);
    // Keys, one at a time, while it runs; whatever it says on the terminal is drained.
    int status = 0;
    std::size_t typed = 0;
    for (;;) {
        pollfd p{master, POLLIN, 0};
        if (poll(&p, 1, 100) > 0) {
            if (::read(master, buf, sizeof buf) <= 0) {}
        }
        if (waitpid(pid, &status, WNOHANG) == pid) {
            run.Exited = true;
            break;
        }
        if (std::chrono::steady_clock::now() > deadline) {
            kill(pid, SIGKILL);
            waitpid(pid, &status, 0);
            break;
        }
        if (typed < keys.size() && ::write(master, &keys[typed], 1) == 1) ++typed;
    }
    termios t{};
    tcgetattr(slave, &t);
    run.Cooked = (t.c_lflag & (ICANON | ECHO | ISIG)) == (ICANON | ECHO | ISIG);
    run.Status = status;
    ::close(master);
    ::close(slave);
    return run;
}

// The screen needs a terminal on standard output: into a pipe it is refused
// before anything is touched.
TEST(TerminalSurvives, TheScreenIntoAPipeIsRefused) {
    Board board;
    PipedOutputRun run = RunIntoShortPipe(board, 50, "q  ");
    ASSERT_TRUE(run.Exited) << "still running";
    ASSERT_TRUE(WIFEXITED(run.Status)) << "died of signal " << WTERMSIG(run.Status);
    EXPECT_EQ(WEXITSTATUS(run.Status), 2);
    EXPECT_TRUE(run.Cooked) << "the keyboard was left raw";
    EXPECT_EQ(board.Read("SECLEVEL.DAT"), board.Original);
}

// A reader that leaves early: the run ends as after SIGPIPE, never of it.
TEST(TerminalSurvives, AnOutputPipeClosedEarlyEndsTheRunWithoutDyingOfSigpipe) {
    Board board;
    board.Original = AsText(LevelFile(e2e::ManyNames(1000), Board::RecordSize));
    board.Write("SECLEVEL.DAT", board.Original);
    PipedOutputRun run = RunIntoShortPipe(board, 50, "", "--show");
    ASSERT_TRUE(run.Exited) << "still running after the reader left";
    EXPECT_FALSE(WIFSIGNALED(run.Status)) << "died of signal " << WTERMSIG(run.Status);
    ASSERT_TRUE(WIFEXITED(run.Status));
    EXPECT_EQ(WEXITSTATUS(run.Status), 128 + SIGPIPE);
    EXPECT_TRUE(run.Cooked) << "the keyboard was left raw";
    EXPECT_EQ(board.Read("SECLEVEL.DAT"), board.Original);
}

// --- A resized window ------------------------------------------------------------

TEST(TerminalSurvives, AResizeAtTheMenuDrawsTheSameScreenAtTheNewSize) {
    struct Case {
        int Rows, Columns;
    } cases[] = {{30, 100}, {25, 132}, {40, 80}, {25, 80}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.Columns) + "x" + std::to_string(c.Rows));
        Board board;
        PtyScreen s(board.Program());
        ASSERT_TRUE(Shows(s, 17, Menu));
        Picture menu = Take(s);
        // The terminal keeps nothing over the resize: what shows is drawn anew.
        s.LoseContents();
        s.Resize(c.Rows, c.Columns);
        ASSERT_TRUE(DrawnAgain(s, menu));
        ExpectFrame(s);
        EXPECT_TRUE(s.ModesRaw());
        // The answers and the files are as without the resize.
        ASSERT_TRUE(SortsToTheEnd(s));
        EXPECT_EQ(board.Read("SECLEVEL.DAT"), board.SortedLevels());
        EXPECT_EQ(board.Read("SECLEVEL.OLD"), board.Original);
        EXPECT_TRUE(s.ModesCooked());
    }
}

TEST(TerminalSurvives, ATerminalTooSmallShowsANoticeUntilItIsBigEnoughAgain) {
    struct Case {
        int Rows, Columns;         // too small
        int BackRows, BackColumns; // big enough again
    } cases[] = {{20, 70, 25, 80}, {23, 80, 25, 80}, {40, 79, 30, 90}, {23, 120, 26, 120}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.Columns) + "x" + std::to_string(c.Rows));
        Board board;
        PtyScreen s(board.Program());
        ASSERT_TRUE(Shows(s, 17, Menu));
        Picture menu = Take(s);
        s.Resize(c.Rows, c.Columns);
        std::string notice = TooSmallNotice(c.Columns, c.Rows);
        ASSERT_TRUE(s.WaitUntil(
            [&](const PtyScreen& screen) { return AllText(screen).find(notice) != std::string::npos; }, Wait))
            << Screen(s);
        EXPECT_EQ(AllText(s).find("╔"), std::string::npos) << "the frame is not drawn into a terminal too small for it";
        // A key meanwhile is no answer.
        s.Send("a");
        s.Settle(Millis(300));
        EXPECT_NE(AllText(s).find(notice), std::string::npos) << Screen(s);
        EXPECT_FALSE(s.Exited());

        s.Resize(c.BackRows, c.BackColumns);
        ASSERT_TRUE(DrawnAgain(s, menu));
        ExpectFrame(s);
        ASSERT_TRUE(QuitsAtTheMenu(s));
        EXPECT_EQ(board.Read("SECLEVEL.DAT"), board.Original);
    }
}

// A terminal made shorter than the screen, but of 24 rows or more, shows the
// screen without the rows above its last that do not fit: the working rows
// as they are, the frame's bottom on the terminal's last row. Keys are
// answers meanwhile, and what is drawn shows.
TEST(TerminalSurvives, ATerminalShorterThanTheScreenShowsItsRowsThatMatter) {
    struct Case {
        int StartRows, Rows, Columns;
    } cases[] = {{25, 24, 80}, {30, 26, 100}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.StartRows) + " rows, then " + std::to_string(c.Columns) + "x" +
                     std::to_string(c.Rows));
        Board board;
        PtyOptions o = board.Program();
        o.Rows = c.StartRows;
        PtyScreen s(o);
        ASSERT_TRUE(Shows(s, 17, Menu));
        Picture menu = Take(s, c.StartRows);
        s.LoseContents();
        s.Resize(c.Rows, c.Columns);
        // Rows 1 to the last but one as they were; the screen's last row last.
        auto shown = [&](const PtyScreen& screen) {
            for (int r = 1; r <= c.Rows; ++r) {
                int from = r < c.Rows ? r : c.StartRows;
                for (int col = 1; col <= 80; ++col)
                    if (Describe(screen, r, col) != menu.Cells[static_cast<std::size_t>((from - 1) * 80 + (col - 1))])
                        return false;
            }
            return true;
        };
        ASSERT_TRUE(s.WaitUntil(shown, Wait)) << Screen(s);
        EXPECT_EQ(s.CellText(c.Rows, 1), "╚");
        EXPECT_EQ(s.Cursor(), menu.Cursor);
        ASSERT_TRUE(SortsToTheEnd(s));
        EXPECT_NE(s.RowText(13).find(Closing), std::string::npos) << Screen(s);
        EXPECT_EQ(board.Read("SECLEVEL.DAT"), board.SortedLevels());
    }
}

// A terminal too small at the start is refused with the same words.
TEST(TerminalSurvives, TheStartAsksForTheSameSizeAsTheNotice) {
    Board board;
    PtyOptions o = board.Program();
    o.Rows = 23;
    PtyScreen s(o);
    ASSERT_TRUE(s.WaitForExit(Wait));
    EXPECT_EQ(s.ExitCode(), 2);
    EXPECT_EQ(s.Output(), TooSmallNotice(80, 23) + "\r\n");
}

// --- A suspended job ---------------------------------------------------------------

TEST(TerminalSurvives, ASuspendRestoresTheTerminalAndTheContinueBringsTheScreenBack) {
    struct Case {
        const char* Name;
        bool CtrlZ;     // else SIGTSTP from outside
        int ResizeRows; // resized while stopped (0: not)
        int ResizeColumns;
    } cases[] = {
        {"Ctrl-Z", true, 0, 0},
        {"SIGTSTP", false, 0, 0},
        {"Ctrl-Z, resized while stopped", true, 30, 100},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        Board board;
        PtyOptions o = board.Program();
        o.JobControl = true;
        PtyScreen s(o);
        ASSERT_TRUE(Shows(s, 17, Menu));
        Picture menu = Take(s);
        if (c.CtrlZ)
            s.Send("\x1a");
        else
            s.Signal(SIGTSTP);
        ASSERT_TRUE(s.WaitForStopped()) << Screen(s);
        EXPECT_TRUE(s.ModesCooked());
        EXPECT_TRUE(s.PenIsReset());
        EXPECT_TRUE(s.ScrollRegionReset());
        EXPECT_TRUE(s.CursorVisible());
        EXPECT_EQ(s.Cursor(), std::make_pair(25, 1)) << "the cursor below the screen, for the shell";

        // The shell has the terminal meanwhile and writes over it.
        s.LoseContents();
        if (c.ResizeRows > 0) s.Resize(c.ResizeRows, c.ResizeColumns);
        s.Signal(SIGCONT);
        ASSERT_TRUE(s.WaitForContinued());
        ASSERT_TRUE(DrawnAgain(s, menu));
        ExpectFrame(s);
        EXPECT_TRUE(s.ModesRaw());
        // The Ctrl-Z was no answer; the next key is.
        ASSERT_TRUE(SortsToTheEnd(s));
        EXPECT_EQ(board.Read("SECLEVEL.DAT"), board.SortedLevels());
    }
}

TEST(TerminalSurvives, AStopFromOutsideComesBackRawWhateverTheShellSetMeanwhile) {
    Board board;
    PtyScreen s(board.Program());
    ASSERT_TRUE(Shows(s, 17, Menu));
    Picture menu = Take(s);
    s.Signal(SIGSTOP);
    ASSERT_TRUE(s.WaitForStopped());
    // What a shell does when its job stops: its own modes on the terminal.
    termios cooked = s.Modes();
    cooked.c_lflag |= ICANON | ECHO | ISIG;
    s.SetModes(cooked);
    s.LoseContents();
    s.Signal(SIGCONT);
    ASSERT_TRUE(DrawnAgain(s, menu));
    EXPECT_TRUE(s.ModesRaw());
    ASSERT_TRUE(QuitsAtTheMenu(s));
    EXPECT_EQ(board.Read("SECLEVEL.DAT"), board.Original);
}

// A program that leads its own session has no shell to continue it: the
// system passes over the stop, and the run goes on as before.
TEST(TerminalSurvives, CtrlZWithoutJobControlIsNoAnswerAndNoStop) {
    Board board;
    PtyScreen s(board.Program());
    ASSERT_TRUE(Shows(s, 17, Menu));
    Picture menu = Take(s);
    s.LoseContents();
    s.Send("\x1a");
    ASSERT_TRUE(DrawnAgain(s, menu));
    s.Settle(Millis(200));
    EXPECT_FALSE(s.Stopped());
    EXPECT_TRUE(s.ModesRaw());
    ASSERT_TRUE(QuitsAtTheMenu(s));
    EXPECT_EQ(board.Read("SECLEVEL.DAT"), board.Original);
}

} // namespace
