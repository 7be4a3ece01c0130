#pragma once
// The POSIX terminal console's own state and the calls its parts make of one
// another (posix_console*.cpp alone): the console (posix_console.cpp: start,
// end, the writes to the terminal), the standard streams
// (posix_console_streams.cpp), its signals (posix_console_signals.cpp), its
// screen (posix_console_screen.cpp: the copy of the screen, drawing, the text
// window), its keys (posix_console_keys.cpp) and the clock and tone
// (posix_console_clock.cpp).

#include "platform/terminal/console_screen.h"
#include "platform/terminal/console_stops.h"
#include "platform/terminal/posix_console_internal.h"
#include "platform/terminal/posix_console_terminfo.h"

#include <signal.h>
#include <termios.h>

#include <chrono>
#include <csignal>
#include <cstddef>
#include <string>
#include <vector>

namespace platform::posix_terminal {

using posix_console::Charset;
using posix_console::TerminalCaps;
using Clock = std::chrono::steady_clock;

constexpr int InputFd = 0;
constexpr int OutputFd = 1;
constexpr int Columns = 80;
// The rows the program's screen cannot do without: its working rows end on
// row 23, and its frame closes on the row after.
constexpr int NeededRows = 24;

// The colours a cell was written in: PC fore (0-31, blinking included) and
// back (0-7) as fore + 32 * back, or DefaultPen for the terminal's own colours
// (nothing has set any yet).
constexpr int DefaultPen = -1;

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
extern TerminalState Term;

// Read by the signal handlers, so kept apart from the rest
// (posix_console_signals.cpp).
extern volatile std::sig_atomic_t StopSignal;
extern volatile std::sig_atomic_t RawModeSet;     // the keyboard is in raw mode
extern volatile std::sig_atomic_t ScreenTaken;    // the program's screen is on the terminal
extern volatile std::sig_atomic_t RefreshPending; // resized or continued: draw the screen again
extern termios SavedForSignals;
extern termios RawForSignals;
// What puts the terminal's display back, and what a suspend writes before
// the job stops (see posix_console_signals.cpp); made by MakeRestoreTexts.
extern char RestoreText[256];
extern std::size_t RestoreLength;
extern char SuspendText[256];
extern std::size_t SuspendLength;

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

// --- the console (posix_console.cpp)

// Writes to the terminal at once, as far as it takes it.
void WriteAll(const char* data, std::size_t size);
// Writes out what the buffer holds.
void Flush();
// The terminal's size now: false when it does not say.
bool TerminalSize(int& rows, int& columns);

// --- the signals (posix_console_signals.cpp)

// The handlers of the stop signals, the faults, suspend, continue and resize.
void InstallSignals();
// A stop signal's number as the stop the program is told of.
Stop StopOf(int sig);
// What a key read gives once a stop has arrived.
KeyResult Stopped();

// --- the screen (posix_console_screen.cpp)

std::string CursorTo(int row, int column);
// The terminal's row for a row of the program's screen; 0 for one not shown.
int TerminalRowOf(int row);
// The scroll region of the terminal's whole screen.
std::string WholeRegion();
// The texts the handlers write, for the terminal and the screen as they are.
void MakeRestoreTexts();
// What every wait does first: the screen drawn again where it is due.
void ServiceScreen();
// The screen has taken the window's new size: said once.
bool TellResized();

} // namespace platform::posix_terminal
