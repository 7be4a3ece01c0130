// The console on Windows, through the console API.
//
// A copy of the program's screen (characters in code page 437, PC colours,
// cursor, text window) is the truth; every wait for a key, tone or pause
// first draws the rows that have changed since the last time. Where the
// console takes virtual-terminal sequences they draw them (the colour
// sequences shared with the POSIX terminal); elsewhere WriteConsoleOutputW
// puts the cells in place with their PC attributes, which are the console's
// own colour bits. Code page 437 shows as its glyphs through the shared
// table (console_text.h), written as UTF-16.
//
// The keyboard is read as console input records (ReadConsoleInputW): a key
// with a character gives its code page 437 byte, one without (an arrow, a
// function key) gives 0; the Shift, Ctrl and Alt keys alone give nothing.
// Ctrl-C is a key here, as in the POSIX terminal's raw mode. A resize of the
// console (WINDOW_BUFFER_SIZE_EVENT) draws the whole screen again, or shows
// a notice while the window is smaller than the program's screen. When
// standard input is no console (a pipe, a file), its bytes go through the
// shared key decoder as UTF-8.
//
// Stops: the console's control events (SetConsoleCtrlHandler) become the
// stop numbers the program knows from POSIX: Ctrl-Break, or Ctrl-C in a run
// without a screen, 2 (an interrupt); the window closed, 1 (a hang-up);
// logoff or shutdown, 15. For a closed window the system ends the process
// when the handler returns, so the handler waits for the program's own exit,
// within the few seconds the system allows. Writing to a pipe whose reader
// has gone is stop 13, as on POSIX.
//
// This file starts and ends the console; the standard streams
// (windows_console_streams.cpp), the stops (windows_console_stops.cpp), the
// screen (windows_console_screen.cpp), the keys (windows_console_keys.cpp),
// the editor and the typed line (windows_console_editor.cpp), the character
// sets (windows_console_charset.cpp) and the clock and tone
// (windows_console_clock.cpp) have files of their own, which share the state
// of windows_console_state.h.

#include "platform/terminal/console_screen.h"
#include "platform/terminal/console_stops.h"
#include "platform/terminal/console_streams.h"
#include "platform/terminal/windows_console_state.h"

#include <algorithm>
#include <cstdlib>

namespace platform {

namespace windows_console {

ConsoleState Con;
std::atomic<bool> Exiting{false};
bool OutputGone = false;

namespace {

void RestoreAtExit() { ConsoleStop(); }

bool UnderWine() {
    HMODULE ntdll = GetModuleHandleW(L"ntdll.dll");
    return ntdll != nullptr && GetProcAddress(ntdll, "wine_get_version") != nullptr;
}

} // namespace

HANDLE StdHandle(DWORD which) {
    HANDLE h = GetStdHandle(which);
    return h == nullptr ? INVALID_HANDLE_VALUE : h;
}

std::wstring WideOfUtf8(const std::string& utf8) {
    if (utf8.empty()) return {};
    int n = MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), nullptr, 0);
    std::wstring w(static_cast<std::size_t>(n > 0 ? n : 0), L'\0');
    if (n > 0) MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), w.data(), n);
    return w;
}

} // namespace windows_console

using namespace windows_console;

