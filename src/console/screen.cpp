#include "console/screen.h"

#include <algorithm>
#include <vector>

#include "platform/console_platform.h"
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
    MoveCursor(row);
    Console.MessageText = title;
    MessageLine();
    Console.SeparatorRow = static_cast<std::int16_t>(row + 1);
}

} // namespace

void CheckForStop() {
    // Once the exit has begun, nothing stops it.
    if (!Trap.Armed) return;
    if (int signal = platform::PendingStop()) throw RunStopped{signal};
}

void MoveCursor(int row, int column) {
    CheckForStop();
    if (Console.Silent) return;
    CheckRunTime(platform::MoveCursor(row, column));
}

void SetCursorVisible(bool visible) {
    if (!Console.Silent) platform::SetCursorVisible(visible);
}

void SetColors(int fore, int back) {
    if (!Console.Silent) platform::SetColors(fore, back);
}

void WriteText(const std::string& text, bool endLine) {
    CheckForStop();
    if (!Console.Silent) platform::WriteText(text, endLine);
}

void SetTextWindow(int top, int bottom) {
    if (!Console.Silent) CheckRunTime(platform::SetTextWindow(top, bottom));
}

void ClearTextWindow() {
    if (!Console.Silent) platform::ClearTextWindow();
}

DisplayState DisplayProbe() {
    platform::TerminalInfo info = platform::ProbeTerminal();
    DisplayState state;
    state.VideoMode = 3;
    state.TextColumns = static_cast<std::uint16_t>(info.Columns);
    state.TextRows = static_cast<std::uint16_t>(info.Rows);
    state.AdapterFlags = info.Color ? ColorEquipment : 0;
    // A terminal that gives no row count is taken as the 25 rows of text mode 3.
    if (state.TextRows == 0) state.TextRows = 25;
    return state;
}

void SetScreenColors() {
    DisplayState display = DisplayProbe();
    Console.ScreenRows = static_cast<std::int16_t>(display.TextRows);
    if (Console.ScreenRows < 2) Console.ScreenRows = 24;

    std::int16_t fore = Console.ForeColor;
    std::int16_t back = Console.BackColor;
    if (!(display.AdapterFlags & ColorEquipment)) {
        if (fore < 8)
            fore = 7;
        else if (fore < 16)
            fore = 15;
        else
            fore = 31;
        if (back < 7) {
            back = 0;
        } else {
            back = 7;
            fore = 0;
        }
    } else {
        if (fore == 31)
            fore = 30;
        else if (fore == 15)
            fore = 14;
        else if (fore == 7)
            fore = 11;
        if (back == 0) back = 1;
    }
    Console.ForeColor = fore;
    Console.BackColor = back;
    SetColors(fore, back);
}

void ScreenColors(int fore, int back) {
    Console.ForeColor = static_cast<std::int16_t>(fore);
    Console.BackColor = static_cast<std::int16_t>(back);
    SetScreenColors();
}

void DrawFrame() {
    ScreenColors(7, 0);
    SetTextWindow(1, Console.ScreenRows);
    ClearTextWindow();

    MoveCursor(1, 1);
    WriteText(FrameLine(TopLeft, TopRight));
    MoveCursor(Console.ScreenRows, 1);
    WriteText(FrameLine(BottomLeft, BottomRight));
    for (int row = 2; row <= Console.ScreenRows - 1; ++row) {
        MoveCursor(row, 1);
        WriteText(std::string(1, Vertical));
        MoveCursor(row, 79);
        WriteText(std::string(1, Vertical));
    }

    TitleOnRow(Console.TitleLine1, 2);
    TitleOnRow(Console.TitleLine2, 3);
    TitleOnRow(Console.TitleLine3, 4);
    if (Console.SeparatorRow == 0) return;
    MoveCursor(Console.SeparatorRow, 1);
    WriteText(FrameLine(SeparatorLeft, SeparatorRight));
}

void ClearRows(std::int16_t firstRow, std::int16_t lastRow) {
    const std::string blanks(77, ' ');
    for (int row = firstRow; row <= lastRow; ++row) {
        MoveCursor(row, 2);
        WriteText(blanks);
    }
}

void MessageLine() {
    if (Console.MessageText.size() > MessageColumns) Console.MessageText.resize(MessageColumns);
    int column = 40 - static_cast<int>(Console.MessageText.size()) / 2;
    MoveCursor(0, column);
    WriteText(Console.MessageText);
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
    MoveCursor(row);
    Console.MessageText = text;
    MessageLine();
}
