// The console on a POSIX terminal: the control sequences of the terminal's
// own description (terminfo) on standard output, the keyboard read in raw
// mode from standard input.
//
// Everything written goes into one buffer, which is written out in one go
// before every wait for a key, every tone and at the end. The terminal is
// put back as it was found on every way out: ConsoleStop, std::exit (atexit)
// and the fatal signals. Every other signal that would end the process only
// raises the stop flag, which the key reads and pauses report, so that the
// program ends through its own exit; so does a terminal that has gone away
// under a write.
//
// A copy of the screen as the program has drawn it (characters, colours,
// cursor, text window) is kept beside the output, so that the screen can be
// drawn again whole: after the terminal's window has been resized, and after
// the job has been suspended (Ctrl-Z, SIGTSTP) and continued. The waits (key
// reads, pauses, tones) are where that happens.

#include "platform/terminal/console_platform.h"
#include "platform/terminal/posix_console_state.h"
#include "platform/visible_text.h"

#include <fcntl.h>
#include <langinfo.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <cwchar>
#include <cwctype>
#include <thread>

namespace platform {

namespace posix_terminal {

TerminalState Term;

namespace {

constexpr double TicksPerSecond = 18.2;

// The terminal's description, read once: TERM does not change while the
// program runs.
const TerminalCaps& Caps() {
    static const TerminalCaps caps = posix_console::DescribeTerminal(std::getenv("TERM"));
    return caps;
}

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

void EnterRawMode() {
    if (!Term.InputIsTerminal || Term.RawMode) return;
    if (tcgetattr(InputFd, &Term.Saved) != 0) return;
    termios raw = Term.Saved;
    raw.c_iflag &= ~static_cast<tcflag_t>(BRKINT | ICRNL | INPCK | ISTRIP | IXON);
    raw.c_cflag |= CS8;
    raw.c_lflag &= ~static_cast<tcflag_t>(ECHO | ICANON | IEXTEN | ISIG);
    raw.c_cc[VMIN] = 0;
    raw.c_cc[VTIME] = 0;
    SuspendHeld held;
    SavedForSignals = Term.Saved;
    RawForSignals = raw;
    RawModeSet = 1;
    if (tcsetattr(InputFd, TCSAFLUSH, &raw) != 0) {
        RawModeSet = 0;
        return;
    }
    Term.RawMode = true;
}

void RestoreAtExit() { ConsoleStop(); }

} // namespace

void WriteAll(const char* data, std::size_t size) {
    SuspendHeld held;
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

// The terminal's size now: false when it does not say.
bool TerminalSize(int& rows, int& columns) {
    winsize ws{};
    if (!Term.OutputIsTerminal || ioctl(OutputFd, TIOCGWINSZ, &ws) != 0 || ws.ws_row == 0) return false;
    rows = ws.ws_row;
    columns = ws.ws_col > 0 ? ws.ws_col : Columns;
    return true;
}

} // namespace posix_terminal

using namespace posix_terminal;

namespace {
int PrintFailure = 0; // errno of the first failed write of PrintText or close of standard output
// Standard output was closed when the program started (its place is held by
// /dev/null): what is printed to it is lost, which is a write error, as a
// write to a closed descriptor would report it.
bool OutputWasClosed = false;
} // namespace

namespace {

// Text for a standard output that was closed at the start: lost, which is the
// write error it would have met.
void NoteLostOutput(std::string_view text) {
    if (!text.empty() && PrintFailure == 0) PrintFailure = EBADF;
}

} // namespace

void PrintText(std::string_view text, bool toError) {
    if (!toError && OutputWasClosed) return NoteLostOutput(text);
    const int fd = toError ? 2 : OutputFd;
    const char* data = text.data();
    std::size_t size = text.size();
    while (size > 0) {
        ssize_t n = ::write(fd, data, size);
        if (n <= 0) {
            if (n < 0 && errno == EINTR) continue;
            if (n < 0 && errno == EPIPE) {
                if (StopSignal == 0) StopSignal = SIGPIPE;
            } else if (PrintFailure == 0) {
                PrintFailure = n < 0 ? errno : EIO;
            }
            return;
        }
        data += n;
        size -= static_cast<std::size_t>(n);
    }
}

std::string OutputFailure() { return PrintFailure != 0 ? std::strerror(PrintFailure) : ""; }

void CloseStandardOutput() {
    Flush();
    if (::close(OutputFd) < 0 && errno != EBADF && errno != EINTR && PrintFailure == 0) PrintFailure = errno;
}

// The locale's own reading, as gnulib's quotearg makes it: the character
// mbrtowc finds there, if iswprint says it is printable.
std::size_t PrintableCharacterLength(std::string_view text, std::size_t at) {
    static const bool localeTaken = std::setlocale(LC_CTYPE, "") != nullptr || true;
    (void)localeTaken;
    std::mbstate_t state{};
    wchar_t wide = 0;
    const std::size_t length = std::mbrtowc(&wide, text.data() + at, text.size() - at, &state);
    if (length == 0 || length == static_cast<std::size_t>(-1) || length == static_cast<std::size_t>(-2)) return 0;
    return std::iswprint(static_cast<std::wint_t>(wide)) != 0 ? length : 0;
}

std::string ShownText(const std::string& cp437) {
    static const Charset chars = [] {
        std::setlocale(LC_CTYPE, "");
        return posix_console::MakeCharset(nl_langinfo(CODESET));
    }();
    return posix_console::ToCharset(chars, cp437);
}

void GuardStandardDescriptors() {
    for (int fd = 0; fd <= 2; ++fd) {
        if (fcntl(fd, F_GETFD) != -1 || errno != EBADF) continue;
        if (fd == 1) OutputWasClosed = true;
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
    // The character set only: the host's failure texts stay in plain ASCII,
    // which the code page 437 screen can always show.
    std::setlocale(LC_CTYPE, "");
    Term.Chars = posix_console::MakeCharset(nl_langinfo(CODESET));
    Term.InputIsTerminal = isatty(InputFd) == 1;
    Term.OutputIsTerminal = isatty(OutputFd) == 1;
    int rows = 0, columns = 0;
    if (TerminalSize(rows, columns)) {
        Term.StartRows = Term.TermRows = rows;
        Term.StartColumns = Term.TermColumns = columns;
    }
    Term.ScreenRows = Term.StartRows > 0 ? Term.StartRows : 25;
    Term.Cells.assign(static_cast<std::size_t>(Term.ScreenRows) * Columns, ScreenCell{});
    Term.WindowTop = 1;
    Term.WindowBottom = Term.ScreenRows;
    Term.WholeWindow = true;
    Term.Color = ProbeTerminal().Color;
    Term.Caps = Caps();
    // In the plain locale, a terminal with a line drawing set of its own
    // draws the frame with it; the set is made ready once.
    Term.LineDrawing = posix_console::UseLineDrawing(Term.Chars, Term.Caps.LineDrawingOn, Term.Caps.LineDrawingOff,
                                                     Term.Caps.LineDrawingChars);
    if (Term.LineDrawing) Term.Out += Term.Caps.LineDrawingReady;
    MakeRestoreTexts();
    {
        SuspendHeld held;
        ScreenTaken = Term.OutputIsTerminal ? 1 : 0;
        InstallSignals();
    }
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
    SuspendHeld held;
    if (Term.TooSmall) {
        // The notice stays; what comes after it starts on a line of its own.
        Term.Out = "\r\n";
        Term.TooSmall = false;
    }
    Flush();
    ScreenTaken = 0;
    RefreshPending = 0;
    // As the handlers' text, for the terminal's size now; where the terminal
    // cannot keep the cursor over the region's reset, it is put back.
    std::string region = WholeRegion();
    if (!region.empty()) {
        if (!Term.Caps.SaveCursor.empty() && !Term.Caps.RestoreCursor.empty())
            region = Term.Caps.SaveCursor + region + Term.Caps.RestoreCursor;
        else if (Term.PositionKnown && TerminalRowOf(Term.Row) != 0)
            region += CursorTo(TerminalRowOf(Term.Row), Term.Column > Columns ? Columns : Term.Column);
    }
    std::string restore = region + Term.Caps.Show + posix_console::OwnPenSequence(Term.Caps);
    WriteAll(restore.data(), restore.size());
    RawModeSet = 0;
    if (Term.RawMode) {
        tcsetattr(InputFd, TCSAFLUSH, &Term.Saved);
        Term.RawMode = false;
    }
    Term.Started = false;
}

TerminalInfo ProbeTerminal() {
    TerminalInfo info;
    info.IsTerminal = isatty(OutputFd) == 1;
    info.Columns = 80;
    info.Rows = 0;
    if (info.IsTerminal) {
        if (Term.Started) {
            // The program's screen keeps the size it started with, whatever
            // the terminal's window does meanwhile.
            info.Rows = Term.StartRows;
            info.Columns = Term.StartColumns;
        } else {
            winsize ws{};
            if (ioctl(OutputFd, TIOCGWINSZ, &ws) == 0) {
                info.Rows = ws.ws_row;
                if (ws.ws_col > 0) info.Columns = ws.ws_col;
            }
        }
        const char* noColor = std::getenv("NO_COLOR");
        info.ScreenFault = Caps().Fault;
        info.Color = Caps().Color && (noColor == nullptr || *noColor == '\0');
    }
    Term.Color = info.Color;
    return info;
}

void PlayTone(int /*frequency*/, int ticks) {
    if (ticks <= 0) return;
    ServiceScreen();
    auto now = Clock::now();
    if (now < Term.ToneEnds) {
        // The tone before is still sounding; a stop signal cuts the wait.
        while (StopSignal == 0 && Clock::now() < Term.ToneEnds) {
            ServiceScreen();
            std::this_thread::sleep_for(
                std::min<Clock::duration>(Term.ToneEnds - Clock::now(), std::chrono::milliseconds(20)));
        }
        now = Clock::now();
    }
    Term.Out += "\a"; // heard even while the screen waits for a bigger terminal
    Flush();
    Term.ToneEnds =
        now + std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(ticks / TicksPerSecond));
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
    ServiceScreen();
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

void EndProcess(int status) {
    Flush();
    ConsoleStop();
    std::exit(status);
}

} // namespace platform
