// The fake console's screen and keys: a grid of cells with their colours,
// and a keyboard that plays the test's script. The state the test sets and
// reads (Fake) is here too; the other concerns have files of their own
// (fake_console_streams.cpp, fake_console_stops.cpp,
// fake_console_charsets.cpp, fake_console_editor.cpp, fake_console_clock.cpp).

#include "fakes/fake_console.h"
#include "platform/terminal/console_screen.h"

#include <algorithm>

FakeConsoleState Fake;

namespace {

int ScreenRows() { return Fake.Rows; }

void Scroll(int top, int bottom) {
    for (int r = top; r < bottom; ++r)
        Fake.Grid[static_cast<std::size_t>(r - 1)] = Fake.Grid[static_cast<std::size_t>(r)];
    for (auto& cell : Fake.Grid[static_cast<std::size_t>(bottom - 1)]) cell = FakeCell{' ', Fake.Fore, Fake.Back};
}

} // namespace

void FakeConsoleReset(int rows) {
    Fake = FakeConsoleState{};
    Fake.Rows = rows;
    Fake.WindowTop = 1;
    Fake.WindowBottom = rows;
    Fake.Grid.assign(static_cast<std::size_t>(rows), std::vector<FakeCell>(80));
}

void FakeTypeKeys(const std::string& keys, double at) {
    for (unsigned char c : keys) FakeTypeCode(c, at);
}

void FakeTypeCode(int code, double at) {
    FakeKey key;
    key.At = at;
    key.Key.Status = platform::KeyStatus::Key;
    key.Key.Code = code;
    Fake.Keys.push_back(key);
}

void FakeTypeScan(int scan, bool shift, double at) {
    FakeKey key;
    key.At = at;
    key.Key.Status = platform::KeyStatus::Key;
    key.Key.Scan = scan;
    key.Key.Shift = shift;
    Fake.Keys.push_back(key);
}

void FakeResize(int rows, double at) {
    FakeKey key;
    key.At = at;
    key.Key.Status = platform::KeyStatus::Resized;
    key.ResizeTo = rows;
    Fake.Keys.push_back(key);
}

std::string FakeRowText(int row, int first, int last) {
    std::string text;
    for (int c = first; c <= last; ++c) text += static_cast<char>(FakeCellAt(row, c).Char);
    return text;
}

const FakeCell& FakeCellAt(int row, int column) {
    return Fake.Grid.at(static_cast<std::size_t>(row - 1)).at(static_cast<std::size_t>(column - 1));
}

namespace platform {

void ConsoleStart() { Fake.Started = true; }
void ConsoleStop() {
    Fake.Stopped = true;
    Fake.CursorVisible = true;
}

TerminalInfo ProbeTerminal() {
    TerminalInfo info;
    info.Rows = Fake.RowsKnown ? Fake.Rows : 0;
    info.Columns = 80;
    info.IsTerminal = Fake.IsTerminal;
    info.Color = Fake.Color;
    return info;
}

int MoveCursor(int row, int column) {
    int r = row > 0 ? row : Fake.CursorRow;
    int c = column > 0 ? column : Fake.CursorColumn;
    if (r < Fake.WindowTop || r > Fake.WindowBottom || c < 1 || c > 80 || row < 0 || column < 0) return 5;
    Fake.CursorRow = r;
    Fake.CursorColumn = c;
    return 0;
}

void SetCursorVisible(bool visible) { Fake.CursorVisible = visible; }

void SetColors(int fore, int back) {
    Fake.Fore = fore;
    Fake.Back = back;
}

void WriteText(const std::string& text, bool endLine) {
    Fake.Writes.push_back(text);
    if (!Fake.StopWhenWritten.empty() && text == Fake.StopWhenWritten) Fake.PendingStop = Fake.StopWith;
    for (unsigned char ch : text) {
        if (Fake.CursorColumn <= 80) {
            auto& cell = Fake.Grid[static_cast<std::size_t>(Fake.CursorRow - 1)]
                                  [static_cast<std::size_t>(Fake.CursorColumn - 1)];
            cell = FakeCell{ch, Fake.Fore, Fake.Back};
        }
        ++Fake.CursorColumn;
        if (Fake.CursorColumn > 80) {
            // The text runs on at the start of the next row, as on a PC screen.
            Fake.CursorColumn = 1;
            if (Fake.CursorRow == Fake.WindowBottom)
                Scroll(Fake.WindowTop, Fake.WindowBottom);
            else
                ++Fake.CursorRow;
        }
    }
    if (endLine) {
        Fake.CursorColumn = 1;
        if (Fake.CursorRow == Fake.WindowBottom)
            Scroll(Fake.WindowTop, Fake.WindowBottom);
        else
            ++Fake.CursorRow;
    }
}

int SetTextWindow(int top, int bottom) {
    if (top == 0 && bottom == 0) {
        top = 1;
        bottom = ScreenRows();
    }
    if (top < 1 || bottom > ScreenRows() || top > bottom) return 5;
    Fake.WindowTop = top;
    Fake.WindowBottom = bottom;
    Fake.CursorRow = top;
    Fake.CursorColumn = 1;
    return 0;
}

void ClearTextWindow() {
    for (int r = Fake.WindowTop; r <= Fake.WindowBottom; ++r)
        for (auto& cell : Fake.Grid[static_cast<std::size_t>(r - 1)]) cell = FakeCell{' ', Fake.Fore, Fake.Back};
    Fake.CursorRow = Fake.WindowTop;
    Fake.CursorColumn = 1;
}

void FollowWindowSize() { Fake.Following = true; }

namespace {

// A scripted resize: the screen takes the new rows, blank, where it follows
// the window; true when the program is to be told.
bool TakeResize(const FakeKey& key) {
    if (key.Key.Status != KeyStatus::Resized) return true;
    if (!Fake.Following) return false;
    Fake.Rows = key.ResizeTo;
    Fake.WindowTop = 1;
    Fake.WindowBottom = key.ResizeTo;
    Fake.CursorRow = Fake.CursorColumn = 1;
    Fake.Grid.assign(static_cast<std::size_t>(key.ResizeTo), std::vector<FakeCell>(80));
    return true;
}

} // namespace

KeyResult PollKey() {
    while (Fake.NextKey < Fake.Keys.size() && Fake.Keys[Fake.NextKey].At <= Fake.Now) {
        const FakeKey& key = Fake.Keys[Fake.NextKey++];
        if (TakeResize(key)) return key.Key;
    }
    return KeyResult{KeyStatus::NoKey, 0, {}};
}

KeyResult ReadKey() {
    while (Fake.NextKey < Fake.Keys.size()) {
        const FakeKey& key = Fake.Keys[Fake.NextKey++];
        Fake.Now = std::max(Fake.Now, key.At);
        if (TakeResize(key)) return key.Key;
    }
    return KeyResult{KeyStatus::EndOfInput, 0, {}};
}

} // namespace platform
