// The Windows console's screen (see windows_console.cpp): the copy of the
// program's screen, its rows drawn where they changed (by virtual-terminal
// sequences or as cells), the text window, and the whole screen again after
// a resize.

#include "platform/terminal/console_screen.h"
#include "platform/terminal/windows_console_state.h"

#include <algorithm>
#include <cstdio>

namespace platform {

namespace windows_console {

// A request to redraw, not the redraw itself: ServiceScreen polls it from the waits, so the cells
// are touched there and not by whoever sets the flag.
std::atomic<bool> RefreshPending{false};

namespace {

// The foreground takes the low five bits and the background the three above: 7 on 1 gives 39, and
// 39 % 32 and 39 / 32 give them back. Results run from 0 to 255, so none can equal DefaultPen.
int PenOf(int fore, int back) { return (fore & 31) + 32 * (back & 7); }

// --- the copy of the screen

ScreenCell* CellAt(int row, int column) {
    // Rows and columns count from 1, and a position off the screen gives null instead of an index
    // outside Cells. Row 2, column 1 is index 80.
    if (row < 1 || row > Con.ScreenRows || column < 1 || column > Columns) return nullptr;
    return &Con.Cells[static_cast<std::size_t>(row - 1) * Columns + static_cast<std::size_t>(column - 1)];
}

void MarkRow(int row) {
    if (row >= 1 && row <= Con.ScreenRows) Con.Dirty[static_cast<std::size_t>(row - 1)] = true;
}

void BlankRow(int row) {
    // Blanks take the current pen, so the colours set before a clear or a scroll fill the emptied
    // row.
    for (int c = 1; c <= Columns; ++c)
        if (ScreenCell* cell = CellAt(row, c)) *cell = ScreenCell{' ', Con.Pen};
    MarkRow(row);
}

void ScrollWindow() {
    // Rows are copied from the top down, because each must be read before it is overwritten. In a
    // window of one row the loop does nothing and that row is only blanked.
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
    // This must come first: DefaultPen is negative and would not split into a foreground and a
    // background.
    if (pen == DefaultPen) return Con.SavedAttributes;
    // A foreground from 16 to 31 is drawn as 0 to 15: pen 55 is 23 on 1, which becomes 7 on 1,
    // attribute 0x17.
    const int fore = pen % 32 & 15, back = pen / 32 & 7;
    // Without colour, a foreground number below the background's is shown reversed: 0 on 7 gives
    // 0x70, while 7 on 1 gives plain 0x07 and 15 on 0 bright 0x0F.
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
        // A cell's WCHAR holds a single UTF-16 unit, so a code point above 0xFFFF cannot be stored
        // in it.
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
    // Neither DefaultPen nor a packed pen, so the first cell drawn sends its colours. After that a
    // sequence goes out only where the pen changes, even from one row to the next.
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
    // Leaves the console in its default colours, so that later output does not take on the last
    // cell's pen.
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
    // The whole buffer is cleared, not just the visible window, and the notice then starts at the
    // window's own corner, which may lie further down the buffer.
    DWORD cells = static_cast<DWORD>(info.dwSize.X) * static_cast<DWORD>(info.dwSize.Y), written = 0;
    COORD home{0, 0};
    FillConsoleOutputCharacterW(Con.Out, L' ', cells, home, &written);
    FillConsoleOutputAttribute(Con.Out, Con.SavedAttributes, cells, home, &written);
    SetConsoleCursorPosition(Con.Out, COORD{info.srWindow.Left, info.srWindow.Top});
    // With false, a failed write of the notice neither stops the run nor counts as an output
    // failure.
    WriteTo(Con.Out, text, false);
}

} // namespace

// The rows that changed, then the cursor.
void Flush() {
    // Returning here leaves the dirty marks set, so changes made while the window is too small are
    // kept for a later flush.
    if (!Con.Started || !Con.OutputIsConsole || OutputGone || Con.TooSmall) return;
    if (Con.Vt) {
        std::string out;
        DrawRowsVt(out);
        if (!out.empty() || Con.CursorDirty) {
            // After a full row Column is 81, which is no place on the screen, so the cursor is
            // shown on column 80.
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
        // Windows accepts a cursor size from 1 to 100 only; zero would make the call fail and
        // leave the visibility unchanged.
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
    // The window's edges are inclusive: top 0 and bottom 24 make 25 rows.
    rows = info.srWindow.Bottom - info.srWindow.Top + 1;
    columns = info.srWindow.Right - info.srWindow.Left + 1;
    return rows > 0 && columns > 0;
}

namespace {

// The screen following the window takes its rows, blank, for the program
// to draw anew.
void TakeWindowRows(int rows, int columns) {
    Con.ScreenRows = Con.StartRows = rows;
    Con.StartColumns = columns;
    // The old contents are dropped, and a row stays 80 cells wide however wide the window is;
    // StartColumns only serves to notice the next change.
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
    // Cleared before the size is read, so a resize that arrives during the redraw sets it again
    // and is handled at the next call.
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
        // The window may have moved within the buffer, and At counts from this corner when rows
        // are drawn as cells.
        Con.Top = info.srWindow.Top;
        Con.Left = info.srWindow.Left;
    }
    // Coming back from too small counts as a change even at the old size. A screen that does not
    // follow the window keeps its cells and is just drawn again.
    if (Con.Follow && (wasTooSmall || rows != Con.ScreenRows || columns != Con.StartColumns))
        TakeWindowRows(rows, columns);
    std::fill(Con.Dirty.begin(), Con.Dirty.end(), true);
    Con.CursorDirty = true;
    Flush();
}

} // namespace

void ServiceScreen() {
    if (RefreshPending) Refresh();
}

// The screen has taken the window's new size: said once.
bool TellResized() {
    // Several resizes between two calls are reported as one.
    if (!Con.Resized) return false;
    Con.Resized = false;
    return true;
}

} // namespace windows_console

using namespace windows_console;

int MoveCursor(int row, int column) {
    // Zero keeps the present row or column; a kept column of 81 becomes 80, which gives up the
    // pending line end. Both checks come before the assignments, so a refused move changes
    // nothing.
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
        // The line end waits for the next character: 80 characters on the window's bottom row
        // leave Column at 81 without scrolling, and with endLine they cause one line end, not two.
        if (Con.Column > Columns) LineEnd();
        // The cast keeps bytes from 128 up positive, as Char is later an index into the glyphs.
        // Control bytes are stored like other characters and move nothing.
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
        // Refused before anything is set, so the old window and cursor stay. A single zero is
        // refused too, since only the pair 0, 0 means the whole screen.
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

// Only sets the flag; Refresh acts on it, taking the new rows and asking for NeededRows instead of
// the present ScreenRows.
void FollowWindowSize() { Con.Follow = true; }

} // namespace platform
