// The program on a real terminal that is treated roughly: signals from
// outside, an output that goes away, a window resized, a job suspended and
// continued. Whatever happens, the run either goes on with the screen as it
// was, or ends through its own exit with the terminal restored and the
// board's SECLEVEL.DAT whole.

#include "e2e/pty_screen.h"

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

using e2e::Millis;
using e2e::PtyOptions;
using e2e::PtyScreen;

const Millis Wait(10000);
const std::string Menu = "Your choice [A/M/Q]: ";

std::string Text(const Bytes& bytes) { return std::string(bytes.begin(), bytes.end()); }

std::string Screen(const PtyScreen& s) {
    std::string all;
    for (int r = 1; r <= s.Rows(); ++r) all += std::to_string(r) + ": " + s.RowTextTrimmed(r) + "\n";
    return all;
}

// A board in a temporary directory: MAKEWILD.DAT and a SECLEVEL.DAT whose
// levels are out of order.
struct Board {
    static constexpr int RecordSize = 411; // 250 conferences, 100 file areas
    e2e::TempDir Dir;
    std::vector<std::string> Names = {"Twit", "Sysop", "Guest", "New User"};
    std::vector<int> Sorted = {2, 3, 1, 0}; // record numbers in name order
    std::string Original;

    Board() {
        Write("MAKEWILD.DAT", Text(MakewildFile(MakewildFields{})));
        Original = Text(LevelFile(Names, RecordSize));
        Write("SECLEVEL.DAT", Original);
    }
    std::string File(const std::string& name) const { return Dir.Path() + "/" + name; }
    void Write(const std::string& name, const std::string& bytes) const {
        std::ofstream(File(name), std::ios::binary | std::ios::trunc) << bytes;
    }
    std::string Read(const std::string& name) const {
        std::ifstream in(File(name), std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
    std::string SortedLevels() const {
        std::string file;
        for (int n : Sorted) file += Original.substr(static_cast<std::size_t>(n) * RecordSize, RecordSize);
        return file;
    }
    PtyOptions Program() const {
        PtyOptions o;
        o.Program = LVLORDER_BINARY;
        o.Cwd = Dir.Path();
        o.SetEnv = {{"PATH", Dir.Path()}};
        return o;
    }
};

// The row shows the text (within the time), else the screen as it stands.
::testing::AssertionResult Shows(PtyScreen& s, int row, const std::string& text) {
    if (s.WaitForText(row, text, Wait)) return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "row " << row << " never showed \"" << text << "\"\n" << Screen(s);
}

// --- Signals that would end the process ---------------------------------------

TEST(TerminalSurvives, ASignalThatWouldEndTheProcessEndsTheRunThroughItsExit) {
    for (int sig : {SIGQUIT, SIGUSR1, SIGUSR2, SIGALRM, SIGPIPE, SIGRTMIN + 3}) {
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
    std::string program = LVLORDER_BINARY;
    std::string cwd = board.Dir.Path();
    std::string path = "PATH=" + cwd;
    std::string modeArg = mode;
    std::vector<char*> argv = {program.data(), nullptr};
    if (!mode.empty()) argv.insert(argv.begin() + 1, modeArg.data());
    std::string term = "TERM=xterm", lang = "LANG=C.UTF-8";
    std::vector<char*> envp = {path.data(), term.data(), lang.data(), nullptr};
    pid_t pid = fork();
    if (pid == 0) {
        setsid();
        ioctl(slave, TIOCSCTTY, 0);
        dup2(slave, 0);
        dup2(out[1], 1);
        dup2(slave, 2);
        for (int fd : {master, slave, out[0], out[1]}) ::close(fd);
        if (chdir(cwd.c_str()) != 0) _exit(126);
        for (int sig = 1; sig < NSIG; ++sig) signal(sig, SIG_DFL);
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
            if (::read(master, buf, sizeof buf) <= 0) {
            }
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
    std::vector<std::string> names;
    for (int n = 0; n < 1000; ++n) names.push_back("Level" + std::to_string(n * 7 % 1000));
    board.Original = Text(LevelFile(names, Board::RecordSize));
    board.Write("SECLEVEL.DAT", board.Original);
    PipedOutputRun run = RunIntoShortPipe(board, 50, "", "--show");
    ASSERT_TRUE(run.Exited) << "still running after the reader left";
    EXPECT_FALSE(WIFSIGNALED(run.Status)) << "died of signal " << WTERMSIG(run.Status);
    ASSERT_TRUE(WIFEXITED(run.Status));
    EXPECT_EQ(WEXITSTATUS(run.Status), 128 + SIGPIPE);
    EXPECT_TRUE(run.Cooked) << "the keyboard was left raw";
    EXPECT_EQ(board.Read("SECLEVEL.DAT"), board.Original);
}

} // namespace
