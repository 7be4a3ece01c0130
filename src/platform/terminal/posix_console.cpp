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
#include "platform/terminal/posix_console_internal.h"
#include "platform/terminal/posix_console_terminfo.h"
#include "platform/visible_text.h"

#include <fcntl.h>
#include <langinfo.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <clocale>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <cwchar>
#include <cwctype>
#include <string>
#include <thread>
#include <vector>

namespace platform {

namespace {

using posix_console::Charset;
using posix_console::TerminalCaps;
using Clock = std::chrono::steady_clock;

constexpr int InputFd = 0;
constexpr int OutputFd = 1;
constexpr int Columns = 80;
// The rows the program's screen cannot do without: its working rows end on
// row 23, and its frame closes on the row after.
constexpr int NeededRows = 24;
constexpr int EscapeWaitMs = 50; // how long an Escape waits for the rest of a sequence
constexpr double TicksPerSecond = 18.2;
constexpr int CtrlZ = 0x1A;

// The terminal's description, read once: TERM does not change while the
// program runs.
const TerminalCaps& Caps() {
    static const TerminalCaps caps = posix_console::DescribeTerminal(std::getenv("TERM"));
    return caps;
}

// The colours a cell was written in: PC fore (0-31, blinking included) and
// back (0-7) as fore + 32 * back, or DefaultPen for the terminal's own colours
// (nothing has set any yet).
constexpr int DefaultPen = -1;
int PenOf(int fore, int back) { return (fore & 31) + 32 * (back & 7); }

struct ScreenCell {
    unsigned char Char = ' '; // code page 437
    int Pen = DefaultPen;
};

struct TerminalState {
    bool Started = false;
    bool InputIsTerminal = false;
    bool OutputIsTerminal = false;
    bool RawMode = false;
    termios Saved{};
    Charset Chars;
    std::string Out; // output not yet written
    std::string In;  // keyboard bytes not yet taken
    bool InputEnded = false;
    int StartRows = 0; // the terminal's size at the start (0 rows: it did not say)
    int StartColumns = Columns;
    int ScreenRows = 25; // the program's screen: the terminal's rows at the start
    int WindowTop = 1, WindowBottom = 25;
    bool WholeWindow = true;
    int Row = 1, Column = 1;    // the cursor; Column 81 = past the last column
    bool PositionKnown = false; // false until the cursor is first placed: the
                                // terminal's cursor is wherever the shell left it
    int Fore = 7, Back = 0;
    int Pen = DefaultPen;
    bool CursorVisible = true;
    bool Color = false;
    Clock::time_point ToneEnds{};
    std::vector<ScreenCell> Cells; // the copy of the screen: ScreenRows x 80
    int TermRows = 0;              // the terminal's size as last seen (0: not known)
    int TermColumns = 0;
    bool TooSmall = false;    // the terminal shows the too-small notice; drawing waits
    bool Follow = false;      // the screen takes the window's size (FollowWindowSize)
    bool Resized = false;     // it has, and the program has not yet been told
    TerminalCaps Caps;        // the terminal's description, once the console is started
    bool LineDrawing = false; // the line drawing characters are drawn with the terminal's own set
};
TerminalState Term;

// Read by the signal handlers, so kept apart from the rest.
volatile std::sig_atomic_t StopSignal = 0;
volatile std::sig_atomic_t RawModeSet = 0;     // the keyboard is in raw mode
volatile std::sig_atomic_t ScreenTaken = 0;    // the program's screen is on the terminal
volatile std::sig_atomic_t RefreshPending = 0; // resized or continued: draw the screen again
termios SavedForSignals{};
termios RawForSignals{};
struct sigaction PreviousFatal[NSIG];
// What puts the terminal's display back: scroll region reset (with the
// cursor kept where it is, since setting the region homes it), cursor shown,
// and last the terminal's own colours and attributes. What a suspend writes
// before the job stops: the same, with the cursor on the last row of the
// program's screen, where the shell's word about the stop goes on from
// (shells begin it on a new line). Both made at the start, read by the
// handlers.
char RestoreText[256];
std::size_t RestoreLength = 0;
char SuspendText[256];
std::size_t SuspendLength = 0;

// Every signal whose default action ends the process, apart from the faults
// below: each one ends the run through the program's exit instead, with the
// board's files put right and the terminal restored. The real-time signals
// (SIGRTMIN..SIGRTMAX, known only at run time), where the host has them, are
// added to these.
constexpr int StopSignals[] = {
    SIGHUP,    SIGINT, SIGQUIT, SIGPIPE, SIGALRM, SIGTERM, SIGUSR1, SIGUSR2, SIGXCPU, SIGXFSZ, SIGVTALRM, SIGPROF,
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

// Holds SIGTSTP back while the terminal is being written or its modes set,
// so that a suspend never lands inside a control sequence or between the
// modes and the flags that tell them.
class SuspendHeld {
public:
    SuspendHeld() {
        sigset_t tstp;
        sigemptyset(&tstp);
        sigaddset(&tstp, SIGTSTP);
        sigprocmask(SIG_BLOCK, &tstp, &before_);
    }
    ~SuspendHeld() { sigprocmask(SIG_SETMASK, &before_, nullptr); }
    SuspendHeld(const SuspendHeld&) = delete;
    SuspendHeld& operator=(const SuspendHeld&) = delete;

private:
    sigset_t before_;
};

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

// Drawing output: held back while the terminal shows the too-small notice
// (the copy of the screen takes it all the same).
void Emit(const std::string& s) {
    if (!Term.TooSmall) Term.Out += s;
}

std::string CursorTo(int row, int column) { return posix_console::CursorSequence(Term.Caps, row, column); }

// The terminal's rows as far as known: the screen's where it does not say.
int TerminalRows() { return Term.TermRows > 0 ? Term.TermRows : Term.ScreenRows; }

// The rows of the program's screen that the terminal shows. A terminal with
// fewer rows than the screen (but the rows it needs) shows the screen
// without the rows above its last one that do not fit: the screen's rows
// up to the terminal's last but one as they are, the screen's last row on
// the terminal's last.
int ShownRows() { return std::min(TerminalRows(), Term.ScreenRows); }
bool Squeezed() { return ShownRows() < Term.ScreenRows; }

// The terminal's row for a row of the program's screen; 0 for one not shown.
int TerminalRowOf(int row) {
    if (!Squeezed() || row < ShownRows()) return row;
    return row == Term.ScreenRows ? ShownRows() : 0;
}

// The cursor to a cell of the program's screen, where the terminal shows it.
void EmitCursor(int row, int column) {
    if (int shown = TerminalRowOf(row)) Emit(CursorTo(shown, column));
}

std::string PenSequence(int pen) {
    if (pen == DefaultPen) return posix_console::OwnPenSequence(Term.Caps);
    return posix_console::PenSequence(Term.Caps, pen % 32, pen / 32, Term.Color);
}

// The window is the whole of the terminal's screen.
bool WindowIsWholeTerminal() { return Term.WholeWindow && TerminalRows() == Term.ScreenRows; }

std::string WholeRegion() { return posix_console::WholeRegionSequence(Term.Caps, TerminalRows()); }

// The window's rows stand on the terminal row for row.
bool WindowShownWhole() { return !Squeezed() || Term.WindowBottom < ShownRows(); }

// The scroll region for the text window. A window of the whole screen is
// the terminal's whole screen only while the terminal has the screen's rows
// (or fewer: see ShownRows).
std::string RegionSequence() {
    if (WindowIsWholeTerminal() || (Squeezed() && (Term.WholeWindow || !WindowShownWhole()))) return WholeRegion();
    return posix_console::RegionSequence(Term.Caps, Term.WindowTop, Term.WindowBottom);
}

// The terminal scrolls the text window itself: it has a scroll region for
// it, or the window is its whole screen. (On a terminal showing fewer rows
// than the screen's, the whole screen scrolls as the terminal's: its picture
// goes up a row, as the program's does; the rows not shown are put right by
// the next repaint.)
bool TerminalScrollsWindow() {
    if (Squeezed()) return Term.WholeWindow || (!Term.Caps.Region.empty() && WindowShownWhole());
    return !Term.Caps.Region.empty() || WindowIsWholeTerminal();
}

// Erasing a row leaves the colours in force: the terminal erases in the
// background in force, or that background is the terminal's own.
bool EraseKeepsColors() {
    if (Term.Caps.EraseLine.empty()) return false;
    return Term.Caps.BackgroundErase || !Term.Color || Term.Pen == DefaultPen;
}

// --- the copy of the screen

ScreenCell* CellAt(int row, int column) {
    if (row < 1 || row > Term.ScreenRows || column < 1 || column > Columns) return nullptr;
    return &Term.Cells[static_cast<std::size_t>(row - 1) * Columns + static_cast<std::size_t>(column - 1)];
}

void BlankRow(int row) {
    for (int c = 1; c <= Columns; ++c)
        if (ScreenCell* cell = CellAt(row, c)) *cell = ScreenCell{' ', Term.Pen};
}

// The terminal scrolls the window up by a row; the new bottom row is blank
// in the colours in force.
void ScrollWindow() {
    for (int r = Term.WindowTop; r < Term.WindowBottom; ++r)
        for (int c = 1; c <= Columns; ++c) {
            ScreenCell* to = CellAt(r, c);
            ScreenCell* from = CellAt(r + 1, c);
            if (to && from) *to = *from;
        }
    BlankRow(Term.WindowBottom);
}

// --- signals

void StopHandler(int sig) { StopSignal = sig; }

// A stop signal's number as the stop the program is told of.
Stop StopOf(int sig) {
    if (sig == 0) return {};
    StopKind kind = StopKind::Other;
    if (sig == SIGINT)
        kind = StopKind::Interrupt;
    else if (sig == SIGQUIT)
        kind = StopKind::Quit;
    else if (sig == SIGTERM)
        kind = StopKind::Terminate;
    else if (sig == SIGHUP)
        kind = StopKind::HangUp;
    else if (sig == SIGPIPE)
        kind = StopKind::ReaderGone;
    return {kind, sig};
}

// What a key read gives once a stop has arrived.
KeyResult Stopped() { return {KeyStatus::Stopped, 0, StopOf(StopSignal)}; }

// Async-signal-safe: write(2) only.
void WriteFromSignal(const char* p, std::size_t left) {
    while (left > 0) {
        ssize_t n = ::write(OutputFd, p, left);
        if (n < 0) {
            if (errno == EINTR) continue;
            break;
        }
        p += n;
        left -= static_cast<std::size_t>(n);
    }
}

// Async-signal-safe: write(2) and tcsetattr only.
void RestoreFromSignal() {
    // Only a screen that was taken is given back: a run without one writes no
    // control sequence into whatever its output is.
    if (ScreenTaken) WriteFromSignal(RestoreText, RestoreLength);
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

// SIGTSTP, from the keyboard's Ctrl-Z (raised by the key read) or from
// outside: the terminal as the shell wants it, then the stop itself; when
// the job is continued, raw mode again and the screen drawn again at the
// next wait. The stop is SIGTSTP's own default action, which the system
// passes over when no shell could continue the job (an orphaned process
// group): the program then simply goes on. Async-signal-safe calls only.
void SuspendHandler(int) {
    int savedErrno = errno;
    bool raw = RawModeSet != 0;
    if (ScreenTaken) WriteFromSignal(SuspendText, SuspendLength);
    if (raw) ::tcsetattr(InputFd, TCSAFLUSH, &SavedForSignals);

    struct sigaction byDefault {
    }, ours{};
    byDefault.sa_handler = SIG_DFL;
    sigemptyset(&byDefault.sa_mask);
    sigaction(SIGTSTP, &byDefault, &ours);
    sigset_t tstp, before;
    sigemptyset(&tstp);
    sigaddset(&tstp, SIGTSTP);
    raise(SIGTSTP);                           // held back while this handler runs ...
    sigprocmask(SIG_UNBLOCK, &tstp, &before); // ... and taken here: the job stops
    sigprocmask(SIG_SETMASK, &before, nullptr);
    sigaction(SIGTSTP, &ours, nullptr);

    if (raw && RawModeSet) ::tcsetattr(InputFd, TCSANOW, &RawForSignals);
    if (ScreenTaken) RefreshPending = 1;
    errno = savedErrno;
}

// SIGCONT: after any stop (a suspend, SIGSTOP, SIGTTIN) the shell may have
// put its own modes on the terminal and drawn over the screen.
void ContinueHandler(int) {
    int savedErrno = errno;
    if (RawModeSet) ::tcsetattr(InputFd, TCSANOW, &RawForSignals);
    if (ScreenTaken) RefreshPending = 1;
    errno = savedErrno;
}

void ResizeHandler(int) {
    if (ScreenTaken) RefreshPending = 1;
}

void RestoreAtExit() { ConsoleStop(); }

// A signal that whoever started the program set to be ignored (nohup's
// SIGHUP, a background job's SIGINT and SIGQUIT, SIGTSTP under a shell
// without job control) stays ignored. One call a signal: the action is set
// and, where the signal was ignored, put back (the caller holds the signals
// back meanwhile; one that came is dropped with the ignored action).
void Take(int sig, const struct sigaction& action, struct sigaction* previous = nullptr) {
    struct sigaction was {};
    if (sigaction(sig, &action, &was) != 0) return; // not a signal this host has
    if (previous != nullptr) *previous = was;
    if ((was.sa_flags & SA_SIGINFO) == 0 && was.sa_handler == SIG_IGN) sigaction(sig, &was, nullptr);
}

void InstallSignals() {
    sigset_t all, before;
    sigfillset(&all);
    sigprocmask(SIG_BLOCK, &all, &before);

    struct sigaction sa {};
    sa.sa_handler = StopHandler;
    sigemptyset(&sa.sa_mask);
    sa.sa_flags = 0; // no SA_RESTART: a wait is cut short and sees the flag
    for (int sig : StopSignals) Take(sig, sa);
#if defined(SIGRTMIN) && defined(SIGRTMAX) // not on macOS
    for (int sig = SIGRTMIN; sig <= SIGRTMAX; ++sig) Take(sig, sa);
#endif

    struct sigaction fatal {};
    fatal.sa_sigaction = FatalHandler;
    sigemptyset(&fatal.sa_mask);
    fatal.sa_flags = SA_SIGINFO;
    for (int sig : FatalSignals) Take(sig, fatal, &PreviousFatal[sig]);

    // These end no wait (poll and sleeps come back early whatever the flags
    // say); a file read or write in progress just goes on.
    struct sigaction screen {};
    sigemptyset(&screen.sa_mask);
    screen.sa_flags = SA_RESTART;
    screen.sa_handler = ResizeHandler;
    sigaction(SIGWINCH, &screen, nullptr);
    screen.sa_handler = ContinueHandler;
    sigaction(SIGCONT, &screen, nullptr);
    screen.sa_handler = SuspendHandler;
    Take(SIGTSTP, screen);

    sigprocmask(SIG_SETMASK, &before, nullptr);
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

// The terminal's size now: false when it does not say.
bool TerminalSize(int& rows, int& columns) {
    winsize ws{};
    if (!Term.OutputIsTerminal || ioctl(OutputFd, TIOCGWINSZ, &ws) != 0 || ws.ws_row == 0) return false;
    rows = ws.ws_row;
    columns = ws.ws_col > 0 ? ws.ws_col : Columns;
    return true;
}

// --- drawing the screen again

// Rows top..bottom from the copy, then the colours in force again. The
// terminal's last cell is left, so that nothing scrolls.
void RedrawRows(int top, int bottom) {
    int pen = DefaultPen;
    bool penSet = false;
    for (int r = top; r <= bottom; ++r) {
        int shown = TerminalRowOf(r);
        if (shown == 0) continue;
        EmitCursor(r, 1);
        for (int c = 1; c <= Columns; ++c) {
            if (shown == TerminalRows() && c == Columns) break;
            const ScreenCell& cell = *CellAt(r, c);
            if (!penSet || cell.Pen != pen) {
                Emit(PenSequence(cell.Pen));
                pen = cell.Pen;
                penSet = true;
            }
            Emit(Term.Chars.Glyph[cell.Char]);
        }
    }
    Emit(PenSequence(Term.Pen));
}

// The texts the handlers write (see RestoreText), for the terminal and the
// screen as they are at the start.
void MakeRestoreTexts() {
    auto keep = [](const std::string& text, char* buffer, std::size_t size, std::size_t& length) {
        length = text.size() < size ? text.size() : 0;
        text.copy(buffer, length);
    };
    const TerminalCaps& caps = Term.Caps;
    // Out of the line drawing set, whatever a stop cut short.
    std::string own = posix_console::OwnPenSequence(caps) + (Term.LineDrawing ? caps.LineDrawingOff : "");
    std::string region = WholeRegion();
    if (!region.empty()) region = caps.SaveCursor + region + caps.RestoreCursor;
    keep(region + caps.Show + own, RestoreText, sizeof RestoreText, RestoreLength);
    keep(WholeRegion() + caps.Show + CursorTo(Term.ScreenRows, 1) + own, SuspendText, sizeof SuspendText,
         SuspendLength);
}

// The whole screen from the copy, in one write: every cell of the program's
// rows, then the text window, cursor and colours as they were.
void Repaint() {
    std::string& o = Term.Out;
    o.clear(); // what was waiting is in the copy already
    o += posix_console::OwnPenSequence(Term.Caps) + WholeRegion() + Term.Caps.Hide + Term.Caps.Clear;
    int pen = DefaultPen;
    for (int r = 1; r <= Term.ScreenRows; ++r) {
        int shown = TerminalRowOf(r);
        if (shown == 0) continue;
        o += CursorTo(shown, 1);
        for (int c = 1; c <= Columns; ++c) {
            const ScreenCell& cell = *CellAt(r, c);
            if (cell.Pen != pen) {
                o += PenSequence(cell.Pen);
                pen = cell.Pen;
            }
            o += Term.Chars.Glyph[cell.Char];
        }
    }
    o += RegionSequence();
    int cursorRow = TerminalRowOf(Term.Row);
    o += CursorTo(cursorRow > 0 ? cursorRow : ShownRows() - 1, Term.Column > Columns ? Columns : Term.Column);
    o += PenSequence(Term.Pen);
    if (Term.CursorVisible) o += Term.Caps.Show;
}

void ShowTooSmall() {
    char text[200];
    std::snprintf(text, sizeof text, "lvlorder: the terminal is %dx%d; the screen needs at least %dx%d",
                  Term.TermColumns, Term.TermRows, Columns, std::min(NeededRows, Term.ScreenRows));
    Term.Out.clear();
    Term.Out += posix_console::OwnPenSequence(Term.Caps) + WholeRegion() + Term.Caps.Hide + Term.Caps.Clear;
    Term.Out += CursorTo(1, 1);
    Term.Out += text;
}

// The screen following the window takes its rows: the copy and the
// terminal blanked, the text window the whole screen, for the program to
// draw anew.
void TakeWindowRows(int rows, int columns) {
    Term.ScreenRows = Term.StartRows = rows;
    Term.StartColumns = columns;
    Term.Cells.assign(static_cast<std::size_t>(rows) * Columns, ScreenCell{' ', Term.Pen});
    Term.WindowTop = 1;
    Term.WindowBottom = rows;
    Term.WholeWindow = true;
    Term.Row = Term.Column = 1;
    Term.PositionKnown = true;
    Term.Out.clear();
    Term.Out += posix_console::OwnPenSequence(Term.Caps) + WholeRegion() + Term.Caps.Clear + PenSequence(Term.Pen);
    if (!Term.CursorVisible) Term.Out += Term.Caps.Hide;
    Term.Resized = true;
    MakeRestoreTexts();
}

// After a resize or a continue: the screen again at the terminal's size,
// or the notice while the terminal is too small for it.
void Refresh() {
    RefreshPending = 0;
    int rows = 0, columns = 0;
    if (!TerminalSize(rows, columns)) return;
    const bool sizeChanged = rows != Term.TermRows || columns != Term.TermColumns;
    Term.TermRows = rows;
    Term.TermColumns = columns;
    bool wasTooSmall = Term.TooSmall;
    Term.TooSmall = columns < Columns || rows < (Term.Follow ? NeededRows : std::min(NeededRows, Term.ScreenRows));
    if (Term.TooSmall)
        ShowTooSmall();
    else if (Term.Follow && (sizeChanged || wasTooSmall || rows != Term.ScreenRows))
        TakeWindowRows(rows, columns);
    else if (Term.PositionKnown || wasTooSmall)
        Repaint();
    Flush();
}

// What every wait does first.
void ServiceScreen() {
    if (RefreshPending) Refresh();
}

// Ctrl-Z at the keyboard: suspended as by SIGTSTP from outside (see
// SuspendHandler); what was typed with it is dropped.
void Suspend() {
    Flush();
    raise(SIGTSTP);
    Term.In.clear();
    ServiceScreen();
}

// The cursor to column 1 of the next row; on the window's last row the
// window scrolls up instead.
void LineEnd() {
    Term.Column = 1;
    if (Term.Row < Term.WindowBottom) {
        ++Term.Row;
        if (Squeezed())
            EmitCursor(Term.Row, Term.Column); // the next row may not be the terminal's next
        else
            Emit("\r\n");
    } else if (TerminalScrollsWindow()) {
        Emit("\r\n");
        ScrollWindow();
    } else {
        // A terminal without a scroll region: the window's rows are drawn
        // again, one row up.
        ScrollWindow();
        RedrawRows(Term.WindowTop, Term.WindowBottom);
        EmitCursor(Term.Row, Term.Column);
    }
}

// Waits until a byte can be read or the time is up (a negative time: no
// limit) or a stop signal came; a wait without limit also ends when the
// screen is to be drawn again. True when reading will not block.
bool WaitForInput(int timeoutMs) {
    auto deadline = Clock::now() + std::chrono::milliseconds(timeoutMs);
    for (bool first = true;; first = false) {
        if (StopSignal != 0) return false;
        if (timeoutMs < 0 && RefreshPending) return false;
        int slice = 100; // a signal between the check and the poll is seen in this time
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
    if (Term.In.empty()) return {KeyStatus::NoKey, 0, {}};
    auto key = posix_console::DecodeKey(Term.Chars, Term.In, Term.InputEnded);
    while (!key.Complete) {
        // The start of a longer keystroke: its rest follows at once when it is one.
        bool more = !Term.InputEnded && WaitForInput(EscapeWaitMs) && ReadAvailable();
        key = posix_console::DecodeKey(Term.Chars, Term.In, !more || Term.InputEnded);
    }
    Term.In.erase(0, key.Length);
    return {KeyStatus::Key, key.Code, {}, key.Scan, key.Shift};
}

// A keystroke that is an answer: Ctrl-Z at the terminal suspends the job
// instead, and while the terminal is too small no key is taken.
bool IsAnswer(const KeyResult& key) {
    if (key.Status != KeyStatus::Key) return false;
    if (key.Code == CtrlZ && Term.RawMode) {
        Suspend();
        return false;
    }
    return !Term.TooSmall;
}

} // namespace

void CatchStopSignals() { InstallSignals(); }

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

int StopStatus(const Stop& stop) { return 128 + stop.HostCode; }

std::string StopText(const Stop& stop) {
    const char* text = strsignal(stop.HostCode);
    return "signal " + std::to_string(stop.HostCode) + " (" +
           (text != nullptr ? text : "signal " + std::to_string(stop.HostCode)) + ")";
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

int MoveCursor(int row, int column) {
    int r = row == 0 ? Term.Row : row;
    int c = column == 0 ? (Term.Column > Columns ? Columns : Term.Column) : column;
    if (row != 0 && (row < Term.WindowTop || row > Term.WindowBottom)) return 5;
    if (column != 0 && (column < 1 || column > Columns)) return 5;
    if (row != 0 && column != 0) Term.PositionKnown = true;
    Term.Row = r;
    Term.Column = c;
    if (!Term.PositionKnown) {
        // Where the shell left the cursor is not known: a row or column of
        // its own where the terminal can, else both from here on.
        std::string alone =
            row != 0 ? posix_console::RowSequence(Term.Caps, r) : posix_console::ColumnSequence(Term.Caps, c);
        if (!alone.empty()) {
            Emit(alone);
            return 0;
        }
        Term.PositionKnown = true;
    }
    EmitCursor(r, c);
    return 0;
}

void SetCursorVisible(bool visible) {
    Term.CursorVisible = visible;
    Emit(visible ? Term.Caps.Show : Term.Caps.Hide);
}

void SetColors(int fore, int back) {
    Term.Fore = fore;
    Term.Back = back;
    // The PC's normal text, light grey on black, is the terminal's own
    // colours, light or dark.
    Term.Pen = (fore == 7 && back == 0) ? DefaultPen : PenOf(fore, back);
    Emit(PenSequence(Term.Pen));
}

void WriteText(const std::string& text, bool endLine) {
    // Every character takes one cell, so the terminal's cursor keeps to ours.
    for (char ch : text) {
        if (Term.Column > Columns) LineEnd();
        unsigned char byte = static_cast<unsigned char>(ch);
        if (TerminalRowOf(Term.Row) != 0) Emit(Term.Chars.Glyph[byte]);
        if (ScreenCell* cell = CellAt(Term.Row, Term.Column)) *cell = ScreenCell{byte, Term.Pen};
        ++Term.Column;
    }
    if (endLine) LineEnd();
}

int SetTextWindow(int top, int bottom) {
    // The window lies on the program's screen, which keeps the rows it
    // started with.
    if (top == 0 && bottom == 0) {
        Term.WindowTop = 1;
        Term.WindowBottom = Term.ScreenRows;
        Term.WholeWindow = true;
    } else {
        if (top < 1 || bottom > Term.ScreenRows || top > bottom) return 5;
        Term.WindowTop = top;
        Term.WindowBottom = bottom;
        Term.WholeWindow = false;
    }
    Emit(RegionSequence());
    Term.Row = Term.WindowTop;
    Term.Column = 1;
    Term.PositionKnown = true;
    EmitCursor(Term.Row, Term.Column);
    return 0;
}

void ClearTextWindow() {
    // Erasing takes the background of the colours in force.
    bool erase = EraseKeepsColors();
    for (int r = Term.WindowTop; r <= Term.WindowBottom; ++r) {
        BlankRow(r);
        int shown = TerminalRowOf(r);
        if (shown == 0) continue;
        EmitCursor(r, 1);
        if (erase) {
            Emit(Term.Caps.EraseLine);
        } else {
            // Blanks in the colours in force; the terminal's last cell is
            // left, so that nothing scrolls.
            Emit(std::string(shown == TerminalRows() ? Columns - 1 : Columns, ' '));
        }
    }
    Term.Row = Term.WindowTop;
    Term.Column = 1;
    Term.PositionKnown = true;
    EmitCursor(Term.Row, Term.Column);
}

// The screen has taken the window's new size: said once.
bool TellResized() {
    if (!Term.Resized) return false;
    Term.Resized = false;
    return true;
}

void FollowWindowSize() { Term.Follow = true; }

KeyResult PollKey() {
    ServiceScreen();
    Flush();
    if (StopSignal != 0) return Stopped();
    if (TellResized()) return {KeyStatus::Resized, 0, {}};
    if (Term.In.empty() && !Term.InputEnded && WaitForInput(0)) ReadAvailable();
    if (StopSignal != 0) return Stopped();
    for (;;) {
        KeyResult key = TakeKey();
        if (key.Status == KeyStatus::NoKey) break;
        if (IsAnswer(key)) return key;
    }
    if (StopSignal != 0) return Stopped();
    if (Term.InputEnded) return {KeyStatus::EndOfInput, 0, {}};
    return {KeyStatus::NoKey, 0, {}};
}

KeyResult ReadKey() {
    for (;;) {
        ServiceScreen();
        Flush();
        if (StopSignal != 0) return Stopped();
        if (TellResized()) return {KeyStatus::Resized, 0, {}};
        KeyResult key = TakeKey();
        if (IsAnswer(key)) return key;
        if (key.Status == KeyStatus::Key) continue; // taken, but no answer
        if (Term.InputEnded) return {KeyStatus::EndOfInput, 0, {}};
        if (WaitForInput(-1)) ReadAvailable();
    }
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

Stop PendingStop() { return StopOf(StopSignal); }

void EndProcess(int status) {
    Flush();
    ConsoleStop();
    std::exit(status);
}

} // namespace platform
