#pragma once
// The Windows console's own state and the calls its parts make of one another
// (windows_console*.cpp alone): the console (windows_console.cpp: start and
// end), the standard streams (windows_console_streams.cpp: the writes to a
// handle), its stops (windows_console_stops.cpp), its screen
// (windows_console_screen.cpp), its keys (windows_console_keys.cpp), the
// operator's editor (windows_console_editor.cpp), the character sets
// (windows_console_charset.cpp) and the clock and tone
// (windows_console_clock.cpp).

#include "platform/terminal/console_screen.h"
#include "platform/terminal/console_stops.h"
#include "platform/terminal/console_text.h"

#include <windows.h>

#include <atomic>
#include <chrono>
#include <deque>
#include <string>
#include <vector>

namespace platform::windows_console {

using console_text::Charset;
using Clock = std::chrono::steady_clock;

constexpr int Columns = 80;
constexpr int NeededRows = 24; // the rows the screen cannot do without
// The stop numbers, as the POSIX signals that mean the same.
constexpr int StopHangUp = 1, StopInterrupt = 2, StopPipe = 13, StopTerminate = 15;

constexpr int DefaultPen = -1; // the console's own colours, as found

struct ScreenCell {
    unsigned char Char = ' ';
    int Pen = DefaultPen;
};

struct ConsoleState {
    bool Started = false;
    HANDLE In = INVALID_HANDLE_VALUE, Out = INVALID_HANDLE_VALUE;
    bool InputIsConsole = false, OutputIsConsole = false;
    DWORD SavedInMode = 0, SavedOutMode = 0;
    bool ModesSaved = false;
    bool Vt = false;          // the console takes virtual-terminal sequences
    WORD SavedAttributes = 7; // the console's colours as found
    CONSOLE_CURSOR_INFO SavedCursor{};
    SHORT Top = 0, Left = 0; // where the program's screen lies in the console's buffer
    Charset Chars;
    int ScreenRows = 25;
    int StartRows = 0, StartColumns = Columns;
    int WindowTop = 1, WindowBottom = 25;
    int Row = 1, Column = 1; // Column 81: past the last column
    int Pen = DefaultPen;
    bool CursorVisible = true;
    bool Color = true;
    std::vector<ScreenCell> Cells;
    std::vector<bool> Dirty; // rows to draw at the next flush
    bool CursorDirty = true;
    bool TooSmall = false;
    bool Follow = false;        // the screen takes the window's size (FollowWindowSize)
    bool Resized = false;       // it has, and the program has not yet been told
    std::deque<KeyResult> Keys; // keystrokes read and not yet taken
    std::string InBytes;        // piped input not yet decoded
    bool InputEnded = false;
    Clock::time_point ToneEnds{};
};
extern ConsoleState Con;

extern std::atomic<int> StopNumber;
extern std::atomic<bool> RefreshPending;
extern std::atomic<bool> Exiting;
// The thread that reads a typed line, while it waits in the console's read
// (which a stop must end: Wine's console goes on waiting after a Ctrl-C).
extern std::atomic<HANDLE> LineReader;
extern HANDLE StopEvent; // set with every stop, so that waits end at once
extern HANDLE KeyEvent;  // set with a Ctrl-C taken as a key
extern std::atomic<bool> KeysAreRaw;
extern std::atomic<int> CtrlCKeys;   // Ctrl-C keystrokes that came as events
extern std::atomic<bool> EditorRuns; // Ctrl-C and Ctrl-Break are the operator's editor's
extern bool OutputGone;

// --- the console (windows_console.cpp)

HANDLE StdHandle(DWORD which);
std::wstring WideOfUtf8(const std::string& utf8);

// --- the standard streams (windows_console_streams.cpp)

// Bytes to a handle: UTF-16 to a console, the bytes as they are elsewhere.
// A pipe whose reader has gone stops the run; nothing more is written then.
void WriteTo(HANDLE h, const std::string& bytes, bool stopWhenGone);

// --- the stops (windows_console_stops.cpp)

// The stop the program is told of for a number of StopNumber.
Stop StopOf(int number);
// What a key read gives once a stop has arrived.
KeyResult Stopped();
// Keeps the first stop and ends every wait.
void RaiseStop(int number);

// --- the screen (windows_console_screen.cpp)

// The rows that changed, then the cursor.
void Flush();
// The console window's size now: false when output is no console.
bool WindowSize(int& rows, int& columns);
// What every wait does first: the screen drawn again after a resize.
void ServiceScreen();
// The screen has taken the window's new size: said once.
bool TellResized();

// --- the keys (windows_console_keys.cpp)

// Standard input that is no console is read by a thread of its own.
void StartPipeReader();

} // namespace platform::windows_console
