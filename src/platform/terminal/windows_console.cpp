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
// This file starts and ends the console and writes standard output; the
// stops, the screen, the keys and the editor have files of their own
// (windows_console_stops.cpp, windows_console_screen.cpp,
// windows_console_keys.cpp, windows_console_editor.cpp), which share the
// state of windows_console_state.h.

#include "platform/terminal/windows_console_state.h"
#include "platform/visible_text.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string_view>

namespace platform {

namespace windows_console {

ConsoleState Con;
std::atomic<bool> Exiting{false};
bool OutputGone = false;

namespace {

constexpr double TicksPerSecond = 18.2;
std::string FirstOutputFailure; // the host's text for the first failed write

// Keeps the first failure of a write to standard output or error.
void NoteOutputFailure(DWORD error) {
    if (!FirstOutputFailure.empty()) return;
    const int err = error == ERROR_DISK_FULL || error == ERROR_HANDLE_DISK_FULL ? ENOSPC : EIO;
    FirstOutputFailure = std::strerror(err);
}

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

// Bytes to a handle: UTF-16 to a console, the bytes as they are elsewhere.
// A pipe whose reader has gone stops the run; nothing more is written then.
void WriteTo(HANDLE h, const std::string& bytes, bool stopWhenGone) {
    if (bytes.empty() || h == INVALID_HANDLE_VALUE) return;
    DWORD mode = 0;
    if (GetConsoleMode(h, &mode)) {
        std::wstring wide = WideOfUtf8(bytes);
        const wchar_t* p = wide.data();
        std::size_t left = wide.size();
        while (left > 0) {
            DWORD n = 0;
            if (!WriteConsoleW(h, p, static_cast<DWORD>(std::min<std::size_t>(left, 16384)), &n, nullptr) || n == 0) {
                if (stopWhenGone) NoteOutputFailure(GetLastError());
                return;
            }
            p += n;
            left -= n;
        }
        return;
    }
    const char* p = bytes.data();
    std::size_t left = bytes.size();
    while (left > 0) {
        DWORD n = 0;
        if (!WriteFile(h, p, static_cast<DWORD>(std::min<std::size_t>(left, 1 << 20)), &n, nullptr)) {
            DWORD error = GetLastError();
            if (stopWhenGone && (error == ERROR_NO_DATA || error == ERROR_BROKEN_PIPE))
                RaiseStop(StopPipe);
            else if (stopWhenGone)
                NoteOutputFailure(error);
            OutputGone = OutputGone || stopWhenGone;
            return;
        }
        p += n;
        left -= n;
    }
}

} // namespace windows_console

using namespace windows_console;

void GuardStandardDescriptors() {
    // Windows hands out no descriptor numbers that a closed standard one
    // could be taken for: the files are opened as handles of their own.
}

void PrintText(std::string_view text, bool toError) {
    WriteTo(StdHandle(toError ? STD_ERROR_HANDLE : STD_OUTPUT_HANDLE), std::string(text), true);
}

std::string OutputFailure() { return FirstOutputFailure; }

// A file or pipe is closed (the system writes what it put off then); a
// console has nothing put off.
void CloseStandardOutput() {
    std::fflush(stdout);
    HANDLE out = StdHandle(STD_OUTPUT_HANDLE);
    DWORD mode = 0;
    if (out == INVALID_HANDLE_VALUE || GetConsoleMode(out, &mode)) return;
    if (!FlushFileBuffers(out) && GetFileType(out) == FILE_TYPE_DISK) NoteOutputFailure(GetLastError());
    if (!CloseHandle(out)) NoteOutputFailure(GetLastError());
    SetStdHandle(STD_OUTPUT_HANDLE, INVALID_HANDLE_VALUE);
}

// The console's character set is UTF-16, and the program writes UTF-8
// everywhere else: the local set here is UTF-8.
bool Cp437ToLocal(const std::string& cp437, std::string& local) {
    local = Cp437ToUtf8(cp437);
    return true;
}

std::string Cp437ToUtf8(const std::string& cp437) {
    static const Charset chars = console_text::Cp437Utf8Charset();
    return console_text::ToCharset(chars, cp437);
}

bool LocalToCp437(const std::string& local, std::string& cp437) { return console_text::Utf8ToCp437(local, cp437); }

// The console takes UTF-8 text here: a well-formed character that is no C1
// control is printable.
std::size_t PrintableCharacterLength(std::string_view text, std::size_t at) {
    return visible::Utf8PrintableLength(text, at);
}

std::string ShownText(const std::string& cp437) {
    static const Charset chars = console_text::Cp437Utf8Charset();
    return console_text::ToCharset(chars, cp437);
}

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

void PlayTone(int /*frequency*/, int ticks) {
    if (ticks <= 0) return;
    ServiceScreen();
    auto now = Clock::now();
    while (StopNumber == 0 && Clock::now() < Con.ToneEnds) {
        ServiceScreen();
        Sleep(20);
    }
    if (now < Con.ToneEnds) now = Clock::now();
    Flush();
    if (Con.OutputIsConsole && !OutputGone) WriteTo(Con.Out, "\a", false);
    Con.ToneEnds =
        now + std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(ticks / TicksPerSecond));
}

double ClockSeconds() {
    SYSTEMTIME t{};
    GetLocalTime(&t);
    return t.wHour * 3600 + t.wMinute * 60 + t.wSecond + (t.wMilliseconds / 10) / 100.0;
}

void WaitSeconds(double seconds) {
    ServiceScreen();
    Flush();
    if (!(seconds > 0)) return;
    const DWORD ms = static_cast<DWORD>(seconds * 1000 + 0.5);
    if (StopEvent)
        WaitForSingleObject(StopEvent, ms); // a stop ends it early
    else
        Sleep(ms);
}

DateTime LocalDateTime() {
    SYSTEMTIME t{};
    GetLocalTime(&t);
    DateTime dt;
    dt.Year = t.wYear;
    dt.Month = t.wMonth;
    dt.Day = t.wDay;
    dt.Hour = t.wHour;
    dt.Minute = t.wMinute;
    dt.Second = t.wSecond;
    dt.Hundredths = t.wMilliseconds / 10;
    return dt;
}

void EndProcess(int status) {
    Flush();
    ConsoleStop();
    Exiting = true;
    std::exit(status);
}

} // namespace platform
