#include "run/arrange.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <vector>

#include "console/prompt.h"
#include "console/screen.h"
#include "platform/terminal/console_screen.h"
#include "platform/run_failure.h"
#include "platform/visible_text.h"
#include "run/level_key.h"
#include "run/main_sequence.h"
#include "run/modes.h"
#include "run/reorder.h"
#include "run/startup.h"
#include "run/board_job.h"

namespace {

constexpr int HeadingRow = ScreenRow::WorkTop;
constexpr int FirstListRow = HeadingRow + 1;
constexpr int FirstColumn = 2; // the working area's columns inside the frame
constexpr std::size_t RowWidth = 77;
constexpr std::size_t SearchLength = 10; // a name is no longer

constexpr int EnterKey = 13, LineFeedKey = 10, BackspaceKey = 8, DeleteKey = 127;
constexpr int CtrlB = 2, CtrlF = 6, CtrlL = 12;

const char* const KeyHints = "j/k cursor  J/K move  / find  a A-Z  r reset  Enter apply  q quit  ? help";

// Every key of the screen, as "?" shows them.
const char* const HelpLines[] = {
    "Up, k / Down, j         the cursor one level up / down",
    "Page Up, Ctrl-B / Page Down, Ctrl-F   a screenful up / down",
    "Home, g / End, G        the cursor to the first / the last level",
    "K, Shift+Up             the level under the cursor one place up",
    "J, Shift+Down           the level under the cursor one place down",
    "/ then a name's start   the next level whose name begins so (case ignored)",
    "n / N                   the next / the previous such level again",
    "a                       every level in name order, as [A] puts them",
    "r                       every level back in the order SECLEVEL.DAT has",
    "Enter                   apply the new order to SECLEVEL.DAT",
    "q, Escape               leave with nothing changed",
    "Ctrl-L                  draw the screen again",
};

// The colours of the screen's texts: normal, bright, and the cursor's row
// (dark on light: reversed on a monochrome display).
void NormalColors() { ScreenColors(PcColor::LightGray, PcColor::Black); }
void BrightColors() { ScreenColors(PcColor::White, PcColor::Black); }
void CursorColors() { ScreenColors(PcColor::Black, PcColor::LightGray); }

std::string Fitted(std::string text) {
    text.resize(RowWidth, ' ');
    return text;
}

void TextOnRow(int row, const std::string& text) {
    CursorTo(row, FirstColumn);
    ShowText(Fitted(text));
}

std::string Number(long long n, int width) {
    char text[24];
    std::snprintf(text, sizeof text, "%*lld", width, n);
    return text;
}

// The heading: the columns' names, and which places the list shows.
void DrawHeading(const Arrangement& list) {
    NormalColors();
    const int count = static_cast<int>(list.Order.size());
    const int last = std::min(count, list.Top + list.Rows);
    const std::string shown = count == 0 ? "no levels"
                                         : "levels " + std::to_string(list.Top + 1) + "-" + std::to_string(last) +
                                               " of " + std::to_string(count);
    std::string heading = "  Place  Level";
    heading += std::string(RowWidth - 1 - heading.size() - shown.size(), ' ') + shown;
    TextOnRow(HeadingRow, heading);
}

void DrawList(const Arrangement& list) {
    for (int row = 0; row < list.Rows; ++row) {
        const int place = list.Top + row;
        const bool onCursor = place == list.Cursor && place < static_cast<int>(list.Order.size());
        if (onCursor)
            CursorColors();
        else
            NormalColors();
        TextOnRow(FirstListRow + row,
                  place < static_cast<int>(list.Order.size()) ? ArrangeRowText(list, place) : std::string());
    }
    NormalColors();
}

// The keys' row: the hints, or a note in bright (what the last key did).
void DrawKeyRow(const std::string& note) {
    if (note.empty())
        NormalColors();
    else
        BrightColors();
    ClearRows(static_cast<std::int16_t>(ArrangeKeyRow()), static_cast<std::int16_t>(ArrangeKeyRow()));
    MessageOnRow(ArrangeKeyRow(), note.empty() ? KeyHints : note);
    NormalColors();
}

// The whole screen anew: frame, titles, heading, list, keys' row.
void DrawScreen(Arrangement& list, const std::string& note) {
    HideCursor();
    DrawFrame();
    ShowRows(list, ArrangeListRows());
    DrawHeading(list);
    DrawList(list);
    DrawKeyRow(note);
}

void DrawHelp() {
    NormalColors();
    ClearRows(HeadingRow, static_cast<std::int16_t>(ArrangeKeyRow()));
    BrightColors();
    TextOnRow(HeadingRow, "  The keys of the arrange screen");
    NormalColors();
    int row = HeadingRow + 2;
    for (const char* line : HelpLines)
        if (row < ArrangeKeyRow()) TextOnRow(row++, std::string("  ") + line);
    DrawKeyRow("Press any key to go back to the list");
}

enum class CursorWhileWaiting { Hidden, Shown };

// A key for what the keys' row (or the help) shows: false after a resize,
// when the screen has been drawn anew and the caller draws its row again;
// Ctrl-C stops the run.
bool KeyOnKeyRow(Arrangement& list, CursorWhileWaiting cursor, ListKey& key) {
    if (cursor == CursorWhileWaiting::Shown) ShowCursor();
    key = ReadListKey();
    if (cursor == CursorWhileWaiting::Shown) HideCursor();
    if (key.Resized) {
        DrawScreen(list, "");
        return false;
    }
    if (key.Code == CtrlCKey) throw RunStopped{};
    return true;
}

// "?": every key, until a key is pressed (the screen drawn again after a
// resize meanwhile).
void ShowHelp(Arrangement& list) {
    ListKey key;
    do DrawHelp();
    while (!KeyOnKeyRow(list, CursorWhileWaiting::Hidden, key));
}

// A question on the keys' row, answered yes only by y (Ctrl-C stops the
// run; a resize draws the screen again and asks again).
bool AskOnKeyRow(Arrangement& list, const std::string& question) {
    ListKey key;
    do DrawKeyRow(question);
    while (!KeyOnKeyRow(list, CursorWhileWaiting::Shown, key));
    return key.Code == 'y' || key.Code == 'Y';
}

// "/": the start of a name typed on the keys' row; Enter takes it, Escape
// leaves it. True with text set when one was taken.
bool AskForName(Arrangement& list, std::string& text) {
    const std::string prompt = "Find the level that begins with: ";
    text.clear();
    for (;;) {
        BrightColors();
        ClearRows(static_cast<std::int16_t>(ArrangeKeyRow()), static_cast<std::int16_t>(ArrangeKeyRow()));
        CursorTo(ArrangeKeyRow(), 3);
        ShowText(prompt + platform::VisibleOnScreen(text));
        NormalColors();
        ListKey key;
        if (!KeyOnKeyRow(list, CursorWhileWaiting::Shown, key)) continue;
        if (key.Code == EscapeKey) return false;
        if (key.Code == EnterKey || key.Code == LineFeedKey) return !text.empty();
        if (key.Code == BackspaceKey || key.Code == DeleteKey) {
            if (!text.empty()) text.pop_back();
        } else if (key.Code >= 0x20 && text.size() < SearchLength) {
            text += static_cast<char>(key.Code);
        }
    }
}

std::string NotFound(const std::string& start) {
    return "No level's name begins with \"" + platform::VisibleOnScreen(start) + "\"";
}

std::string Find(Arrangement& list, const std::string& start, int direction) {
    return FindLevel(list, start, direction) ? "" : NotFound(start);
}

enum class Outcome { Apply, Leave };

// What Enter does: false to stay on the list (the note says why).
bool MayApply(Arrangement& list, bool& replaceOld, bool dryRun, std::string& note) {
    if (!Rearranged(list) || replaceOld || dryRun || !FileIsPresent(Board.OldPath) || OldIsACopyOfTheLevels())
        return true;
    if (AskOnKeyRow(list, "Replace the backup SECLEVEL.OLD? [y/N] ")) {
        replaceOld = true;
        return true;
    }
    note = "SECLEVEL.OLD kept: the new order is not applied";
    return false;
}

// A key that moves the cursor or the level under it: true when it was one.
bool Moves(Arrangement& list, const ListKey& key) {
    const int code = key.Code;
    const bool up = key.Scan == platform::KeyScan::Up, down = key.Scan == platform::KeyScan::Down;
    if (code == 'k' || (up && !key.Shift)) return CursorBy(list, -1), true;
    if (code == 'j' || (down && !key.Shift)) return CursorBy(list, 1), true;
    if (code == 'K' || (up && key.Shift)) return MoveLevel(list, -1), true;
    if (code == 'J' || (down && key.Shift)) return MoveLevel(list, 1), true;
    if (code == CtrlB || key.Scan == platform::KeyScan::PageUp) return PageBy(list, -1), true;
    if (code == CtrlF || key.Scan == platform::KeyScan::PageDown) return PageBy(list, 1), true;
    if (code == 'g' || key.Scan == platform::KeyScan::Home) return CursorToPlace(list, 0), true;
    if (code == 'G' || key.Scan == platform::KeyScan::End)
        return CursorToPlace(list, static_cast<int>(list.Order.size()) - 1), true;
    return false;
}

// The searches: "/" and the start of a name, n and N again. True when the
// key was one; note says what came of it.
bool Searches(Arrangement& list, int code, std::string& note) {
    if (code == '/') {
        std::string start;
        if (AskForName(list, start)) note = Find(list, start, 1);
        return true;
    }
    if (code != 'n' && code != 'N') return false;
    if (list.Search.empty())
        note = "Nothing to find again: / and the start of a name finds one";
    else
        note = Find(list, list.Search, code == 'n' ? 1 : -1);
    return true;
}

// The whole orders: a (A's) and r (the one on disk).
bool WholeOrders(Arrangement& list, int code, std::string& note) {
    if (code == 'a') {
        TakeOrder(list, list.Sorted);
        note = "In name order, as [A] puts them; Enter applies, r goes back";
        return true;
    }
    if (code == 'r') {
        TakeOrder(list, list.OnDisk);
        note = "Back in the order SECLEVEL.DAT has";
        return true;
    }
    return false;
}

// The keys, until Enter or a way out.
Outcome Arrange(Arrangement& list, bool& replaceOld, bool dryRun) {
    std::string note;
    DrawScreen(list, note);
    for (;;) {
        const ListKey key = ReadListKey();
        const int code = key.Code;
        if (key.Resized || code == CtrlL) {
            DrawScreen(list, note);
            continue;
        }
        note.clear();
        if (code == CtrlCKey) throw RunStopped{};
        if (code == '?') {
            ShowHelp(list);
            DrawScreen(list, note);
            continue;
        }
        if (Moves(list, key) || Searches(list, code, note) || WholeOrders(list, code, note)) {
            // drawn below
        } else if (code == EnterKey || code == LineFeedKey) {
            if (MayApply(list, replaceOld, dryRun, note)) return Outcome::Apply;
        } else if (code == 'q' || code == 'Q' || code == EscapeKey) {
            if (!Rearranged(list) || AskOnKeyRow(list, "Leave without applying the new order? [y/N] "))
                return Outcome::Leave;
        }
        DrawHeading(list);
        DrawList(list);
        DrawKeyRow(note);
    }
}

// The screen given back: blank, in the terminal's own colours, the cursor
// at its top; what is printed next stands there.
void LeaveScreen() {
    TextColors(PcColor::LightGray, PcColor::Black);
    TextWindow();
    ClearWindow();
    ShowCursor();
    platform::ConsoleStop();
    Console.Silent = true;
}

} // namespace

