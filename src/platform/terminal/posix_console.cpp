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
//
// This file starts and ends the console and writes to the terminal; the
// standard streams (posix_console_streams.cpp), the signals
// (posix_console_signals.cpp), the screen (posix_console_screen.cpp), the
// keys (posix_console_keys.cpp), the editor and the typed line
// (posix_console_editor.cpp), the character sets (posix_console_charset.cpp)
// and the clock and tone (posix_console_clock.cpp) have files of their own,
// which share the state of posix_console_state.h.

#include "platform/terminal/console_screen.h"
#include "platform/terminal/console_streams.h"
#include "platform/terminal/posix_console_state.h"

#include <langinfo.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <cerrno>
#include <clocale>
#include <cstdlib>

namespace platform {

namespace posix_terminal {

TerminalState Term;

namespace {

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

void EndProcess(int status) {
    Flush();
    ConsoleStop();
    std::exit(status);
}

} // namespace platform
