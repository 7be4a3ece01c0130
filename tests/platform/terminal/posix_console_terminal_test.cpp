// The POSIX terminal console in child processes: the standard descriptors
// guarded, and on a pseudo-terminal raw mode, keys, stop and fatal signals,
// resizes, scrolling and tones (the parent plays the keyboard and reads the
// terminal). The pure parts are in posix_console_test.cpp.

#include "platform/terminal/console_clock.h"
#include "platform/terminal/console_screen.h"
#include "platform/terminal/console_stops.h"
#include "platform/terminal/console_streams.h"
#include "platform/terminal/posix_console_internal.h"
#include "platform/terminal/posix_console_terminfo.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <ctime>
#include <map>
#include <regex>
#include <string>
#include <thread>

using namespace std::chrono_literals;

namespace {
// ---------------------------------------------------------------- standard descriptors

// In a child: closes the descriptors of the set (bit n: descriptor n), guards
// them, and then opens a file. The exit status names what went wrong, 0 for
// nothing.
int GuardInChild(unsigned closedSet, const std::string& file) {
    pid_t pid = fork();
    if (pid == 0) {
        struct stat null {
        }, before[3]{};
        if (stat("/dev/null", &null) != 0) _exit(90);
        for (int fd = 0; fd <= 2; ++fd) fstat(fd, &before[fd]);
        for (int fd = 0; fd <= 2; ++fd)
            if (closedSet & (1u << fd)) ::close(fd);
        platform::GuardStandardDescriptors();
        int opened = ::open(file.c_str(), O_RDONLY);
        if (opened <= 2) _exit(10 + opened); // the file took a standard descriptor
        for (int fd = 0; fd <= 2; ++fd) {
            struct stat now {};
            if (fstat(fd, &now) != 0) _exit(20 + fd); // still closed
            bool wasClosed = (closedSet & (1u << fd)) != 0;
            const struct stat& want = wasClosed ? null : before[fd];
            if (now.st_dev != want.st_dev || now.st_ino != want.st_ino) _exit(30 + fd); // not /dev/null, or replaced
            if (wasClosed && (fcntl(fd, F_GETFL) & O_ACCMODE) != O_RDWR) _exit(40 + fd);
        }
        _exit(0);
    }
    int status = 0;
    waitpid(pid, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : 1000 + WTERMSIG(status);
}

TEST(PosixConsoleDescriptors, ClosedStandardDescriptorsGetDevNullAndNoFileTakesThem) {
    char path[] = "/tmp/lvlorder-guard-XXXXXX";
    int made = mkstemp(path);
    ASSERT_GE(made, 0);
    ::close(made);
    struct Case {
        const char* Name;
        unsigned Closed;
    } cases[] = {
        {"none closed", 0},      {"input", 1},     {"output", 2}, {"error", 4}, {"input and error", 5},
        {"output and error", 6}, {"all three", 7},
    };
    for (const Case& c : cases) EXPECT_EQ(GuardInChild(c.Closed, path), 0) << c.Name;
    ::unlink(path);
}

// ---------------------------------------------------------------- on a terminal

// A child process that runs a piece of console code on a pseudo-terminal
// (or with a pipe as its standard input), as an xterm; the parent plays the
// keyboard.
class ConsoleChild {
public:
    ConsoleChild(void (*body)(), bool stdinPipe = false, const char* term = "xterm") {
        winsize ws{};
        ws.ws_row = 25;
        ws.ws_col = 80;
        if (openpty(&master_, &slave_, nullptr, nullptr, &ws) != 0) return;
        int pipeFds[2] = {-1, -1};
        if (stdinPipe && pipe(pipeFds) != 0) return;
        pid_ = fork();
        if (pid_ == 0) {
            setsid();
            ioctl(slave_, TIOCSCTTY, 0);
            setenv("TERM", term, 1);
            dup2(stdinPipe ? pipeFds[0] : slave_, 0);
            dup2(slave_, 1);
            dup2(slave_, 2);
            ::close(master_);
            if (stdinPipe) {
                ::close(pipeFds[0]);
                ::close(pipeFds[1]);
            }
            body();
            _exit(99); // the body ends the process itself
        }
        if (stdinPipe) {
            ::close(pipeFds[0]);
            pipe_ = pipeFds[1];
        }
    }
    ~ConsoleChild() {
        if (pid_ > 0 && !exited_) {
            kill(pid_, SIGKILL);
            waitpid(pid_, nullptr, 0);
        }
        for (int fd : {master_, slave_, pipe_})
            if (fd >= 0) ::close(fd);
    }

    // Keys on the terminal, or bytes into the pipe.
    void Type(const std::string& bytes) {
        if (::write(pipe_ >= 0 ? pipe_ : master_, bytes.data(), bytes.size()) < 0) ADD_FAILURE() << "write";
    }
    void ClosePipe() {
        ::close(pipe_);
        pipe_ = -1;
    }
    void Signal(int sig) { kill(pid_, sig); }
    // The terminal goes away, as when its window is closed.
    void CloseTerminal() {
        ::close(master_);
        master_ = -1;
    }

    // Reads output until it holds the text or the time is up.
    bool WaitForOutput(const std::string& text, std::chrono::milliseconds timeout = 5000ms) {
        auto deadline = std::chrono::steady_clock::now() + timeout;
        while (Output.find(text) == std::string::npos) {
            if (std::chrono::steady_clock::now() > deadline) return false;
            Pump(20);
        }
        return true;
    }
    // Waits for the end of the child; the exit status, -signal, or -1000 on a timeout.
    int WaitForExit(std::chrono::milliseconds timeout = 5000ms) {
        auto deadline = std::chrono::steady_clock::now() + timeout;
        int status = 0;
        for (;;) {
            Pump(10);
            pid_t r = waitpid(pid_, &status, WNOHANG);
            if (r == pid_) break;
            if (std::chrono::steady_clock::now() > deadline) return -1000;
        }
        exited_ = true;
        while (Pump(20)) {}
        if (WIFSIGNALED(status)) return -WTERMSIG(status);
        return WEXITSTATUS(status);
    }
    termios Modes() const {
        termios t{};
        tcgetattr(slave_, &t);
        return t;
    }
    static bool Raw(const termios& t) { return (t.c_lflag & (ICANON | ECHO | ISIG)) == 0; }
    static bool Cooked(const termios& t) { return (t.c_lflag & (ICANON | ECHO | ISIG)) == (ICANON | ECHO | ISIG); }

    std::string Output;

private:
    bool Pump(int ms) {
        pollfd p{master_, POLLIN, 0};
        if (poll(&p, 1, ms) <= 0) return false;
        char buf[4096];
        ssize_t n = ::read(master_, buf, sizeof buf);
        if (n <= 0) return false;
        Output.append(buf, static_cast<std::size_t>(n));
        return true;
    }
    int master_ = -1, slave_ = -1, pipe_ = -1;
    pid_t pid_ = -1;
    bool exited_ = false;
};

void Say(const std::string& text) { platform::WriteText(text, false); }

// The xterm description's sequences for the end of every attribute and for
// the terminal's own colours.
const std::string XtermPlain = "\x1b(B\x1b[m";
const std::string XtermOwnColors = "\x1b[39;49m";

// A stop's kind, as the reading child says it.
std::string KindName(platform::StopKind kind) {
    switch (kind) {
    case platform::StopKind::None:
        return "none";
    case platform::StopKind::Interrupt:
        return "interrupt";
    case platform::StopKind::Quit:
        return "quit";
    case platform::StopKind::Terminate:
        return "terminate";
    case platform::StopKind::HangUp:
        return "hang-up";
    case platform::StopKind::ReaderGone:
        return "reader-gone";
    case platform::StopKind::Other:
        return "other";
    }
    return "?";
}

// Reads keys and says what they were, until end of input, a stop or six keys.
void ReadKeysBody() {
    platform::ConsoleStart();
    Say("[ready]");
    for (int i = 0; i < 6; ++i) {
        platform::KeyResult k = platform::ReadKey();
        if (k.Status == platform::KeyStatus::Key) Say("<" + std::to_string(k.Code) + ">");
        if (k.Status == platform::KeyStatus::EndOfInput) {
            // And it stays so, for the blocking and the polling read alike.
            bool again = platform::ReadKey().Status == platform::KeyStatus::EndOfInput &&
                         platform::PollKey().Status == platform::KeyStatus::EndOfInput;
            Say(again ? "<end>" : "<end once>");
            break;
        }
        if (k.Status == platform::KeyStatus::Stopped)
            Say("<stopped " + std::to_string(k.StoppedBy.HostCode) + " pending " +
                std::to_string(platform::PendingStop().HostCode) + " " + KindName(k.StoppedBy.Kind) + " status " +
                std::to_string(platform::StopStatus(k.StoppedBy)) + ">");
        if (k.Status != platform::KeyStatus::Key) break;
    }
    Say("[done]");
    platform::EndProcess(7);
}

TEST(PosixConsoleTerminal, RawWhileRunningAndCookedAgainAfterTheExit) {
    ConsoleChild child(ReadKeysBody);
    ASSERT_TRUE(child.WaitForOutput("[ready]"));
    EXPECT_TRUE(ConsoleChild::Raw(child.Modes()));
    child.Type("\x04"); // Ctrl-D would end a cooked read; here it is just a key
    ASSERT_TRUE(child.WaitForOutput("<4>"));
    child.Signal(SIGHUP);
    EXPECT_EQ(child.WaitForExit(), 7);
    EXPECT_TRUE(ConsoleChild::Cooked(child.Modes()));
    std::string tail = child.Output.substr(child.Output.rfind("[done]"));
    EXPECT_NE(tail.find(XtermPlain + XtermOwnColors), std::string::npos) << "attributes and colours reset";
    EXPECT_NE(tail.find("\x1b[r"), std::string::npos) << "scroll region reset";
    EXPECT_NE(tail.find("\x1b[?25h"), std::string::npos) << "cursor shown";
    EXPECT_EQ(child.Output.find("\x1b[?1049h"), std::string::npos) << "no alternate screen";
    EXPECT_EQ(child.Output.find("\x1b[2J"), std::string::npos) << "screen not cleared";
}

TEST(PosixConsoleTerminal, KeysOfSeveralBytesAreOneKeystrokeEach) {
    ConsoleChild child(ReadKeysBody);
    ASSERT_TRUE(child.WaitForOutput("[ready]"));
    child.Type("\x1b"); // Escape on its own: no more bytes follow
    ASSERT_TRUE(child.WaitForOutput("<27>", 1000ms));
    child.Type("\x1b[A\x1bOP\xC3\xA9\x03y");
    ASSERT_TRUE(child.WaitForOutput("[done]"));
    EXPECT_NE(child.Output.find("<27><0><0><130><3><121>"), std::string::npos) << child.Output;
    EXPECT_EQ(child.WaitForExit(), 7);
}

TEST(PosixConsoleTerminal, StopSignalEndsAWaitingReadAtOnce) {
    ConsoleChild child(ReadKeysBody);
    ASSERT_TRUE(child.WaitForOutput("[ready]"));
    std::this_thread::sleep_for(100ms); // let it block in the read
    auto start = std::chrono::steady_clock::now();
    child.Signal(SIGTERM);
    ASSERT_TRUE(child.WaitForOutput("<stopped 15 pending 15 terminate status 143>", 2000ms)) << child.Output;
    EXPECT_LT(std::chrono::steady_clock::now() - start, 500ms);
    EXPECT_EQ(child.WaitForExit(), 7);
}

// Every signal whose default action would end the process ends the wait as
// a stop instead, of its kind and with the status a shell gives for the
// signal, and the child still ends through its own exit.
TEST(PosixConsoleTerminal, EverySignalThatWouldEndTheProcessIsAStop) {
    struct Case {
        const char* Name;
        int Signal;
        const char* Kind;
    } cases[] = {
        {"SIGHUP", SIGHUP, "hang-up"},       {"SIGINT", SIGINT, "interrupt"},
        {"SIGQUIT", SIGQUIT, "quit"},        {"SIGTERM", SIGTERM, "terminate"},
        {"SIGPIPE", SIGPIPE, "reader-gone"}, {"SIGALRM", SIGALRM, "other"},
        {"SIGUSR1", SIGUSR1, "other"},       {"SIGUSR2", SIGUSR2, "other"},
        {"SIGXCPU", SIGXCPU, "other"},       {"SIGXFSZ", SIGXFSZ, "other"},
        {"SIGVTALRM", SIGVTALRM, "other"},   {"SIGPROF", SIGPROF, "other"},
        {"SIGIO", SIGIO, "other"},           {"SIGPWR", SIGPWR, "other"},
        {"SIGRTMIN", SIGRTMIN, "other"},     {"SIGRTMIN+7", SIGRTMIN + 7, "other"},
        {"SIGRTMAX", SIGRTMAX, "other"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        ConsoleChild child(ReadKeysBody);
        ASSERT_TRUE(child.WaitForOutput("[ready]"));
        child.Signal(c.Signal);
        std::string said = "<stopped " + std::to_string(c.Signal) + " pending " + std::to_string(c.Signal) + " " +
                           c.Kind + " status " + std::to_string(128 + c.Signal) + ">";
        EXPECT_TRUE(child.WaitForOutput(said, 2000ms)) << child.Output;
        EXPECT_EQ(child.WaitForExit(), 7);
        EXPECT_TRUE(ConsoleChild::Cooked(child.Modes()));
    }
}

// The same, with SIGUSR1 ignored from the start, as nohup leaves SIGHUP.
void IgnoredSignalBody() {
    signal(SIGUSR1, SIG_IGN);
    ReadKeysBody();
}

TEST(PosixConsoleTerminal, ASignalIgnoredFromTheStartStaysIgnored) {
    ConsoleChild child(IgnoredSignalBody);
    ASSERT_TRUE(child.WaitForOutput("[ready]"));
    child.Signal(SIGUSR1);
    child.Type("k");
    ASSERT_TRUE(child.WaitForOutput("<107>")) << child.Output;
    child.Signal(SIGTERM);
    EXPECT_TRUE(child.WaitForOutput("<stopped 15 pending 15 terminate status 143>")) << child.Output;
    EXPECT_EQ(child.WaitForExit(), 7);
}

// Standard output a pipe whose reader has gone; the result is told by the
// exit status: 100 + the stop signal, 50 for no stop.
template <bool IgnoreSigpipe>
void ReaderGoneBody() {
    if (IgnoreSigpipe) signal(SIGPIPE, SIG_IGN);
    platform::ConsoleStart();
    int fds[2];
    if (pipe(fds) != 0) _exit(98);
    ::close(fds[0]);
    dup2(fds[1], 1);
    ::close(fds[1]);
    Say("lost");
    platform::KeyResult first = platform::ReadKey();
    // It stays so, and the next output is not tried again.
    Say("lost too");
    platform::KeyResult again = platform::PollKey();
    bool same = again.Status == first.Status && again.StoppedBy.HostCode == first.StoppedBy.HostCode &&
                platform::PendingStop().HostCode == first.StoppedBy.HostCode &&
                first.StoppedBy.Kind == platform::StopKind::ReaderGone;
    if (first.Status != platform::KeyStatus::Stopped || !same) platform::EndProcess(50);
    platform::EndProcess(100 + first.StoppedBy.HostCode);
}

TEST(PosixConsoleTerminal, AWriteToAPipeWithoutReaderIsAStopNotADeath) {
    for (bool ignored : {false, true}) {
        SCOPED_TRACE(ignored ? "SIGPIPE ignored" : "SIGPIPE default");
        ConsoleChild child(ignored ? ReaderGoneBody<true> : ReaderGoneBody<false>);
        EXPECT_EQ(child.WaitForExit(), 100 + SIGPIPE);
        EXPECT_TRUE(ConsoleChild::Cooked(child.Modes()));
    }
}

// The terminal hangs up under the program (SIGHUP held back, so only the
// failing write can tell).
void TerminalGoneBody() {
    sigset_t hup;
    sigemptyset(&hup);
    sigaddset(&hup, SIGHUP);
    sigprocmask(SIG_BLOCK, &hup, nullptr);
    platform::ConsoleStart();
    Say("[ready]");
    platform::PollKey();
    for (int i = 0; i < 500; ++i) {
        Say("x");
        platform::KeyResult k = platform::PollKey();
        if (k.Status == platform::KeyStatus::Stopped && k.StoppedBy.Kind == platform::StopKind::HangUp)
            platform::EndProcess(100 + k.StoppedBy.HostCode);
        std::this_thread::sleep_for(10ms);
    }
    platform::EndProcess(50);
}

TEST(PosixConsoleTerminal, AWriteToATerminalThatHasGoneIsAHangUp) {
    ConsoleChild child(TerminalGoneBody);
    ASSERT_TRUE(child.WaitForOutput("[ready]"));
    child.CloseTerminal();
    EXPECT_EQ(child.WaitForExit(), 100 + SIGHUP);
}

TEST(PosixConsoleTerminal, PipedInputGivesItsBytesAsKeysThenTheEnd) {
    ConsoleChild child(ReadKeysBody, true);
    child.Type("ab\x1b[B\x1b");
    child.ClosePipe();
    ASSERT_TRUE(child.WaitForOutput("[done]"));
    EXPECT_NE(child.Output.find("<97><98><0><27><end>"), std::string::npos) << child.Output;
    EXPECT_EQ(child.WaitForExit(), 7);
}

void AbortBody() {
    platform::ConsoleStart();
    platform::SetCursorVisible(false);
    platform::SetColors(14, 1);
    Say("[ready]");
    platform::PollKey(); // flushes
    std::this_thread::sleep_for(200ms);
    std::abort();
}

TEST(PosixConsoleTerminal, FatalSignalStillRestoresTheTerminal) {
    ConsoleChild child(AbortBody);
    ASSERT_TRUE(child.WaitForOutput("[ready]"));
    EXPECT_TRUE(ConsoleChild::Raw(child.Modes()));
    EXPECT_EQ(child.WaitForExit(), -SIGABRT);
    EXPECT_TRUE(ConsoleChild::Cooked(child.Modes()));
    std::string tail = child.Output.substr(child.Output.rfind("[ready]"));
    EXPECT_NE(tail.find(XtermPlain + XtermOwnColors), std::string::npos);
    EXPECT_NE(tail.find("\x1b[?25h"), std::string::npos);
}

void ScreenCallsBody() {
    platform::ConsoleStart();
    std::string said;
    auto say = [&](const char* what, int rc) { said += std::string(what) + "=" + std::to_string(rc) + " "; };
    say("window 5-10", platform::SetTextWindow(5, 10));
    say("row 4", platform::MoveCursor(4, 1));
    say("row 11", platform::MoveCursor(11, 1));
    say("column 81", platform::MoveCursor(5, 81));
    say("row 10 column 80", platform::MoveCursor(10, 80));
    say("window 20-26", platform::SetTextWindow(20, 26));
    say("window 9-8", platform::SetTextWindow(9, 8));
    say("whole", platform::SetTextWindow(0, 0));
    say("row 25", platform::MoveCursor(25, 1));
    platform::MoveCursor(1, 1);
    Say(said);
    platform::EndProcess(0);
}

TEST(PosixConsoleTerminal, CursorAndWindowStayOnTheScreen) {
    ConsoleChild child(ScreenCallsBody);
    ASSERT_EQ(child.WaitForExit(), 0);
    std::string said = child.Output; // joined again where the line wrapped
    std::erase(said, '\r');
    std::erase(said, '\n');
    for (const char* expected : {"window 5-10=0", "row 4=5", "row 11=5", "column 81=5", "row 10 column 80=0",
                                 "window 20-26=5", "window 9-8=5", "whole=0", "row 25=0"})
        EXPECT_NE(said.find(expected), std::string::npos) << expected;
    EXPECT_NE(child.Output.find("\x1b[5;10r"), std::string::npos);
}

// Draws a screen with a scrolled text window and a line that runs on, then
// waits for a key; a resize meanwhile draws the screen again from the copy.
void RedrawBody() {
    platform::ConsoleStart();
    platform::SetColors(14, 1);
    platform::SetTextWindow(0, 0);
    platform::ClearTextWindow();
    platform::MoveCursor(1, 1);
    Say("top line");
    platform::MoveCursor(3, 75);
    Say("runs on to the next row");
    platform::SetTextWindow(20, 22);
    platform::SetColors(11, 1);
    platform::ClearTextWindow();
    for (int n = 1; n <= 5; ++n) platform::WriteText("line " + std::to_string(n), true);
    Say("[drawn]");
    platform::SetCursorVisible(false);
    platform::ReadKey();
    platform::EndProcess(0);
}

// The rows of the last full repaint in the output: each row's text with the
// colour sequences taken out.
std::map<int, std::string> RepaintedRows(const std::string& output) {
    std::map<int, std::string> rows;
    std::size_t start = output.rfind("\x1b[2J");
    if (start == std::string::npos) return rows;
    static const std::regex rowStart("\x1b\\[(\\d+);1H");
    std::string rest = output.substr(start);
    std::sregex_iterator it(rest.begin(), rest.end(), rowStart), end;
    for (; it != end; ++it) {
        int row = std::stoi((*it)[1]);
        std::size_t at = static_cast<std::size_t>(it->position() + it->length());
        std::string text;
        while (at < rest.size()) {
            if (rest[at] != '\x1b') {
                text += rest[at++];
                continue;
            }
            if (rest.compare(at, 3, "\x1b(B") == 0) { // the character set, part of xterm's sgr0
                at += 3;
                continue;
            }
            std::size_t fin = rest.find_first_not_of("[0123456789;", at + 1);
            if (fin == std::string::npos || rest[fin] != 'm') break; // the row has ended
            at = fin + 1;
        }
        rows[row] = text;
    }
    return rows;
}

TEST(PosixConsoleTerminal, AResizeDrawsTheScreenAgainFromItsCopy) {
    ConsoleChild child(RedrawBody);
    ASSERT_TRUE(child.WaitForOutput("[drawn]"));
    std::this_thread::sleep_for(100ms); // let it wait for the key
    std::size_t before = child.Output.size();
    child.Signal(SIGWINCH);
    ASSERT_TRUE(child.WaitForOutput("\x1b[?25l\x1b[H\x1b[2J")) << "no repaint";
    child.WaitForOutput("\x1b[20;22r\x1b[22;8H", 1000ms);
    std::map<int, std::string> rows = RepaintedRows(child.Output.substr(before));
    ASSERT_EQ(rows.size(), 25u);
    auto trimmed = [](std::string t) { return t.erase(t.find_last_not_of(' ') + 1); };
    for (auto& [row, text] : rows) EXPECT_EQ(text.size(), 80u) << "row " << row;
    EXPECT_EQ(trimmed(rows[1]), "top line");
    EXPECT_EQ(rows[3].substr(74), "runs o");
    EXPECT_EQ(trimmed(rows[4]), "n to the next row");
    // Five lines through a window of three rows: the last two, and the blank
    // row the last line end scrolled in, with the marker written on it.
    EXPECT_EQ(trimmed(rows[20]), "line 4");
    EXPECT_EQ(trimmed(rows[21]), "line 5");
    EXPECT_EQ(trimmed(rows[22]), "[drawn]");
    for (int row : {2, 5, 19, 23, 25}) EXPECT_EQ(trimmed(rows[row]), "") << "row " << row;
    // Then the window, the cursor after the marker, the colours in force, and
    // the cursor left hidden.
    std::string tail = child.Output.substr(child.Output.rfind("\x1b[2J"));
    EXPECT_NE(tail.find("\x1b[20;22r\x1b[22;8H" + XtermPlain + "\x1b[96m\x1b[44m"), std::string::npos);
    EXPECT_EQ(tail.find("\x1b[?25h"), std::string::npos);
    child.Type("x");
    EXPECT_EQ(child.WaitForExit(), 0);
}

// The screen as a VT52 shows it: the cursor addressed by ESC Y, rows erased
// by ESC K and ESC J, and no scroll region.
std::vector<std::string> Vt52Screen(const std::string& output, int rows = 25) {
    std::vector<std::string> screen(static_cast<std::size_t>(rows), std::string(80, ' '));
    int row = 0, column = 0;
    for (std::size_t i = 0; i < output.size(); ++i) {
        char ch = output[i];
        if (ch == '\x1b' && i + 1 < output.size()) {
            char op = output[++i];
            if (op == 'Y' && i + 2 < output.size()) {
                row = output[i + 1] - 32;
                column = output[i + 2] - 32;
                i += 2;
            } else if (op == 'H') {
                row = column = 0;
            } else if (op == 'K' || op == 'J') {
                for (int r = row; r < (op == 'J' ? rows : row + 1); ++r)
                    for (int c = (r == row ? column : 0); c < 80; ++c)
                        screen[static_cast<std::size_t>(r)][static_cast<std::size_t>(c)] = ' ';
            }
        } else if (ch == '\r') {
            column = 0;
        } else if (ch == '\n') {
            if (row < rows - 1) {
                ++row;
            } else {
                screen.erase(screen.begin());
                screen.push_back(std::string(80, ' '));
            }
        } else if (ch >= ' ' && ch < 0x7F) {
            screen[static_cast<std::size_t>(row)][static_cast<std::size_t>(column)] = ch;
            if (column < 79) ++column;
        }
    }
    return screen;
}

// A terminal without a scroll region (a VT52): a window that scrolls is
// drawn again one row up, in the terminal's own sequences only.
TEST(PosixConsoleTerminal, AWindowScrollsOnATerminalWithoutAScrollRegion) {
    ConsoleChild child(RedrawBody, false, "vt52");
    ASSERT_TRUE(child.WaitForOutput("[drawn]"));
    child.Type("x");
    ASSERT_EQ(child.WaitForExit(), 0);
    EXPECT_EQ(child.Output.find("\x1b["), std::string::npos) << "an ANSI sequence on a VT52";
    std::vector<std::string> screen = Vt52Screen(child.Output);
    auto trimmed = [](std::string t) { return t.erase(t.find_last_not_of(' ') + 1); };
    EXPECT_EQ(trimmed(screen[0]), "top line");
    EXPECT_EQ(trimmed(screen[3]), "n to the next row");
    EXPECT_EQ(trimmed(screen[18]), "");
    EXPECT_EQ(trimmed(screen[19]), "line 4");
    EXPECT_EQ(trimmed(screen[20]), "line 5");
    EXPECT_EQ(trimmed(screen[21]), "[drawn]");
    EXPECT_EQ(trimmed(screen[22]), "");
}

void TonesBody() {
    platform::ConsoleStart();
    auto start = std::chrono::steady_clock::now();
    platform::PlayTone(660, 2);
    platform::PlayTone(550, 2);
    platform::PlayTone(440, 2);
    auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start);
    Say("[tones " + std::to_string(ms.count()) + "]");
    platform::EndProcess(0);
}

TEST(PosixConsoleTerminal, EachToneWaitsForTheOneBefore) {
    ConsoleChild child(TonesBody);
    ASSERT_EQ(child.WaitForExit(), 0);
    auto at = child.Output.find("[tones ");
    ASSERT_NE(at, std::string::npos);
    int ms = std::atoi(child.Output.c_str() + at + 7);
    // The third starts when two tones of 2 ticks (2/18.2 s each) are over, and
    // returns while it sounds.
    EXPECT_GE(ms, 215);
    EXPECT_LT(ms, 400);
    EXPECT_EQ(std::count(child.Output.begin(), child.Output.end(), '\a'), 3);
}

} // namespace