void ConsoleStart() {
    if (Con.Started) return;
    CatchStopSignals();
    Con.Chars = console_text::Cp437Utf8Charset();
    Con.In = StdHandle(STD_INPUT_HANDLE);
    Con.Out = StdHandle(STD_OUTPUT_HANDLE);
    DWORD mode = 0;
    Con.InputIsConsole = GetConsoleMode(Con.In, &Con.SavedInMode) != 0;
    Con.OutputIsConsole = GetConsoleMode(Con.Out, &Con.SavedOutMode) != 0;
    Con.ModesSaved = true;
    CONSOLE_SCREEN_BUFFER_INFO info{};
    int rows = 0, columns = 0;
    if (Con.OutputIsConsole && GetConsoleScreenBufferInfo(Con.Out, &info) && WindowSize(rows, columns)) {
        Con.SavedAttributes = info.wAttributes;
        GetConsoleCursorInfo(Con.Out, &Con.SavedCursor);
        Con.Top = info.srWindow.Top;
        Con.Left = info.srWindow.Left;
        Con.StartRows = rows;
        Con.StartColumns = columns;
        Con.Row = std::clamp(info.dwCursorPosition.Y - info.srWindow.Top + 1, 1, rows);
        Con.Column = std::clamp(info.dwCursorPosition.X - info.srWindow.Left + 1, 1, Columns);
        // Virtual-terminal output where the console has it; Wine's console
        // takes the sequences but counts them as text on its lines, so there
        // the cells are written.
        Con.Vt = !UnderWine() &&
                 SetConsoleMode(Con.Out, Con.SavedOutMode | ENABLE_PROCESSED_OUTPUT |
                                             ENABLE_VIRTUAL_TERMINAL_PROCESSING | DISABLE_NEWLINE_AUTO_RETURN) != 0;
    }
    if (!Con.InputIsConsole) StartPipeReader();
    if (Con.InputIsConsole) {
        // Raw keys: no line editing, no echo, Ctrl-C a key; resizes reported.
        mode = ENABLE_WINDOW_INPUT | ENABLE_EXTENDED_FLAGS | (Con.SavedInMode & ENABLE_QUICK_EDIT_MODE);
        SetConsoleMode(Con.In, mode);
        KeysAreRaw = true;
        WaitForSingleObject(Con.In, 0); // Wine's console takes the terminal's keys raw from here on
    }
    Con.ScreenRows = Con.StartRows > 0 ? Con.StartRows : 25;
    Con.Cells.assign(static_cast<std::size_t>(Con.ScreenRows) * Columns, ScreenCell{});
    Con.Dirty.assign(static_cast<std::size_t>(Con.ScreenRows), false);
    Con.WindowTop = 1;
    Con.WindowBottom = Con.ScreenRows;
    Con.Color = ProbeTerminal().Color;
    Con.Started = true;
    static bool atExitSet = false;
    if (!atExitSet) {
        std::atexit(RestoreAtExit);
        atExitSet = true;
    }
}

void ConsoleStop() {
    if (!Con.Started) return;
    Con.TooSmall = false;
    Flush();
    if (Con.OutputIsConsole) {
        if (Con.Vt) WriteTo(Con.Out, "\x1b[0m\x1b[?25h", false);
        SetConsoleTextAttribute(Con.Out, Con.SavedAttributes);
        CONSOLE_CURSOR_INFO cursor = Con.SavedCursor;
        cursor.bVisible = TRUE;
        if (cursor.dwSize == 0) cursor.dwSize = 25;
        SetConsoleCursorInfo(Con.Out, &cursor);
        SetConsoleMode(Con.Out, Con.SavedOutMode);
    }
    if (Con.InputIsConsole) SetConsoleMode(Con.In, Con.SavedInMode);
    KeysAreRaw = false;
    Con.Started = false;
}

TerminalInfo ProbeTerminal() {
    TerminalInfo info;
    HANDLE out = Con.Started ? Con.Out : StdHandle(STD_OUTPUT_HANDLE);
    DWORD mode = 0;
    info.IsTerminal = GetConsoleMode(out, &mode) != 0;
    info.Columns = 80;
    info.Rows = 0;
    if (info.IsTerminal) {
        if (Con.Started) {
            info.Rows = Con.StartRows;
            info.Columns = Con.StartColumns;
        } else {
            CONSOLE_SCREEN_BUFFER_INFO sb{};
            if (GetConsoleScreenBufferInfo(out, &sb)) {
                info.Rows = sb.srWindow.Bottom - sb.srWindow.Top + 1;
                info.Columns = sb.srWindow.Right - sb.srWindow.Left + 1;
            }
        }
        const char* noColor = std::getenv("NO_COLOR");
        info.Color = noColor == nullptr || *noColor == '\0';
    }
    Con.Color = info.Color;
    return info;
}

void EndProcess(int status) {
    Flush();
    ConsoleStop();
    Exiting = true;
    std::exit(status);
}

} // namespace platform
