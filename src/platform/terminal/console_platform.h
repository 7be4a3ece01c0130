#pragma once
// The host console as the program sees it: a text screen addressed by row and
// column counted from 1, colours given as PC text attributes, text in code page
// 437, a keyboard that gives one character code per keystroke, a tone, a clock.
//
// One realisation is linked in: the POSIX terminal (posix_console*.cpp) or
// the Windows console (windows_console.cpp) for the program, the fake grid of
// the tests (tests/fakes/fake_console.cpp). Nothing above this header knows
// which: it speaks of stops (Stop) and the host's failures
// (platform/host/host_errors.h) in the program's own terms, never by a signal or
// an error number.
//
// None of these calls throws. Calls that can fail say so in their result.

#include <string>
#include <string_view>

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

// Makes sure descriptors 0, 1 and 2 are open: each one that is closed gets
// /dev/null (read and write), so that no file the program opens later can
// take the place of standard input, output or error. Call first of all,
// before anything opens a file.
void GuardStandardDescriptors();

// For a run without a screen: the stop signals are caught as ConsoleStart
// catches them (PendingStop reports them), and the terminal is left as it is.
void CatchStopSignals();

// Writes text as it stands to standard output, or with toError to standard
// error (the runs without a screen report this way). A reader that has gone
// is a stop (StopKind::ReaderGone), as for the screen.
// Any other failure of the write (a full disk, an I/O error) is kept for
// OutputFailure; the rest of the text is not written.
void PrintText(std::string_view text, bool toError);
// PrintText to standard output, and to standard error.
inline void PrintOutput(std::string_view text) { PrintText(text, false); }
inline void PrintError(std::string_view text) { PrintText(text, true); }

// The host's text for the first failed write to standard output or standard
// error (PrintText, or the close in CloseStandardOutput), "" when none failed.
std::string OutputFailure();

// Closes standard output, the last thing done with it before the process
// ends (what is buffered is written first), so that a write the system put
// off and then could not do is known: a failure goes to OutputFailure.
// Nothing is written to standard output afterwards.
void CloseStandardOutput();

// What ends a run from outside (see ConsoleStart), in the program's terms.
enum class StopKind {
    None,       // no stop
    Interrupt,  // the interrupt from the keyboard (SIGINT; Ctrl-C or Ctrl-Break at a Windows console)
    Quit,       // the quit from the keyboard (SIGQUIT)
    Terminate,  // asked to end (SIGTERM; on Windows, the user logs off or the system shuts down)
    HangUp,     // the terminal has gone: it hung up, a write to it failed, its window was closed
    ReaderGone, // the reader of standard output has gone (a pipe without reader)
    Other,      // any other stop (SIGUSR1, SIGALRM, the real-time signals, ...)
};

// A stop as the host reported it. The layers above ask its kind, and the two
// calls below for its exit status and its words; HostCode is the host's own
// number for it (on POSIX the signal's), for the platform alone.
struct Stop {
    StopKind Kind = StopKind::None;
    int HostCode = 0;
};

// The exit status of a run that the stop ended: 128 + the signal's number, as
// a shell reports a process the signal ended (the Windows console gives its
// stops the same numbers).
int StopStatus(const Stop& stop);

// The stop named for a line about it: "signal 15 (Terminated)".
std::string StopText(const Stop& stop);

// Code page 437 text as the locale shows it, one character per byte: the
// control codes as their glyphs, never raw; for printing names on standard
// output.
std::string ShownText(const std::string& cp437);

// The terminal's character set (the locale's), for text that goes out and
// must come back as it went, such as a list the operator edits. Code page
// 437 text in that set, each byte as the one character it stands for in
// code page 437 (the control codes as their glyphs); false when the set has
// no such character for one of the bytes (local is then left as it was).
bool Cp437ToLocal(const std::string& cp437, std::string& local);

// Text in the terminal's character set as code page 437: each character as
// the byte that stands for it; false when one has none, or the bytes are no
// text of that set.
bool LocalToCp437(const std::string& local, std::string& cp437);

// Code page 437 text in UTF-8, whatever the locale: each byte as the one
// character it stands for (the control codes as their glyphs); for text
// written where UTF-8 is the rule (a JSON document).
std::string Cp437ToUtf8(const std::string& cp437);

// --- The terminal handed to another program, for a run without a screen.

// Standard input and standard output are both a terminal.
bool TerminalOnInputAndOutput();

