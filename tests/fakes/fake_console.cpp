#include "fakes/fake_console.h"
#include "platform/visible_text.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <utility>

FakeConsoleState Fake;

namespace {

int ScreenRows() { return Fake.Rows; }

void Scroll(int top, int bottom) {
    for (int r = top; r < bottom; ++r)
        Fake.Grid[static_cast<std::size_t>(r - 1)] = Fake.Grid[static_cast<std::size_t>(r)];
    for (auto& cell : Fake.Grid[static_cast<std::size_t>(bottom - 1)]) cell = FakeCell{' ', Fake.Fore, Fake.Back};
}

double ReadClock() {
    Fake.Now += Fake.ClockStep;
    if (Fake.Now >= 86400.0) Fake.Now -= 86400.0;
    return Fake.Now;
}

} // namespace

platform::Stop FakeStop(platform::StopKind kind) {
    using platform::StopKind;
    switch (kind) {
    case StopKind::None:
        return {};
    case StopKind::HangUp:
        return {kind, 1};
    case StopKind::Interrupt:
        return {kind, 2};
    case StopKind::Quit:
        return {kind, 3};
    case StopKind::ReaderGone:
        return {kind, 13};
    case StopKind::Terminate:
        return {kind, 15};
    case StopKind::Other:
        return {kind, 10};
    }
    return {};
}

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

void GuardStandardDescriptors() {}
void CatchStopSignals() {}
std::string ShownText(const std::string& cp437) { return cp437; }

// The fake terminal's character set is UTF-8 with a few of code page 437's
// letters: enough for the tests of lists typed in it.
namespace {
const std::pair<unsigned char, const char*> FakeLetters[] = {
    {0x81, "\u00FC"}, {0x82, "\u00E9"}, {0x84, "\u00E4"}, {0x87, "\u00E7"}, {0x8A, "\u00E8"},
    {0x8E, "\u00C4"}, {0x94, "\u00F6"}, {0x99, "\u00D6"}, {0x9A, "\u00DC"}, {0xE1, "\u00DF"}};
} // namespace

std::string Cp437ToUtf8(const std::string& cp437) {
    std::string out;
    for (char c : cp437) {
        std::string one;
        out += Cp437ToLocal(std::string(1, c), one) ? one : "?";
    }
    return out;
}

bool TerminalOnInputAndOutput() { return Fake.IsTerminal; }

EditorEnd RunEditor(const std::string& hostPath) {
    EditorEnd end;
    end.Status = Fake.Editor ? Fake.Editor(hostPath) : 127;
    return end;
}

bool ReadTypedLine(std::string& line) {
    if (Fake.NextTypedLine >= Fake.TypedLines.size()) return false;
    line = Fake.TypedLines[Fake.NextTypedLine++];
    return true;
}

// The fake's terminal takes UTF-8.
std::size_t PrintableCharacterLength(std::string_view text, std::size_t at) {
    return visible::Utf8PrintableLength(text, at);
}

bool Cp437ToLocal(const std::string& cp437, std::string& local) {
    std::string out;
    for (char c : cp437) {
        auto byte = static_cast<unsigned char>(c);
        if (byte >= 0x20 && byte < 0x7F) {
            out += c;
            continue;
        }
        const char* found = nullptr;
        for (const auto& [b, text] : FakeLetters)
            if (b == byte) found = text;
        if (!found) return false;
        out += found;
    }
    local = out;
    return true;
}

bool LocalToCp437(const std::string& local, std::string& cp437) {
    std::string out;
    for (std::size_t i = 0; i < local.size();) {
        auto byte = static_cast<unsigned char>(local[i]);
        if (byte < 0x80) {
            out += local[i++];
            continue;
        }
        bool found = false;
        for (const auto& [b, text] : FakeLetters) {
            std::string utf8 = text;
            if (local.compare(i, utf8.size(), utf8) == 0) {
                out += static_cast<char>(b);
                i += utf8.size();
                found = true;
                break;
            }
        }
        if (!found) return false;
    }
    cp437 = out;
    return true;
}
void PrintText(std::string_view text, bool toError) {
    if (!toError && !Fake.OutputFailure.empty()) {
        if (Fake.OutputFailed.empty()) Fake.OutputFailed = Fake.OutputFailure;
        return;
    }
    (toError ? Fake.PrintedErrors : Fake.Printed) += text;
}
std::string OutputFailure() { return Fake.OutputFailed; }
void CloseStandardOutput() { Fake.OutputClosed = true; }
int StopStatus(const Stop& stop) { return 128 + stop.HostCode; }
std::string StopText(const Stop& stop) { return "signal " + std::to_string(stop.HostCode); }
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

void PlayTone(int frequency, int ticks) { Fake.Tones.push_back(FakeTone{frequency, ticks, Fake.Now}); }

double ClockSeconds() { return ReadClock(); }

void WaitSeconds(double seconds) {
    if (!(seconds > 0)) return;
    Fake.Now += seconds;
    if (Fake.Now >= 86400.0) Fake.Now -= 86400.0;
}

DateTime LocalDateTime() { return Fake.Date; }

Stop PendingStop() { return Fake.PendingStop; }

void EndProcess(int status) {
    ConsoleStop();
    throw FakeProcessEnd{status};
}

} // namespace platform
