#include "console/screen.h"

#include <algorithm>
#include <vector>

#include "platform/terminal/console_screen.h"
#include "platform/terminal/console_stops.h"
#include "platform/run_failure.h"
#include "platform/visible_text.h"

ConsoleState Console;

namespace {

constexpr std::size_t MessageColumns = 76; // the widest message line

constexpr char TopLeft = static_cast<char>(201);
constexpr char TopRight = static_cast<char>(187);
constexpr char BottomLeft = static_cast<char>(200);
constexpr char BottomRight = static_cast<char>(188);
constexpr char Horizontal = static_cast<char>(205);
constexpr char Vertical = static_cast<char>(186);
constexpr char SeparatorLeft = static_cast<char>(204);
constexpr char SeparatorRight = static_cast<char>(185);

std::string FrameLine(char left, char right) { return left + std::string(77, Horizontal) + right; }

void TitleOnRow(const std::string& title, int row) {
    if (title.empty()) return;
    MessageOnRow(row, title);
    Console.SeparatorRow = static_cast<std::int16_t>(row + 1);
}

// A screen operation the console refused (a row outside the text window):
// run-time error 5.
void CheckPlace(int refused) {
    if (refused != 0) Fail(platform::OwnFailure(platform::ErrorKind::OutOfRange, {}));
}

} // namespace

void CheckForStop() {
    // Once the exit has begun, nothing stops it.
    if (!Trap.Armed) return;
    const platform::Stop stop = platform::PendingStop();
    if (stop.Kind != platform::StopKind::None) throw RunStopped{stop};
}

void CursorTo(int row, int column) {
    CheckForStop();
    if (Console.Silent) return;
    CheckPlace(platform::MoveCursor(row, column));
}

void ShowCursor() {
    if (!Console.Silent) platform::SetCursorVisible(true);
}

void HideCursor() {
    if (!Console.Silent) platform::SetCursorVisible(false);
}

void TextColors(int fore, int back) {
    if (!Console.Silent) platform::SetColors(fore, back);
}

void ShowText(const std::string& text) {
    CheckForStop();
    if (!Console.Silent) platform::WriteText(text, false);
}

void EndTextLine() {
    CheckForStop();
    if (!Console.Silent) platform::WriteText("", true);
}

void TextWindow(int top, int bottom) {
    if (!Console.Silent) CheckPlace(platform::SetTextWindow(top, bottom));
}

void ClearWindow() {
    if (!Console.Silent) platform::ClearTextWindow();
}

DisplayState DisplayProbe() {
    // A run without a screen draws nothing: the terminal is not asked, nor
    // its description read, for colours and rows that are never shown.
    const platform::TerminalInfo info = Console.Silent ? platform::TerminalInfo{} : platform::ProbeTerminal();
    DisplayState state;
    state.VideoMode = 3;
    state.TextColumns = static_cast<std::uint16_t>(info.Columns);
    state.TextRows = static_cast<std::uint16_t>(info.Rows);
    state.AdapterFlags = info.Color ? ColorEquipment : 0;
    // A terminal that gives no row count is taken as the 25 rows of text mode 3.
    if (state.TextRows == 0) state.TextRows = 25;
    return state;
}

// ForeColor and BackColor as the display can show them, applied.
static void SetScreenColors() {
    DisplayState display = DisplayProbe();
    Console.ScreenRows = static_cast<std::int16_t>(display.TextRows);
    if (Console.ScreenRows < 2) Console.ScreenRows = 24;

    std::int16_t fore = Console.ForeColor;
    std::int16_t back = Console.BackColor;
    if (!(display.AdapterFlags & ColorEquipment)) {
        // Monochrome: normal, bright or blinking bright, or reversed.
        if (fore < PcColor::DarkGray)
            fore = PcColor::LightGray;
        else if (fore < PcColor::Blinking)
            fore = PcColor::White;
        else
            fore = PcColor::White + PcColor::Blinking;
        if (back < PcColor::LightGray) {
            back = PcColor::Black;
        } else {
            back = PcColor::LightGray;
            fore = PcColor::Black;
        }
    } else {
        // Colour: the bright and normal texts in yellow and light cyan on blue.
        if (fore == PcColor::White + PcColor::Blinking)
            fore = PcColor::Yellow + PcColor::Blinking;
        else if (fore == PcColor::White)
            fore = PcColor::Yellow;
        else if (fore == PcColor::LightGray)
            fore = PcColor::LightCyan;
        if (back == PcColor::Black) back = PcColor::Blue;
    }
    Console.ForeColor = fore;
    Console.BackColor = back;
    TextColors(fore, back);
}

void ScreenColors(int fore, int back) {
    Console.ForeColor = static_cast<std::int16_t>(fore);
    Console.BackColor = static_cast<std::int16_t>(back);
    SetScreenColors();
}

void DrawFrame() {
    ScreenColors(PcColor::LightGray, PcColor::Black);
    TextWindow(1, Console.ScreenRows);
    ClearWindow();

    CursorTo(1, 1);
    ShowText(FrameLine(TopLeft, TopRight));
    CursorTo(Console.ScreenRows, 1);
    ShowText(FrameLine(BottomLeft, BottomRight));
    for (int row = 2; row <= Console.ScreenRows - 1; ++row) {
        CursorTo(row, 1);
        ShowText(std::string(1, Vertical));
        CursorTo(row, 79);
        ShowText(std::string(1, Vertical));
    }

    TitleOnRow(Console.TitleLine1, 2);
    TitleOnRow(Console.TitleLine2, 3);
    TitleOnRow(Console.TitleLine3, 4);
    if (Console.SeparatorRow == 0) return;
    CursorTo(Console.SeparatorRow, 1);
    ShowText(FrameLine(SeparatorLeft, SeparatorRight));
}

void ClearRows(std::int16_t firstRow, std::int16_t lastRow) {
    const std::string blanks(77, ' ');
    for (int row = firstRow; row <= lastRow; ++row) {
        CursorTo(row, 2);
        ShowText(blanks);
    }
}

void MessageLine(std::string text) {
    if (text.size() > MessageColumns) text.resize(MessageColumns);
    int column = 40 - static_cast<int>(text.size()) / 2;
    CursorTo(0, column);
    ShowText(text);
}

std::string TextWithPath(const std::string& before, const std::string& hostPath, const std::string& after) {
    const std::string path = platform::VisibleOnScreen(hostPath);
    const std::size_t room = MessageColumns - std::min<std::size_t>(MessageColumns, before.size() + after.size());
    if (path.size() <= room) return before + path + after;
    std::vector<std::string> parts;
    std::size_t start = 0;
    for (std::size_t cut; (cut = path.find('\\', start)) != std::string::npos; start = cut + 1)
        parts.push_back(path.substr(start, cut - start));
    parts.push_back(path.substr(start));
    // drive, first directory, at least one directory to leave out, the file
    if (parts.size() < 4) return before + path + after;
    const std::string head = parts[0] + "\\" + parts[1] + "\\...";
    std::string tail = "\\" + parts.back();
    for (std::size_t k = parts.size() - 2; k > 1; --k) {
        std::string longer = "\\" + parts[k] + tail;
        if (head.size() + longer.size() > room) break;
        tail = longer;
    }
    return before + head + tail + after;
}

void MessageOnRow(int row, const std::string& text) {
    CursorTo(row);
    MessageLine(text);
}
