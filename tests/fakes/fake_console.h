#pragma once
// The fake console: a grid of cells with their colours, a keyboard that plays
// a script, a clock that moves only when read, and a record of tones; what is
// printed, the stops, the editor and the typed lines as the test sets them.
// It implements every contract of platform/terminal/ (console_*.h), one
// file a contract (fake_console*.cpp), on the one state below.
// Reset it with FakeConsoleReset() at the start of every test.

#include <functional>
#include <string>
#include <vector>

#include "platform/terminal/console_charsets.h"
#include "platform/terminal/console_clock.h"
#include "platform/terminal/console_editor.h"
#include "platform/terminal/console_screen.h"
#include "platform/terminal/console_stops.h"
#include "platform/terminal/console_streams.h"

struct FakeCell {
    unsigned char Char = ' '; // code page 437
    int Fore = 7;
    int Back = 0;
};

struct FakeKey {
    double At = 0; // clock seconds from which the key waits
    platform::KeyResult Key;
    int ResizeTo = 0; // with Key.Status Resized: the window's new rows (the screen's, once it follows)
};

struct FakeTone {
    int Frequency = 0;
    int Ticks = 0;
    double At = 0; // clock seconds when the tone was asked for
};

// Thrown by EndProcess: the run has ended with this status.
struct FakeProcessEnd {
    int Status = 0;
};

struct FakeConsoleState {
    int Rows = 25; // the screen's rows (what ProbeTerminal reports, when RowsKnown)
    bool RowsKnown = true;
    bool Color = true;
    bool IsTerminal = true;
    std::vector<std::vector<FakeCell>> Grid; // [row-1][column-1], 80 columns
    int CursorRow = 1, CursorColumn = 1;
    bool CursorVisible = true;
    int Fore = 7, Back = 0;
    int WindowTop = 1, WindowBottom = 25;
    double Now = 30000.0;      // seconds since midnight
    double ClockStep = 0.01;   // the clock moves this much at every reading
    std::vector<FakeKey> Keys; // the script, in order
    std::size_t NextKey = 0;
    bool EndOfInputWhenDone = true; // once the script is played, ReadKey gives EndOfInput
    std::vector<FakeTone> Tones;
    platform::Stop PendingStop;  // what PendingStop() reports
    std::string StopWhenWritten; // when this text is written, PendingStop becomes StopWith
    platform::Stop StopWith{platform::StopKind::Terminate, 15};
    platform::DateTime Date{2026, 12, 23, 14, 5, 9, 40};
    std::vector<std::string> Writes; // every WriteText, in order
    std::string Printed;             // what PrintText wrote to standard output
    std::string PrintedErrors;       // and to standard error
    std::string OutputFailure;       // set: every write to standard output fails with this text
    std::string OutputFailed;        // what OutputFailure reports: the first failure met
    bool OutputClosed = false;       // CloseStandardOutput was called
    bool Started = false;
    bool Stopped = false;
    bool Following = false; // FollowWindowSize was called: a scripted resize comes as Resized
    // The editor that RunEditor runs: given the file, says how it ended
    // (unset: the shell found no such command, exit status 127).
    std::function<platform::EditorEnd(const std::string&)> Editor;
    std::vector<std::string> TypedLines; // what ReadTypedLine gives, in order; then end of input
    std::size_t NextTypedLine = 0;
};
extern FakeConsoleState Fake;

// A stop of that kind, numbered as the POSIX signal of its kind (SIGUSR1 for
// Other): the fake's StopStatus is 128 + that, its StopText "signal N".
platform::Stop FakeStop(platform::StopKind kind);

// A fresh state with a blank screen of rows rows.
void FakeConsoleReset(int rows = 25);
// Queues keys: characters as typed (each a keystroke), at the current clock.
void FakeTypeKeys(const std::string& keys, double at = 0);
void FakeTypeCode(int code, double at = 0);
// Queues a key without a character (a KeyScan), with Shift or without.
void FakeTypeScan(int scan, bool shift = false, double at = 0);
// Queues a resize of the window to rows rows: the screen takes them when it
// follows the window (FollowWindowSize; blank, and ReadKey says Resized),
// and the resize passes unseen when it does not.
void FakeResize(int rows, double at = 0);
// The text of a row, columns first..last, as code page 437 bytes.
std::string FakeRowText(int row, int first = 1, int last = 80);
const FakeCell& FakeCellAt(int row, int column);
