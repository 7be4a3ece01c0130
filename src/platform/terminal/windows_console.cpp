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

#include "platform/terminal/console_platform.h"
#include "platform/visible_text.h"
#include "platform/terminal/console_text.h"

#include <windows.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

namespace platform {

namespace {

using console_text::Charset;
using Clock = std::chrono::steady_clock;

constexpr int Columns = 80;
constexpr int NeededRows = 24; // the rows the screen cannot do without
constexpr double TicksPerSecond = 18.2;
constexpr int EscapeWaitMs = 50; // how long a piped Escape waits for the rest of a sequence
// The stop numbers, as the POSIX signals that mean the same.
constexpr int StopHangUp = 1, StopInterrupt = 2, StopPipe = 13, StopTerminate = 15;

constexpr int DefaultPen = -1; // the console's own colours, as found
int PenOf(int fore, int back) { return (fore & 31) + 32 * (back & 7); }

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
ConsoleState Con;

std::atomic<int> StopNumber{0};
std::atomic<bool> RefreshPending{false};
std::atomic<bool> Exiting{false};
// The thread that reads a typed line, while it waits in the console's read
// (which a stop must end: Wine's console goes on waiting after a Ctrl-C).
std::atomic<HANDLE> LineReader{nullptr};
HANDLE StopEvent = nullptr; // set with every stop, so that waits end at once
HANDLE KeyEvent = nullptr;  // set with a Ctrl-C taken as a key
std::atomic<bool> KeysAreRaw{false};
std::atomic<int> CtrlCKeys{0};       // Ctrl-C keystrokes that came as events
std::atomic<bool> EditorRuns{false}; // Ctrl-C and Ctrl-Break are the operator's editor's
bool OutputGone = false;
std::string FirstOutputFailure; // the host's text for the first failed write

// Keeps the first failure of a write to standard output or error.
void NoteOutputFailure(DWORD error) {
    if (!FirstOutputFailure.empty()) return;
    const int err = error == ERROR_DISK_FULL || error == ERROR_HANDLE_DISK_FULL ? ENOSPC : EIO;
    FirstOutputFailure = std::strerror(err);
}

// The stop the program is told of for a number of StopNumber.
Stop StopOf(int number) {
    switch (number) {
    case 0:
        return {};
    case StopHangUp:
        return {StopKind::HangUp, number};
    case StopInterrupt:
        return {StopKind::Interrupt, number};
    case StopPipe:
        return {StopKind::ReaderGone, number};
    case StopTerminate:
        return {StopKind::Terminate, number};
    default:
        return {StopKind::Other, number};
    }
}

// What a key read gives once a stop has arrived.
KeyResult Stopped() { return {KeyStatus::Stopped, 0, StopOf(StopNumber)}; }

void RaiseStop(int number) {
    int expected = 0;
    StopNumber.compare_exchange_strong(expected, number);
    if (StopEvent) SetEvent(StopEvent);
    if (HANDLE reader = LineReader.load()) CancelSynchronousIo(reader);
}

BOOL WINAPI ControlHandler(DWORD event) {
    if ((event == CTRL_C_EVENT || event == CTRL_BREAK_EVENT) && EditorRuns) return TRUE;
    switch (event) {
    case CTRL_C_EVENT:
        // While the keyboard is read raw, Ctrl-C is a keystroke, as at the
        // POSIX terminal; a console that still sends the event for it (Wine's
        // does) has it taken at the next key read.
        if (KeysAreRaw) {
            CtrlCKeys.fetch_add(1);
            if (KeyEvent) SetEvent(KeyEvent);
            return TRUE;
        }
        RaiseStop(StopInterrupt);
        return TRUE;
    case CTRL_BREAK_EVENT:
        RaiseStop(StopInterrupt);
        return TRUE;
    case CTRL_CLOSE_EVENT:
    case CTRL_LOGOFF_EVENT:
    case CTRL_SHUTDOWN_EVENT:
        RaiseStop(event == CTRL_CLOSE_EVENT ? StopHangUp : StopTerminate);
        // The process ends when this returns: the program's exit runs meanwhile.
        for (int i = 0; i < 100 && !Exiting; ++i) Sleep(50);
        return TRUE;
    default:
        return FALSE;
    }
}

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

// --- the copy of the screen

ScreenCell* CellAt(int row, int column) {
    if (row < 1 || row > Con.ScreenRows || column < 1 || column > Columns) return nullptr;
    return &Con.Cells[static_cast<std::size_t>(row - 1) * Columns + static_cast<std::size_t>(column - 1)];
}

void MarkRow(int row) {
    if (row >= 1 && row <= Con.ScreenRows) Con.Dirty[static_cast<std::size_t>(row - 1)] = true;
}

void BlankRow(int row) {
    for (int c = 1; c <= Columns; ++c)
        if (ScreenCell* cell = CellAt(row, c)) *cell = ScreenCell{' ', Con.Pen};
    MarkRow(row);
}

void ScrollWindow() {
    for (int r = Con.WindowTop; r < Con.WindowBottom; ++r) {
        for (int c = 1; c <= Columns; ++c) {
            ScreenCell* to = CellAt(r, c);
            ScreenCell* from = CellAt(r + 1, c);
            if (to && from) *to = *from;
        }
        MarkRow(r);
    }
    BlankRow(Con.WindowBottom);
}

void LineEnd() {
    if (Con.Row < Con.WindowBottom)
        ++Con.Row;
    else
        ScrollWindow();
    Con.Column = 1;
    Con.CursorDirty = true;
}

WORD AttributeOf(int pen) {
    if (pen == DefaultPen) return Con.SavedAttributes;
    const int fore = pen % 32 & 15, back = pen / 32 & 7;
    if (!Con.Color) return static_cast<WORD>(back != 0 && fore < back ? 0x70 : (fore >= 8 ? 0x0F : 0x07));
    return static_cast<WORD>(fore | back << 4);
}

// --- drawing

COORD At(int row, int column) {
    return COORD{static_cast<SHORT>(Con.Left + column - 1), static_cast<SHORT>(Con.Top + row - 1)};
}

void DrawRowCells(int row) {
    std::vector<CHAR_INFO> line(Columns);
    for (int c = 1; c <= Columns; ++c) {
        const ScreenCell& cell = *CellAt(row, c);
        const char32_t cp = console_text::Cp437CodePoint(cell.Char);
        line[static_cast<std::size_t>(c - 1)].Char.UnicodeChar = static_cast<WCHAR>(cp <= 0xFFFF ? cp : U'?');
        line[static_cast<std::size_t>(c - 1)].Attributes = AttributeOf(cell.Pen);
    }
    COORD size{static_cast<SHORT>(Columns), 1}, from{0, 0};
    COORD to = At(row, 1);
    SMALL_RECT region{to.X, to.Y, static_cast<SHORT>(to.X + Columns - 1), to.Y};
    WriteConsoleOutputW(Con.Out, line.data(), size, from, &region);
}

std::string PenSequence(int pen) {
    if (pen == DefaultPen) return "\x1b[0m";
    return console_text::ColorSequence(pen % 32, pen / 32, Con.Color);
}

std::string CursorSequence(int row, int column) {
    return "\x1b[" + std::to_string(row) + ";" + std::to_string(column) + "H"; // within the window
}

void DrawRowsVt(std::string& out) {
    int pen = -2;
    for (int r = 1; r <= Con.ScreenRows; ++r) {
        if (!Con.Dirty[static_cast<std::size_t>(r - 1)]) continue;
        out += CursorSequence(r, 1);
        for (int c = 1; c <= Columns; ++c) {
            const ScreenCell& cell = *CellAt(r, c);
            if (cell.Pen != pen) out += PenSequence(pen = cell.Pen);
            out += Con.Chars.Glyph[cell.Char];
        }
    }
    if (pen != -2) out += "\x1b[0m";
}

void ShowTooSmall(int rows, int columns) {
    char text[200];
    std::snprintf(text, sizeof text,
                  "lvlorder needs a console window of at least %d columns and %d rows; this one has %d columns and "
                  "%d rows.",
                  Columns, Con.Follow ? NeededRows : Con.ScreenRows, columns, rows);
    CONSOLE_SCREEN_BUFFER_INFO info{};
    if (!GetConsoleScreenBufferInfo(Con.Out, &info)) return;
    DWORD cells = static_cast<DWORD>(info.dwSize.X) * static_cast<DWORD>(info.dwSize.Y), written = 0;
    COORD home{0, 0};
    FillConsoleOutputCharacterW(Con.Out, L' ', cells, home, &written);
    FillConsoleOutputAttribute(Con.Out, Con.SavedAttributes, cells, home, &written);
    SetConsoleCursorPosition(Con.Out, COORD{info.srWindow.Left, info.srWindow.Top});
    WriteTo(Con.Out, text, false);
}

// The rows that changed, then the cursor.
void Flush() {
    if (!Con.Started || !Con.OutputIsConsole || OutputGone || Con.TooSmall) return;
    if (Con.Vt) {
        std::string out;
        DrawRowsVt(out);
        if (!out.empty() || Con.CursorDirty) {
            out += CursorSequence(Con.Row, Con.Column > Columns ? Columns : Con.Column);
            out += Con.CursorVisible ? "\x1b[?25h" : "\x1b[?25l";
            WriteTo(Con.Out, out, true);
        }
    } else {
        for (int r = 1; r <= Con.ScreenRows; ++r)
            if (Con.Dirty[static_cast<std::size_t>(r - 1)]) DrawRowCells(r);
        SetConsoleCursorPosition(Con.Out, At(Con.Row, Con.Column > Columns ? Columns : Con.Column));
        CONSOLE_CURSOR_INFO cursor = Con.SavedCursor;
        cursor.bVisible = Con.CursorVisible;
        if (cursor.dwSize == 0) cursor.dwSize = 25;
        SetConsoleCursorInfo(Con.Out, &cursor);
    }
    std::fill(Con.Dirty.begin(), Con.Dirty.end(), false);
    Con.CursorDirty = false;
}

// The console window's size now: false when output is no console.
bool WindowSize(int& rows, int& columns) {
    CONSOLE_SCREEN_BUFFER_INFO info{};
    if (Con.Out == INVALID_HANDLE_VALUE || !GetConsoleScreenBufferInfo(Con.Out, &info)) return false;
    rows = info.srWindow.Bottom - info.srWindow.Top + 1;
    columns = info.srWindow.Right - info.srWindow.Left + 1;
    return rows > 0 && columns > 0;
}

// The screen following the window takes its rows, blank, for the program
// to draw anew.
void TakeWindowRows(int rows, int columns) {
    Con.ScreenRows = Con.StartRows = rows;
    Con.StartColumns = columns;
    Con.Cells.assign(static_cast<std::size_t>(rows) * Columns, ScreenCell{});
    Con.Dirty.assign(static_cast<std::size_t>(rows), true);
    Con.WindowTop = 1;
    Con.WindowBottom = rows;
    Con.Row = Con.Column = 1;
    Con.Resized = true;
}

// After a resize: the whole screen again, or the notice while the window is
// too small for it.
void Refresh() {
    RefreshPending = false;
    int rows = 0, columns = 0;
    if (!Con.Started || !WindowSize(rows, columns)) return;
    const bool wasTooSmall = Con.TooSmall;
    Con.TooSmall = columns < Columns || rows < (Con.Follow ? NeededRows : Con.ScreenRows);
    if (Con.TooSmall) {
        ShowTooSmall(rows, columns);
        return;
    }
    CONSOLE_SCREEN_BUFFER_INFO info{};
    if (GetConsoleScreenBufferInfo(Con.Out, &info)) {
        Con.Top = info.srWindow.Top;
        Con.Left = info.srWindow.Left;
    }
    if (Con.Follow && (wasTooSmall || rows != Con.ScreenRows || columns != Con.StartColumns))
        TakeWindowRows(rows, columns);
    std::fill(Con.Dirty.begin(), Con.Dirty.end(), true);
    Con.CursorDirty = true;
    Flush();
}

void ServiceScreen() {
    if (RefreshPending) Refresh();
}

// --- the keyboard

bool IsModifierOnly(WORD key) {
    switch (key) {
    case VK_SHIFT:
    case VK_CONTROL:
    case VK_MENU:
    case VK_LSHIFT:
    case VK_RSHIFT:
    case VK_LCONTROL:
    case VK_RCONTROL:
    case VK_LMENU:
    case VK_RMENU:
    case VK_CAPITAL:
    case VK_NUMLOCK:
    case VK_SCROLL:
    case VK_LWIN:
    case VK_RWIN:
    case VK_APPS:
        return true;
    default:
        return false;
    }
}

int CodeOfCharacter(wchar_t ch) {
    if (ch < 0x80) return ch;
    auto found = Con.Chars.FromUnicode.find(static_cast<char32_t>(ch));
    return found == Con.Chars.FromUnicode.end() ? 0 : found->second;
}

// The keys that are control characters give them even where the console
// leaves the character out (Wine's gives Escape without one).
int CodeOfKey(const KEY_EVENT_RECORD& key) {
    if (key.uChar.UnicodeChar != 0) return CodeOfCharacter(key.uChar.UnicodeChar);
    switch (key.wVirtualKeyCode) {
    case VK_ESCAPE:
        return 27;
    case VK_RETURN:
        return 13;
    case VK_BACK:
        return 8;
    case VK_TAB:
        return 9;
    default:
        return 0;
    }
}

// The scan code of a key without a character that the program tells apart.
int ScanOfKey(WORD key) {
    switch (key) {
    case VK_UP:
        return KeyScan::Up;
    case VK_DOWN:
        return KeyScan::Down;
    case VK_LEFT:
        return KeyScan::Left;
    case VK_RIGHT:
        return KeyScan::Right;
    case VK_HOME:
        return KeyScan::Home;
    case VK_END:
        return KeyScan::End;
    case VK_PRIOR:
        return KeyScan::PageUp;
    case VK_NEXT:
        return KeyScan::PageDown;
    case VK_INSERT:
        return KeyScan::Insert;
    case VK_DELETE:
        return KeyScan::Delete;
    default:
        return 0;
    }
}

KeyResult KeyOf(int code, int scan = 0, bool shift = false) { return {KeyStatus::Key, code, {}, scan, shift}; }

// Takes the console's waiting input records into keystrokes.
void ReadConsoleRecords() {
    // A look at the handle first: Wine's console on a Unix terminal turns
    // what the terminal has sent into input records only when it is waited on.
    WaitForSingleObject(Con.In, 0);
    DWORD waiting = 0;
    while (GetNumberOfConsoleInputEvents(Con.In, &waiting) && waiting > 0) {
        INPUT_RECORD records[64];
        DWORD n = 0;
        if (!ReadConsoleInputW(Con.In, records, 64, &n) || n == 0) return;
        for (DWORD i = 0; i < n; ++i) {
            const INPUT_RECORD& r = records[i];
            if (r.EventType == WINDOW_BUFFER_SIZE_EVENT) {
                RefreshPending = true;
                continue;
            }
            if (r.EventType != KEY_EVENT || !r.Event.KeyEvent.bKeyDown) continue;
            const KEY_EVENT_RECORD& key = r.Event.KeyEvent;
            if (key.uChar.UnicodeChar == 0 && IsModifierOnly(key.wVirtualKeyCode)) continue;
            const int code = CodeOfKey(key);
            const int scan = code == 0 ? ScanOfKey(key.wVirtualKeyCode) : 0;
            const bool shift = (key.dwControlKeyState & SHIFT_PRESSED) != 0;
            for (WORD k = 0; k < std::max<WORD>(key.wRepeatCount, 1); ++k) Con.Keys.push_back(KeyOf(code, scan, shift));
        }
    }
}

// Standard input that is no console (a pipe, a file) is read by a thread of
// its own, blocking, into Piped: not every pipe can be asked how much it
// holds (Wine's pipes from the Unix side cannot).
struct PipedInput {
    std::mutex Lock;
    std::string Bytes;
    bool Ended = false;
    HANDLE Ready = nullptr; // set while bytes or the end wait to be taken
};
PipedInput Piped;

void ReadPipe(HANDLE in) {
    for (;;) {
        char buffer[256];
        DWORD n = 0;
        const bool ok = ReadFile(in, buffer, sizeof buffer, &n, nullptr) && n > 0;
        std::lock_guard<std::mutex> hold(Piped.Lock);
        if (ok)
            Piped.Bytes.append(buffer, n);
        else
            Piped.Ended = true;
        SetEvent(Piped.Ready);
        if (!ok) return;
    }
}

void StartPipeReader() {
    static bool started = false;
    if (started) return;
    started = true;
    Piped.Ready = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    if (Con.In == INVALID_HANDLE_VALUE || !Piped.Ready) {
        Piped.Ended = true;
        return;
    }
    std::thread(ReadPipe, Con.In).detach(); // ends with the input, or with the process
}

// Takes what the reader has read: true when there were bytes.
bool ReadPipedBytes() {
    std::lock_guard<std::mutex> hold(Piped.Lock);
    const bool some = !Piped.Bytes.empty();
    Con.InBytes += Piped.Bytes;
    Piped.Bytes.clear();
    if (Piped.Ended) Con.InputEnded = true;
    if (!Piped.Ended && Piped.Ready) ResetEvent(Piped.Ready);
    return some;
}

void DecodePipedKeys() {
    while (!Con.InBytes.empty()) {
        auto key = console_text::DecodeKey(Con.Chars, Con.InBytes, Con.InputEnded);
        if (!key.Complete) {
            // The start of a longer keystroke: its rest follows at once when it is one.
            auto until = Clock::now() + std::chrono::milliseconds(EscapeWaitMs);
            while (!ReadPipedBytes() && !Con.InputEnded && Clock::now() < until)
                WaitForSingleObject(Piped.Ready, static_cast<DWORD>(EscapeWaitMs));
            key = console_text::DecodeKey(Con.Chars, Con.InBytes, true);
        }
        Con.InBytes.erase(0, key.Length);
        Con.Keys.push_back(KeyOf(key.Code, key.Scan, key.Shift));
    }
}

void TakeInput() {
    for (int n = CtrlCKeys.exchange(0); n > 0; --n) Con.Keys.push_back(KeyOf(3));
    if (Con.InputIsConsole)
        ReadConsoleRecords();
    else if (ReadPipedBytes() || !Con.InBytes.empty())
        DecodePipedKeys();
}

// Waits for input, a stop or a resize, up to timeoutMs (negative: no limit).
void WaitForInput(int timeoutMs) {
    auto deadline = Clock::now() + std::chrono::milliseconds(timeoutMs < 0 ? 0 : timeoutMs);
    for (;;) {
        if (StopNumber != 0 || RefreshPending) return;
        TakeInput();
        if (!Con.Keys.empty() || Con.InputEnded || RefreshPending) return;
        DWORD slice = 100;
        if (timeoutMs >= 0) {
            auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
            if (left <= 0) return;
            slice = static_cast<DWORD>(std::min<long long>(left, slice));
        }
        if (Con.InputIsConsole) {
            HANDLE all[3] = {Con.In, StopEvent, KeyEvent};
            WaitForMultipleObjects(3, all, FALSE, slice);
            ResetEvent(KeyEvent);
        } else {
            HANDLE all[2] = {Piped.Ready, StopEvent};
            WaitForMultipleObjects(2, all, FALSE, slice);
        }
    }
}

KeyResult TakeKey() {
    if (Con.Keys.empty()) return {KeyStatus::NoKey, 0, {}};
    KeyResult key = Con.Keys.front();
    Con.Keys.pop_front();
    return key;
}

void RestoreAtExit() { ConsoleStop(); }

bool UnderWine() {
    HMODULE ntdll = GetModuleHandleW(L"ntdll.dll");
    return ntdll != nullptr && GetProcAddress(ntdll, "wine_get_version") != nullptr;
}

} // namespace

void GuardStandardDescriptors() {
    // Windows hands out no descriptor numbers that a closed standard one
    // could be taken for: the files are opened as handles of their own.
}

void CatchStopSignals() {
    if (!StopEvent) StopEvent = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    if (!KeyEvent) KeyEvent = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    SetConsoleCtrlHandler(ControlHandler, TRUE);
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

int StopStatus(const Stop& stop) { return 128 + stop.HostCode; }

// The stops the console's events give, named as the C library on Linux
// names their signals.
std::string StopText(const Stop& stop) {
    std::string name;
    switch (stop.Kind) {
    case StopKind::HangUp:
        name = "Hangup";
        break;
    case StopKind::Interrupt:
        name = "Interrupt";
        break;
    case StopKind::ReaderGone:
        name = "Broken pipe";
        break;
    case StopKind::Terminate:
        name = "Terminated";
        break;
    default:
        name = "Signal " + std::to_string(stop.HostCode);
    }
    return "signal " + std::to_string(stop.HostCode) + " (" + name + ")";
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

bool TerminalOnInputAndOutput() {
    DWORD mode = 0;
    return GetConsoleMode(StdHandle(STD_INPUT_HANDLE), &mode) && GetConsoleMode(StdHandle(STD_OUTPUT_HANDLE), &mode);
}

// The editor is %VISUAL%, else %EDITOR%, else notepad, run by cmd /c with
// the file (in its Windows spelling) as its argument; the console's modes
// are put back afterwards. cmd's "not recognized" (9009) is 127, as a POSIX
// shell's. A console's Ctrl-C reaches the editor and this program alike:
// while the editor runs, this program lets it pass.
EditorEnd RunEditor(const std::string& hostPath) {
    const wchar_t* named = _wgetenv(L"VISUAL");
    if (named == nullptr || *named == L'\0') named = _wgetenv(L"EDITOR");
    std::wstring editor = named != nullptr && *named != L'\0' ? named : L"notepad";
    std::wstring file = WideOfUtf8(hostPath);
    for (wchar_t& c : file)
        if (c == L'/') c = L'\\';
    std::wstring command = L"cmd /s /c \"" + editor + L" \"" + file + L"\"\"";
    HANDLE in = StdHandle(STD_INPUT_HANDLE), out = StdHandle(STD_OUTPUT_HANDLE);
    DWORD inMode = 0, outMode = 0;
    const bool inSaved = GetConsoleMode(in, &inMode) != 0, outSaved = GetConsoleMode(out, &outMode) != 0;
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION process{};
    EditorRuns = true;
    if (!CreateProcessW(nullptr, command.data(), nullptr, nullptr, TRUE, 0, nullptr, nullptr, &startup, &process)) {
        EditorRuns = false;
        return {};
    }
    WaitForSingleObject(process.hProcess, INFINITE);
    EditorRuns = false;
    DWORD code = 1;
    GetExitCodeProcess(process.hProcess, &code);
    CloseHandle(process.hThread);
    CloseHandle(process.hProcess);
    if (inSaved) SetConsoleMode(in, inMode);
    if (outSaved) SetConsoleMode(out, outMode);
    EditorEnd end;
    end.Status = code == 9009 ? 127 : static_cast<int>(code & 0xFF);
    return end;
}

// A line from the console in its own line editing (echoed), or from a pipe
// or file byte by byte.
bool ReadTypedLine(std::string& line) {
    HANDLE in = StdHandle(STD_INPUT_HANDLE);
    DWORD mode = 0;
    std::string got;
    if (GetConsoleMode(in, &mode)) {
        SetConsoleMode(in, mode | ENABLE_LINE_INPUT | ENABLE_ECHO_INPUT | ENABLE_PROCESSED_INPUT);
        HANDLE self = nullptr;
        DuplicateHandle(GetCurrentProcess(), GetCurrentThread(), GetCurrentProcess(), &self, 0, FALSE,
                        DUPLICATE_SAME_ACCESS);
        LineReader = self;
        std::wstring wide;
        bool whole = true;
        for (;;) {
            wchar_t ch = 0;
            DWORD n = 0;
            if (StopNumber != 0 || !ReadConsoleW(in, &ch, 1, &n, nullptr) || n == 0 || StopNumber != 0) {
                whole = false;
                break;
            }
            if (ch == L'\n') break;
            if (ch != L'\r') wide += ch;
        }
        LineReader = nullptr;
        if (self) CloseHandle(self);
        SetConsoleMode(in, mode);
        if (!whole) return false;
        if (!wide.empty()) {
            const int size = WideCharToMultiByte(CP_UTF8, 0, wide.data(), static_cast<int>(wide.size()), nullptr, 0,
                                                 nullptr, nullptr);
            got.assign(static_cast<std::size_t>(size > 0 ? size : 0), '\0');
            if (size > 0)
                WideCharToMultiByte(CP_UTF8, 0, wide.data(), static_cast<int>(wide.size()), got.data(), size, nullptr,
                                    nullptr);
        }
    } else {
        for (;;) {
            char ch = 0;
            DWORD n = 0;
            if (!ReadFile(in, &ch, 1, &n, nullptr) || n == 0) {
                if (got.empty()) return false;
                break;
            }
            if (ch == '\n') break;
            if (ch != '\r') got += ch;
        }
    }
    if (StopNumber != 0) return false;
    line = got;
    return true;
}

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

int MoveCursor(int row, int column) {
    int r = row == 0 ? Con.Row : row;
    int c = column == 0 ? (Con.Column > Columns ? Columns : Con.Column) : column;
    if (row != 0 && (row < Con.WindowTop || row > Con.WindowBottom)) return 5;
    if (column != 0 && (column < 1 || column > Columns)) return 5;
    Con.Row = r;
    Con.Column = c;
    Con.CursorDirty = true;
    return 0;
}

void SetCursorVisible(bool visible) {
    Con.CursorVisible = visible;
    Con.CursorDirty = true;
}

void SetColors(int fore, int back) { Con.Pen = PenOf(fore, back); }

void WriteText(const std::string& text, bool endLine) {
    for (char ch : text) {
        if (Con.Column > Columns) LineEnd();
        if (ScreenCell* cell = CellAt(Con.Row, Con.Column)) *cell = ScreenCell{static_cast<unsigned char>(ch), Con.Pen};
        MarkRow(Con.Row);
        ++Con.Column;
    }
    if (endLine) LineEnd();
    Con.CursorDirty = true;
}

int SetTextWindow(int top, int bottom) {
    if (top == 0 && bottom == 0) {
        Con.WindowTop = 1;
        Con.WindowBottom = Con.ScreenRows;
    } else {
        if (top < 1 || bottom > Con.ScreenRows || top > bottom) return 5;
        Con.WindowTop = top;
        Con.WindowBottom = bottom;
    }
    Con.Row = Con.WindowTop;
    Con.Column = 1;
    Con.CursorDirty = true;
    return 0;
}

void ClearTextWindow() {
    for (int r = Con.WindowTop; r <= Con.WindowBottom; ++r) BlankRow(r);
    Con.Row = Con.WindowTop;
    Con.Column = 1;
    Con.CursorDirty = true;
}

// The screen has taken the window's new size: said once.
bool TellResized() {
    if (!Con.Resized) return false;
    Con.Resized = false;
    return true;
}

void FollowWindowSize() { Con.Follow = true; }

KeyResult PollKey() {
    ServiceScreen();
    Flush();
    if (StopNumber != 0) return Stopped();
    if (Con.Keys.empty()) TakeInput();
    ServiceScreen();
    if (StopNumber != 0) return Stopped();
    if (TellResized()) return {KeyStatus::Resized, 0, {}};
    if (!Con.TooSmall) {
        KeyResult key = TakeKey();
        if (key.Status == KeyStatus::Key) return key;
    } else {
        Con.Keys.clear();
    }
    if (Con.InputEnded && Con.InBytes.empty()) return {KeyStatus::EndOfInput, 0, {}};
    return {KeyStatus::NoKey, 0, {}};
}

KeyResult ReadKey() {
    for (;;) {
        ServiceScreen();
        Flush();
        if (StopNumber != 0) return Stopped();
        if (TellResized()) return {KeyStatus::Resized, 0, {}};
        KeyResult key = TakeKey();
        if (key.Status == KeyStatus::Key) {
            if (!Con.TooSmall) return key;
            continue; // no answer while the window is too small
        }
        if (Con.InputEnded && Con.InBytes.empty()) return {KeyStatus::EndOfInput, 0, {}};
        WaitForInput(-1);
    }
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

Stop PendingStop() { return StopOf(StopNumber); }

void EndProcess(int status) {
    Flush();
    ConsoleStop();
    Exiting = true;
    std::exit(status);
}

} // namespace platform
