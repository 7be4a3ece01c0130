#pragma once
// The host console as the program's screen: a text screen addressed by row
// and column counted from 1, colours given as PC text attributes, text in
// code page 437, a keyboard that gives one character code per keystroke.
//
// One realisation is linked in: the POSIX terminal (posix_console.cpp: start
// and end; posix_console_screen.cpp, posix_console_keys.cpp) or the Windows
// console (windows_console.cpp, windows_console_screen.cpp,
// windows_console_keys.cpp) for the program, the fake grid of the tests
// (tests/fakes/fake_console.cpp). Nothing above this header knows which: it
// speaks of stops (console_stops.h) in the program's own terms, never by a
// signal or an error number.
//
// None of these calls throws. Calls that can fail say so in their result.

#include <string>

#include "platform/terminal/console_stops.h"

namespace platform {

// What the host says about its display.
struct TerminalInfo {
    int Rows = 0;            // text rows; 0 when the host gives no row count
    int Columns = 80;        // text columns
    bool IsTerminal = false; // output goes to a terminal
    bool Color = false;      // the terminal shows colours (and NO_COLOR is not set)
    // Why the terminal cannot show the program's screen (it cannot move the
    // cursor or clear, or its type is not set or not known), as a short
    // phrase naming the type: "TERM=dumb: not a screen". Empty when
    // it can; the console is then not to be started.
    std::string ScreenFault;
};

// Prepares the console for the run: on a terminal, the keyboard in raw mode
// (no echo, no line editing, no signal keys), and the signal handlers
// installed: every signal whose default action ends the process (SIGHUP,
// SIGINT, SIGQUIT, SIGTERM, SIGPIPE, SIGUSR1, SIGUSR2, SIGALRM, SIGXCPU,
// SIGXFSZ, SIGVTALRM, SIGPROF, SIGIO, SIGPWR, the real-time signals) becomes
// a stop (see PendingStop, console_stops.h); the faults (SIGSEGV, SIGBUS,
// SIGFPE, SIGILL, SIGABRT, SIGTRAP, SIGSYS) restore the terminal and take
// their course; SIGTSTP, SIGCONT and SIGWINCH look after the terminal and the
// screen (see the waits, below). A signal the program was started with
// ignored stays ignored. Call once, before any other call but
// GuardStandardDescriptors (console_streams.h) and CatchStopSignals (a run
// that begins without a screen may take it later).
void ConsoleStart();

// Puts the terminal back as ConsoleStart found it: modes, cursor shown,
// attributes and scroll region reset. Output still buffered is written first.
// The screen is not cleared. Safe to call more than once.
void ConsoleStop();

// Size and colour ability of the display. No effect on the screen. Once the
// console is started, the size is the one it started with: the program's
// screen keeps its rows and columns whatever the terminal's window does (a
// resize is the console's own affair; see ReadKey).
TerminalInfo ProbeTerminal();

// Moves the cursor; a row or column of 0 keeps the current one.
// Returns 0, or 5 (illegal function call) when the row lies outside the text
// window or the column outside 1-80; the cursor then does not move.
int MoveCursor(int row, int column);

void SetCursorVisible(bool visible);

// Colours for all later output: fore 0-15, 16 added for blinking; back 0-7.
// 7 on 0, the PC's normal text, is the terminal's own colours (dark on
// light on a light terminal).
void SetColors(int fore, int back);

// Writes code page 437 text at the cursor and leaves the cursor after it.
// With endLine the cursor then goes to column 1 of the next row; on the last
// row of the text window the window scrolls up by one row instead.
void WriteText(const std::string& text, bool endLine);

// Limits scrolling and clearing to rows top..bottom and homes the cursor
// there; (0, 0) means the whole screen. Returns 0, or 5 when the band is not
// on the screen.
int SetTextWindow(int top, int bottom);

// Blanks the text window in the current background colour; cursor to its top left.
void ClearTextWindow();

enum class KeyStatus {
    Key,        // Code holds the character code, 0-255 (0: a key without a character)
    NoKey,      // PollKey only: nothing is waiting
    EndOfInput, // the keyboard is gone (end of standard input); never a key
    Stopped,    // a stop arrived; StoppedBy tells which
    Resized,    // only after FollowWindowSize: the screen has taken the window's new size
};

// The keys without a character that the program tells apart, by the scan
// codes a PC keyboard gives them (the second byte of the BIOS key read).
namespace KeyScan {
constexpr int Home = 0x47, Up = 0x48, PageUp = 0x49, Left = 0x4B, Right = 0x4D, End = 0x4F, Down = 0x50,
              PageDown = 0x51, Insert = 0x52, Delete = 0x53;
} // namespace KeyScan

struct KeyResult {
    KeyStatus Status = KeyStatus::NoKey;
    int Code = 0;
    Stop StoppedBy;     // for Stopped
    int Scan = 0;       // for a key with Code 0: its KeyScan, 0 for one not told apart
    bool Shift = false; // a key with a Scan was pressed with Shift, where the terminal reports it
};

// On a terminal, the waits (PollKey, ReadKey, and console_clock.h's
// WaitSeconds and the wait of PlayTone) also look after the screen: after
// the terminal's window has been resized, or the job continued after a stop,
// they draw the whole screen again as the program last drew it, in the
// program's 80 columns and rows. A terminal of 24 rows or more but fewer
// than the screen's shows the screen without the rows above its last that do
// not fit (the screen's last row on the terminal's last). While the terminal
// is smaller than 80 columns and 24 rows, it shows a notice saying so
// instead, no key is taken as an answer (PollKey gives NoKey, ReadKey goes on
// waiting), and what the program draws meanwhile shows when the terminal is
// big enough again. Ctrl-Z at the terminal suspends the job as SIGTSTP does:
// the terminal is restored, the job stops, and when it is continued raw mode
// and the screen come back; the Ctrl-Z is no keystroke. Where no shell could
// continue the job (it leads its own session), the system passes over the
// stop and the screen just comes back.

// From this call on, the program's screen follows the terminal's window: a
// resize to 80 columns and 24 rows or more makes the window's rows the
// screen's (ProbeTerminal reports the new size), blanks the screen and its
// copy, and the waits give KeyStatus::Resized (once for any number of
// resizes) instead of drawing the old screen again: the program draws its
// screen anew for the new rows. Below 80x24 the notice shows as before, and
// the Resized comes once the window is big enough again. A continue after
// a suspend still draws the screen again as it was.
void FollowWindowSize();

// Takes a waiting keystroke without waiting. Output is flushed first.
KeyResult PollKey();

// Waits for the next keystroke. Output is flushed first. A keystroke typed
// earlier and still waiting is taken first. Never blocks past end of input.
KeyResult ReadKey();

} // namespace platform
