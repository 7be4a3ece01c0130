// The Windows console's keys (see windows_console.cpp): the console's input
// records, or piped bytes through the shared key decoder, as keystrokes.

#include "platform/terminal/console_screen.h"
#include "platform/terminal/windows_console_state.h"

#include <algorithm>
#include <mutex>
#include <thread>

namespace platform {

namespace windows_console {

namespace {

constexpr int EscapeWaitMs = 50; // how long a piped Escape waits for the rest of a sequence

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

} // namespace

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

namespace {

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

} // namespace

} // namespace windows_console

using namespace windows_console;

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

} // namespace platform
