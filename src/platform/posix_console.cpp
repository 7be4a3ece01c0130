// The console on a POSIX terminal: ANSI/VT control sequences on standard
// output, the keyboard read in raw mode from standard input.
//
// Everything written goes into one buffer, which is written out in one go
// before every wait for a key, every tone and at the end. The terminal is
// put back as it was found on every way out: ConsoleStop, std::exit (atexit)
// and the fatal signals. Every other signal that would end the process only
// raises the stop flag, which the key reads and pauses report, so that the
// program ends through its own exit; so does a terminal that has gone away
// under a write.

#include "platform/console_platform.h"
#include "platform/posix_console_internal.h"

#include <fcntl.h>
#include <langinfo.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <clocale>
#include <csignal>
#include <cstdlib>
#include <ctime>
#include <string>
#include <thread>

namespace platform {

namespace {

using posix_console::Charset;
using Clock = std::chrono::steady_clock;

constexpr int InputFd = 0;
constexpr int OutputFd = 1;
constexpr int Columns = 80;
constexpr int EscapeWaitMs = 50;         // how long an Escape waits for the rest of a sequence
constexpr double TicksPerSecond = 18.2;

// What puts the terminal's display back: attributes reset, scroll region
// reset (with the cursor kept where it is, since setting the region homes
// it), cursor shown.
constexpr char RestoreSequence[] = "\x1b[0m\x1b" "7\x1b[r\x1b" "8\x1b[?25h";

struct TerminalState {
    bool Started = false;
    bool InputIsTerminal = false;
    bool OutputIsTerminal = false;
    bool RawMode = false;
    termios Saved{};
    Charset Chars;
    std::string Out;              // output not yet written
    std::string In;               // keyboard bytes not yet taken
    bool InputEnded = false;
    int ScreenRows = 25;
    int WindowTop = 1, WindowBottom = 25;
    bool WholeWindow = true;
    int Row = 1, Column = 1;      // the cursor; Column 81 = past the last column
    bool PositionKnown = false;   // false until the cursor is first placed: the
                                  // terminal's cursor is wherever the shell left it
    int Fore = 7, Back = 0;
    bool Color = false;
    Clock::time_point ToneEnds{};
};
TerminalState Term;

// Read by the signal handlers, so kept apart from the rest.
volatile std::sig_atomic_t StopSignal = 0;
volatile std::sig_atomic_t RawModeSet = 0;
termios SavedForSignals{};
struct sigaction PreviousFatal[NSIG];

// Every signal whose default action ends the process, apart from the faults
// below: each one ends the run through the program's exit instead, with the
// board's files put right and the terminal restored. The real-time signals
// (SIGRTMIN..SIGRTMAX, known only at run time) are added to these.
constexpr int StopSignals[] = {
    SIGHUP, SIGINT, SIGQUIT, SIGPIPE, SIGALRM, SIGTERM, SIGUSR1, SIGUSR2,
    SIGXCPU, SIGXFSZ, SIGVTALRM, SIGPROF,
#ifdef SIGIO
    SIGIO,
#endif
#if defined(SIGPOLL) && (!defined(SIGIO) || SIGPOLL != SIGIO)
    SIGPOLL,
#endif
#ifdef SIGPWR
    SIGPWR,
#endif
#ifdef SIGSTKFLT
    SIGSTKFLT,
#endif
};
// Faults of the program itself: the terminal is restored and the signal
// goes on to its default action (or to whoever had it before).
constexpr int FatalSignals[] = {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT, SIGTRAP, SIGSYS};

// A write that found the terminal (or pipe) gone stops the run as the
// signal would have: SIGPIPE for a reader that has gone, SIGHUP for a
// terminal that has hung up. A signal that came first keeps its number.
void StopForLostOutput(int err) {
    int sig = err == EPIPE ? SIGPIPE : SIGHUP;
    if (StopSignal == 0) StopSignal = sig;
}

bool OutputGone = false; // a write failed for good: nothing more is written

// Waits until the output takes bytes again; false after the time is up.
bool WaitForOutput(int timeoutMs) {
    pollfd p{OutputFd, POLLOUT, 0};
    for (;;) {
        int rc = ::poll(&p, 1, timeoutMs);
        if (rc > 0) return (p.revents & POLLOUT) != 0 || (p.revents & (POLLERR | POLLHUP)) != 0;
        if (rc == 0) return false;
        if (errno != EINTR) return false;
    }
}

// How long a write may wait for the output once the run is stopping (or
// the output does not block): an output that nobody reads must not keep
// the program from ending.
constexpr int StoppingOutputWaitMs = 1000;

void WriteAll(const char* data, std::size_t size) {
    while (size > 0 && !OutputGone) {
        // Once a stop is pending, a full pipe or a held terminal gets a
        // limited time to take the rest.
        if (StopSignal != 0 && !WaitForOutput(StoppingOutputWaitMs)) {
            OutputGone = true;
            return;
        }
        ssize_t n = ::write(OutputFd, data, size);
        if (n < 0) {
            if (errno == EINTR) continue;
            if (errno == EAGAIN || errno == EWOULDBLOCK) {
                if (WaitForOutput(StoppingOutputWaitMs)) continue;
            } else if (errno == EPIPE || errno == EIO || errno == ENXIO) {
                StopForLostOutput(errno);
            }
            OutputGone = true; // nothing more can be shown
            return;
        }
        data += n;
        size -= static_cast<std::size_t>(n);
    }
}

void Flush() {
    if (Term.Out.empty()) return;
    if (OutputGone) {
        Term.Out.clear();
        return;
    }
    WriteAll(Term.Out.data(), Term.Out.size());
    Term.Out.clear();
}

void Emit(const std::string& s) { Term.Out += s; }

void EmitCursor(int row, int column) {
    Emit("\x1b[" + std::to_string(row) + ";" + std::to_string(column) + "H");
}

void StopHandler(int sig) { StopSignal = sig; }

// Async-signal-safe: write(2) and tcsetattr only.
void RestoreFromSignal() {
    const char* p = RestoreSequence;
    std::size_t left = sizeof RestoreSequence - 1;
    while (left > 0) {
        ssize_t n = ::write(OutputFd, p, left);
        if (n < 0) {
            if (errno == EINTR) continue;
            break;
        }
        p += n;
        left -= static_cast<std::size_t>(n);
    }
    if (RawModeSet) {
        ::tcsetattr(InputFd, TCSAFLUSH, &SavedForSignals);
        RawModeSet = 0;
    }
}

void FatalHandler(int sig, siginfo_t* info, void*) {
    RestoreFromSignal();
    // Hand the signal to whoever had it before (the default action, or a
    // sanitizer's report). A fault raised by the processor comes again when
    // the handler returns; one sent or raised is sent again, and so are a
    // trap and a refused system call, whose instruction is not run again.
    sigaction(sig, &PreviousFatal[sig], nullptr);
    if (info == nullptr || info->si_code <= 0 || sig == SIGABRT || sig == SIGTRAP || sig == SIGSYS) raise(sig);
}

void RestoreAtExit() { ConsoleStop(); }

// A signal that whoever started the program set to be ignored (nohup's
// SIGHUP, a background job's SIGINT and SIGQUIT) stays ignored.
bool Ignored(int sig, struct sigaction* previous = nullptr) {
    struct sigaction now {};
    if (sigaction(sig, nullptr, &now) != 0) return true; // not a signal this host has
    if (previous != nullptr) *previous = now;
    return (now.sa_flags & SA_SIGINFO) == 0 && now.sa_handler == SIG_IGN;
}

void InstallSignals() {
    struct sigaction sa {};
    sa.sa_handler = StopHandler;
    sigemptyset(&sa.sa_mask);
    sa.sa_flags = 0; // no SA_RESTART: a wait is cut short and sees the flag
    auto installStop = [&](int sig) {
        if (!Ignored(sig)) sigaction(sig, &sa, nullptr);
    };
    for (int sig : StopSignals) installStop(sig);
    for (int sig = SIGRTMIN; sig <= SIGRTMAX; ++sig) installStop(sig);

    struct sigaction fatal {};
    fatal.sa_sigaction = FatalHandler;
    sigemptyset(&fatal.sa_mask);
    fatal.sa_flags = SA_SIGINFO;
    for (int sig : FatalSignals)
        if (!Ignored(sig, &PreviousFatal[sig])) sigaction(sig, &fatal, nullptr);
}

void EnterRawMode() {
    if (!Term.InputIsTerminal || Term.RawMode) return;
    if (tcgetattr(InputFd, &Term.Saved) != 0) return;
    termios raw = Term.Saved;
    raw.c_iflag &= ~static_cast<tcflag_t>(BRKINT | ICRNL | INPCK | ISTRIP | IXON);
    raw.c_cflag |= CS8;
    raw.c_lflag &= ~static_cast<tcflag_t>(ECHO | ICANON | IEXTEN | ISIG);
    raw.c_cc[VMIN] = 0;
    raw.c_cc[VTIME] = 0;
    SavedForSignals = Term.Saved;
    RawModeSet = 1;
    if (tcsetattr(InputFd, TCSAFLUSH, &raw) != 0) {
        RawModeSet = 0;
        return;
    }
    Term.RawMode = true;
}

int SizeRows() {
    winsize ws{};
    if (Term.OutputIsTerminal && ioctl(OutputFd, TIOCGWINSZ, &ws) == 0 && ws.ws_row > 0)
        return ws.ws_row;
    return 0;
}

// The screen's rows as the text window counts them.
int KnownScreenRows() {
    int rows = SizeRows();
    return rows > 0 ? rows : 25;
}

// The cursor to column 1 of the next row; on the window's last row the
// window scrolls up instead.
void LineEnd() {
    Emit("\r\n");
    if (Term.Row < Term.WindowBottom) ++Term.Row;
    Term.Column = 1;
}

// Waits until a byte can be read or the time is up (a negative time: no
// limit) or a stop signal came. True when reading will not block.
bool WaitForInput(int timeoutMs) {
    auto deadline = Clock::now() + std::chrono::milliseconds(timeoutMs);
    for (bool first = true;; first = false) {
        if (StopSignal != 0) return false;
        int slice = 100; // a stop signal between the check and the poll is seen in this time
        if (timeoutMs >= 0) {
            auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
            if (left <= 0 && !first) return false;
            if (left < 0) left = 0;
            if (left < slice) slice = static_cast<int>(left);
        }
        pollfd p{InputFd, POLLIN, 0};
        int rc = ::poll(&p, 1, slice);
        if (rc > 0) return true; // data, or hang-up / error that read will report
        if (rc < 0 && errno != EINTR) return true;
        if (timeoutMs == 0) return false;
    }
}

// Reads what is there into the input buffer. False at end of input.
bool ReadAvailable() {
    char buf[256];
    for (;;) {
        ssize_t n = ::read(InputFd, buf, sizeof buf);
        if (n > 0) {
            Term.In.append(buf, static_cast<std::size_t>(n));
            return true;
        }
        if (n == 0) {
            Term.InputEnded = true;
            return false;
        }
        if (errno == EINTR) {
            if (StopSignal != 0) return true;
            continue;
        }
        if (errno == EAGAIN || errno == EWOULDBLOCK) return true;
        Term.InputEnded = true; // EIO on a terminal that has gone away
        return false;
    }
}

// One keystroke from the buffer, reading more where a sequence has begun.
// NoKey when the buffer is empty.
KeyResult TakeKey() {
    if (Term.In.empty()) return {KeyStatus::NoKey, 0};
    auto key = posix_console::DecodeKey(Term.Chars, Term.In, Term.InputEnded);
    while (!key.Complete) {
        // The start of a longer keystroke: its rest follows at once when it is one.
        bool more = !Term.InputEnded && WaitForInput(EscapeWaitMs) && ReadAvailable();
        key = posix_console::DecodeKey(Term.Chars, Term.In, !more || Term.InputEnded);
    }
    Term.In.erase(0, key.Length);
    return {KeyStatus::Key, key.Code};
}

} // namespace

void CatchStopSignals() { InstallSignals(); }

void PrintText(const std::string& text, bool toError) {
    const int fd = toError ? 2 : OutputFd;
    const char* data = text.data();
    std::size_t size = text.size();
    while (size > 0) {
        ssize_t n = ::write(fd, data, size);
        if (n < 0) {
            if (errno == EINTR) continue;
            if (errno == EPIPE && StopSignal == 0) StopSignal = SIGPIPE;
            return;
        }
        data += n;
        size -= static_cast<std::size_t>(n);
    }
}

std::string ShownText(const std::string& cp437) {
    static const Charset chars = [] {
        std::setlocale(LC_ALL, "");
        return posix_console::MakeCharset(nl_langinfo(CODESET));
    }();
    return posix_console::ToCharset(chars, cp437);
}

void GuardStandardDescriptors() {
    for (int fd = 0; fd <= 2; ++fd) {
        if (fcntl(fd, F_GETFD) != -1 || errno != EBADF) continue;
        // The lowest free descriptor is this one, since the lower ones are open.
        int opened = ::open("/dev/null", O_RDWR | O_NOCTTY);
        if (opened < 0) opened = ::open("/", O_RDONLY | O_DIRECTORY); // no /dev/null: hold the place
        if (opened < 0 || opened == fd) continue;
        ::dup2(opened, fd);
        ::close(opened);
    }
}

void ConsoleStart() {
    if (Term.Started) return;
    std::setlocale(LC_ALL, "");
    Term.Chars = posix_console::MakeCharset(nl_langinfo(CODESET));
    Term.InputIsTerminal = isatty(InputFd) == 1;
    Term.OutputIsTerminal = isatty(OutputFd) == 1;
    Term.ScreenRows = KnownScreenRows();
    Term.WindowTop = 1;
    Term.WindowBottom = Term.ScreenRows;
    Term.WholeWindow = true;
    Term.Color = ProbeTerminal().Color;
    InstallSignals();
    EnterRawMode();
    Term.Started = true;
    static bool atExitSet = false;
    if (!atExitSet) {
        std::atexit(RestoreAtExit);
        atExitSet = true;
    }
}

void ConsoleStop() {
    if (!Term.Started) return;
    Flush();
    WriteAll(RestoreSequence, sizeof RestoreSequence - 1);
    if (Term.RawMode) {
        tcsetattr(InputFd, TCSAFLUSH, &Term.Saved);
        Term.RawMode = false;
    }
    RawModeSet = 0;
    Term.Started = false;
}

TerminalInfo ProbeTerminal() {
    TerminalInfo info;
    info.IsTerminal = isatty(OutputFd) == 1;
    info.Columns = 80;
    info.Rows = 0;
    if (info.IsTerminal) {
        winsize ws{};
        if (ioctl(OutputFd, TIOCGWINSZ, &ws) == 0) {
            info.Rows = ws.ws_row;
            if (ws.ws_col > 0) info.Columns = ws.ws_col;
        }
        const char* term = std::getenv("TERM");
        const char* noColor = std::getenv("NO_COLOR");
        info.Color = term != nullptr && *term != '\0' && std::string(term) != "dumb" &&
                     (noColor == nullptr || *noColor == '\0');
    }
    Term.Color = info.Color;
    return info;
}

int MoveCursor(int row, int column) {
    int r = row == 0 ? Term.Row : row;
    int c = column == 0 ? (Term.Column > Columns ? Columns : Term.Column) : column;
    if (row != 0 && (row < Term.WindowTop || row > Term.WindowBottom)) return 5;
    if (column != 0 && (column < 1 || column > Columns)) return 5;
    if (row != 0 && column != 0) Term.PositionKnown = true;
    Term.Row = r;
    Term.Column = c;
    if (Term.PositionKnown)
        EmitCursor(r, c);
    else if (row != 0)
        Emit("\x1b[" + std::to_string(r) + "d");
    else if (column != 0)
        Emit("\x1b[" + std::to_string(c) + "G");
    return 0;
}

void SetCursorVisible(bool visible) { Emit(visible ? "\x1b[?25h" : "\x1b[?25l"); }

void SetColors(int fore, int back) {
    Term.Fore = fore;
    Term.Back = back;
    Emit(posix_console::ColorSequence(fore, back, Term.Color));
}

void WriteText(const std::string& text, bool endLine) {
    // Every character takes one cell, so the terminal's cursor keeps to ours.
    for (char ch : text) {
        if (Term.Column > Columns) LineEnd();
        Emit(Term.Chars.Glyph[static_cast<unsigned char>(ch)]);
        ++Term.Column;
    }
    if (endLine) LineEnd();
}

int SetTextWindow(int top, int bottom) {
    int rows = KnownScreenRows();
    if (top == 0 && bottom == 0) {
        Term.ScreenRows = rows;
        Term.WindowTop = 1;
        Term.WindowBottom = rows;
        Term.WholeWindow = true;
        Emit("\x1b[r");
    } else {
        if (top < 1 || bottom > rows || top > bottom) return 5;
        Term.WindowTop = top;
        Term.WindowBottom = bottom;
        Term.WholeWindow = false;
        Emit("\x1b[" + std::to_string(top) + ";" + std::to_string(bottom) + "r");
    }
    Term.Row = Term.WindowTop;
    Term.Column = 1;
    Term.PositionKnown = true;
    EmitCursor(Term.Row, Term.Column);
    return 0;
}

void ClearTextWindow() {
    // Erasing takes the background of the colours in force.
    for (int r = Term.WindowTop; r <= Term.WindowBottom; ++r) {
        EmitCursor(r, 1);
        Emit("\x1b[2K");
    }
    Term.Row = Term.WindowTop;
    Term.Column = 1;
    Term.PositionKnown = true;
    EmitCursor(Term.Row, Term.Column);
}

KeyResult PollKey() {
    Flush();
    if (StopSignal != 0) return {KeyStatus::Stopped, StopSignal};
    if (Term.In.empty() && !Term.InputEnded && WaitForInput(0)) ReadAvailable();
    if (StopSignal != 0) return {KeyStatus::Stopped, StopSignal};
    KeyResult key = TakeKey();
    if (key.Status == KeyStatus::NoKey && Term.InputEnded) return {KeyStatus::EndOfInput, 0};
    return key;
}

KeyResult ReadKey() {
    Flush();
    for (;;) {
        if (StopSignal != 0) return {KeyStatus::Stopped, StopSignal};
        KeyResult key = TakeKey();
        if (key.Status == KeyStatus::Key) return key;
        if (Term.InputEnded) return {KeyStatus::EndOfInput, 0};
        if (WaitForInput(-1)) ReadAvailable();
    }
}

void PlayTone(int /*frequency*/, int ticks) {
    if (ticks <= 0) return;
    auto now = Clock::now();
    if (now < Term.ToneEnds) {
        // The tone before is still sounding; a stop signal cuts the wait.
        while (StopSignal == 0 && Clock::now() < Term.ToneEnds)
            std::this_thread::sleep_for(std::min<Clock::duration>(Term.ToneEnds - Clock::now(),
                                                                  std::chrono::milliseconds(20)));
        now = Clock::now();
    }
    Emit("\a");
    Flush();
    Term.ToneEnds = now + std::chrono::duration_cast<Clock::duration>(
                              std::chrono::duration<double>(ticks / TicksPerSecond));
}

double ClockSeconds() {
    timespec ts{};
    clock_gettime(CLOCK_REALTIME, &ts);
    std::tm local{};
    localtime_r(&ts.tv_sec, &local);
    int hundredths = static_cast<int>(ts.tv_nsec / 10'000'000);
    return local.tm_hour * 3600 + local.tm_min * 60 + local.tm_sec + hundredths / 100.0;
}

void WaitSeconds(double seconds) {
    Flush();
    if (!(seconds > 0)) return;
    auto nanoseconds = static_cast<long long>(seconds * 1e9);
    timespec pause{static_cast<time_t>(nanoseconds / 1'000'000'000), static_cast<long>(nanoseconds % 1'000'000'000)};
    nanosleep(&pause, nullptr); // a stop signal ends it early, which is what the caller wants
}

DateTime LocalDateTime() {
    timespec ts{};
    clock_gettime(CLOCK_REALTIME, &ts);
    std::tm local{};
    localtime_r(&ts.tv_sec, &local);
    DateTime dt;
    dt.Year = local.tm_year + 1900;
    dt.Month = local.tm_mon + 1;
    dt.Day = local.tm_mday;
    dt.Hour = local.tm_hour;
    dt.Minute = local.tm_min;
    dt.Second = local.tm_sec;
    dt.Hundredths = static_cast<int>(ts.tv_nsec / 10'000'000);
    return dt;
}

int PendingStop() { return StopSignal; }

void EndProcess(int status) {
    Flush();
    ConsoleStop();
    std::exit(status);
}

} // namespace platform