// How the operator's editor ended: Status its exit status (127 when the
// shell found no such command; -1 when no process could be started), or
// Signal the number of the signal that ended it (0: none did).
struct EditorEnd {
    int Status = -1;
    int Signal = 0;
};

// Runs the operator's editor on the file at hostPath and waits for it: the
// command is $VISUAL, else $EDITOR, else editor or sensible-editor where one
// is on PATH, else vi, run through /bin/sh -c with the file as its argument
// (so that a value with arguments of its own, "code --wait", works) and exec
// before it, so that no shell stands between the editor and the terminal.
// The terminal is the editor's while it runs, in the modes it had before the
// call; they are put back afterwards, whatever the editor left. While it
// runs the program ignores the terminal's interrupt and quit keys (SIGINT,
// SIGQUIT), which are the editor's to handle (the editor has them as the
// program was given them); any other stop is noted as ever (PendingStop)
// and the editor waited for.
EditorEnd RunEditor(const std::string& hostPath);

// One line typed at the terminal (standard input), without its end; false
// at end of input, or when a stop arrived meanwhile (see PendingStop).
bool ReadTypedLine(std::string& line);

// Prepares the console for the run: on a terminal, the keyboard in raw mode
// (no echo, no line editing, no signal keys), and the signal handlers
// installed: every signal whose default action ends the process (SIGHUP,
// SIGINT, SIGQUIT, SIGTERM, SIGPIPE, SIGUSR1, SIGUSR2, SIGALRM, SIGXCPU,
// SIGXFSZ, SIGVTALRM, SIGPROF, SIGIO, SIGPWR, the real-time signals) becomes
// a stop (see PendingStop); the faults (SIGSEGV, SIGBUS, SIGFPE, SIGILL,
// SIGABRT, SIGTRAP, SIGSYS) restore the terminal and take their course;
// SIGTSTP, SIGCONT and SIGWINCH look after the terminal and the screen (see
// the waits, below). A signal the program was started with ignored stays
// ignored. Call once, before any other call but GuardStandardDescriptors
// and CatchStopSignals (a run that begins without a screen may take it later).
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

// On a terminal, the waits (PollKey, ReadKey, WaitSeconds, the wait of
// PlayTone) also look after the screen: after the terminal's window has been
// resized, or the job continued after a stop, they draw the whole screen
// again as the program last drew it, in the program's 80 columns and rows.
// A terminal of 24 rows or more but fewer than the screen's shows the screen
// without the rows above its last that do not fit (the screen's last row on
// the terminal's last). While the terminal is smaller than 80 columns and
// 24 rows, it shows a notice saying so instead, no key is taken as an answer
// (PollKey gives NoKey, ReadKey goes on waiting), and what the program draws
// meanwhile shows when the terminal is big enough again. Ctrl-Z at the terminal suspends the job as SIGTSTP
// does: the terminal is restored, the job stops, and when it is continued
// raw mode and the screen come back; the Ctrl-Z is no keystroke. Where no
// shell could continue the job (it leads its own session), the system
// passes over the stop and the screen just comes back.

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

// Sounds a tone of frequency Hz for ticks clock ticks (18.2 a second): waits
// until the tone before it has ended, starts this one and returns while it sounds.
void PlayTone(int frequency, int ticks);

// Local time of day in seconds since midnight, with hundredths.
double ClockSeconds();

// Sleeps for so many seconds (output is flushed first; a stop signal ends the
// sleep early): what a pause does until the clock's next tenth, so that it
// neither spins nor wakes more often than the reading changes. (The fake
// clock moves on by that much instead.)
void WaitSeconds(double seconds);

struct DateTime {
    int Year = 0, Month = 0, Day = 0;
    int Hour = 0, Minute = 0, Second = 0, Hundredths = 0;
};
// Local date and time of day.
DateTime LocalDateTime();

// A stop (see ConsoleStart) that has arrived from outside and not yet been
// acted on, else one of kind None. An output that has gone away under a
// write counts as one too: ReaderGone when the reader of a pipe has gone
// (as SIGPIPE), HangUp when the terminal has (as SIGHUP: the write failed
// with EIO or ENXIO). Once output has failed so, nothing more is written.
Stop PendingStop();

// Writes what is buffered, restores the console (ConsoleStop) and ends the
// process with the status. The fake ends the run by throwing instead.
[[noreturn]] void EndProcess(int status);

} // namespace platform