int ArrangeKeyRow() { return std::max<int>(ScreenRow::WorkBottom, Console.ScreenRows - 2); }

int ArrangeListRows() { return ArrangeKeyRow() - FirstListRow; }

std::string ArrangeRowText(const Arrangement& list, int place) {
    const std::int32_t record = list.Order[static_cast<std::size_t>(place)];
    std::string text =
        " " + Number(place + 1, 5) + "  " + platform::VisibleOnScreen(list.Names[static_cast<std::size_t>(record)]);
    if (record != place) text += "  (was " + std::to_string(record + 1) + ")";
    return text;
}

void ArrangeOrder(bool replaceOld, bool dryRun) {
    FindBoard(BoardUseFor(dryRun)); // the lock for the whole session
    LoadFromLevelFile();
    const TableLevels levels = ReadTableLevels();
    std::vector<std::string> names(levels.Names.size());
    for (std::size_t entry = 0; entry < levels.Names.size(); ++entry)
        names[static_cast<std::size_t>(levels.Records[entry])] = levels.Names[entry];
    // The order A gives, as the sort of --sort gives it.
    SortLevelKeys();
    std::vector<std::int32_t> sorted;
    for (std::uint16_t entry = 1; entry <= Run.KeyCount; ++entry) sorted.push_back(KeyRecordNumber(GetLevelKey(entry)));
    Arrangement list = StartArrangement(names, sorted);

    platform::ConsoleStart();
    Console.Silent = false;
    FollowWindow();
    SetTitleLines();
    const Outcome outcome = Arrange(list, replaceOld, dryRun);
    LeaveScreen();
    if (outcome == Outcome::Leave) {
        Print(std::string(Rearranged(list) ? "Left without applying the new order" : "Left the order as it was") +
              ": nothing changed");
        return;
    }
    // A dry run asks nothing: it says the backup would be replaced.
    ApplyOrder(list.Order, replaceOld || dryRun, dryRun, "the arrangement");
}
