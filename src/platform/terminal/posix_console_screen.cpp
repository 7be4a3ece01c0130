// The POSIX console's screen (see posix_console.cpp): the copy of the
// screen as the program has drawn it, the control sequences that draw it on
// the terminal, the text window, and the screen drawn again whole after a
// resize or a continue.

#include "platform/terminal/console_screen.h"
#include "platform/terminal/posix_console_state.h"

#include <signal.h>

#include <algorithm>
#include <cstdio>

namespace platform {

namespace posix_terminal {

namespace {

int PenOf(int fore, int back) { return (fore & 31) + 32 * (back & 7); }

// Drawing output: held back while the terminal shows the too-small notice
// (the copy of the screen takes it all the same).
void Emit(const std::string& s) {
    if (!Term.TooSmall) Term.Out += s;
}

// The terminal's rows as far as known: the screen's where it does not say.
int TerminalRows() { return Term.TermRows > 0 ? Term.TermRows : Term.ScreenRows; }

// The rows of the program's screen that the terminal shows. A terminal with
// fewer rows than the screen (but the rows it needs) shows the screen
// without the rows above its last one that do not fit: the screen's rows
// up to the terminal's last but one as they are, the screen's last row on
// the terminal's last.
int ShownRows() { return std::min(TerminalRows(), Term.ScreenRows); }
bool Squeezed() { return ShownRows() < Term.ScreenRows; }

// The cursor to a cell of the program's screen, where the terminal shows it.
void EmitCursor(int row, int column) {
    if (int shown = TerminalRowOf(row)) Emit(CursorTo(shown, column));
}

std::string PenSequence(int pen) {
    if (pen == DefaultPen) return posix_console::OwnPenSequence(Term.Caps);
    return posix_console::PenSequence(Term.Caps, pen % 32, pen / 32, Term.Color);
}

// The window is the whole of the terminal's screen.
bool WindowIsWholeTerminal() { return Term.WholeWindow && TerminalRows() == Term.ScreenRows; }

// The window's rows stand on the terminal row for row.
bool WindowShownWhole() { return !Squeezed() || Term.WindowBottom < ShownRows(); }

// The scroll region for the text window. A window of the whole screen is
// the terminal's whole screen only while the terminal has the screen's rows
// (or fewer: see ShownRows).
std::string RegionSequence() {
    if (WindowIsWholeTerminal() || (Squeezed() && (Term.WholeWindow || !WindowShownWhole()))) return WholeRegion();
    return posix_console::RegionSequence(Term.Caps, Term.WindowTop, Term.WindowBottom);
}

// The terminal scrolls the text window itself: it has a scroll region for
// it, or the window is its whole screen. (On a terminal showing fewer rows
// than the screen's, the whole screen scrolls as the terminal's: its picture
// goes up a row, as the program's does; the rows not shown are put right by
// the next repaint.)
bool TerminalScrollsWindow() {
    if (Squeezed()) return Term.WholeWindow || (!Term.Caps.Region.empty() && WindowShownWhole());
    return !Term.Caps.Region.empty() || WindowIsWholeTerminal();
}

// Erasing a row leaves the colours in force: the terminal erases in the
// background in force, or that background is the terminal's own.
bool EraseKeepsColors() {
    if (Term.Caps.EraseLine.empty()) return false;
    return Term.Caps.BackgroundErase || !Term.Color || Term.Pen == DefaultPen;
}

// --- the copy of the screen

ScreenCell* CellAt(int row, int column) {
    if (row < 1 || row > Term.ScreenRows || column < 1 || column > Columns) return nullptr;
    return &Term.Cells[static_cast<std::size_t>(row - 1) * Columns + static_cast<std::size_t>(column - 1)];
}

void BlankRow(int row) {
    for (int c = 1; c <= Columns; ++c)
        if (ScreenCell* cell = CellAt(row, c)) *cell = ScreenCell{' ', Term.Pen};
}

// The terminal scrolls the window up by a row; the new bottom row is blank
// in the colours in force.
void ScrollWindow() {
    for (int r = Term.WindowTop; r < Term.WindowBottom; ++r)
        for (int c = 1; c <= Columns; ++c) {
            ScreenCell* to = CellAt(r, c);
            ScreenCell* from = CellAt(r + 1, c);
            if (to && from) *to = *from;
        }
    BlankRow(Term.WindowBottom);
}

// --- drawing the screen again

// Rows top..bottom from the copy, then the colours in force again. The
// terminal's last cell is left, so that nothing scrolls.
void RedrawRows(int top, int bottom) {
    int pen = DefaultPen;
    bool penSet = false;
    for (int r = top; r <= bottom; ++r) {
        int shown = TerminalRowOf(r);
        if (shown == 0) continue;
        EmitCursor(r, 1);
        for (int c = 1; c <= Columns; ++c) {
            if (shown == TerminalRows() && c == Columns) break;
            const ScreenCell& cell = *CellAt(r, c);
            if (!penSet || cell.Pen != pen) {
                Emit(PenSequence(cell.Pen));
                pen = cell.Pen;
                penSet = true;
            }
            Emit(Term.Chars.Glyph[cell.Char]);
        }
    }
    Emit(PenSequence(Term.Pen));
}

// The whole screen from the copy, in one write: every cell of the program's
// rows, then the text window, cursor and colours as they were.
void Repaint() {
    std::string& o = Term.Out;
    o.clear(); // what was waiting is in the copy already
    o += posix_console::OwnPenSequence(Term.Caps) + WholeRegion() + Term.Caps.Hide + Term.Caps.Clear;
    int pen = DefaultPen;
    for (int r = 1; r <= Term.ScreenRows; ++r) {
        int shown = TerminalRowOf(r);
        if (shown == 0) continue;
        o += CursorTo(shown, 1);
        for (int c = 1; c <= Columns; ++c) {
            const ScreenCell& cell = *CellAt(r, c);
            if (cell.Pen != pen) {
                o += PenSequence(cell.Pen);
                pen = cell.Pen;
            }
            o += Term.Chars.Glyph[cell.Char];
        }
    }
    o += RegionSequence();
    int cursorRow = TerminalRowOf(Term.Row);
    o += CursorTo(cursorRow > 0 ? cursorRow : ShownRows() - 1, Term.Column > Columns ? Columns : Term.Column);
    o += PenSequence(Term.Pen);
    if (Term.CursorVisible) o += Term.Caps.Show;
}

void ShowTooSmall() {
    char text[200];
    std::snprintf(text, sizeof text, "lvlorder: the terminal is %dx%d; the screen needs at least %dx%d",
                  Term.TermColumns, Term.TermRows, Columns, std::min(NeededRows, Term.ScreenRows));
    Term.Out.clear();
    Term.Out += posix_console::OwnPenSequence(Term.Caps) + WholeRegion() + Term.Caps.Hide + Term.Caps.Clear;
    Term.Out += CursorTo(1, 1);
    Term.Out += text;
}

// The screen following the window takes its rows: the copy and the
// terminal blanked, the text window the whole screen, for the program to
// draw anew.
void TakeWindowRows(int rows, int columns) {
    Term.ScreenRows = Term.StartRows = rows;
    Term.StartColumns = columns;
    Term.Cells.assign(static_cast<std::size_t>(rows) * Columns, ScreenCell{' ', Term.Pen});
    Term.WindowTop = 1;
    Term.WindowBottom = rows;
    Term.WholeWindow = true;
    Term.Row = Term.Column = 1;
    Term.PositionKnown = true;
    Term.Out.clear();
    Term.Out += posix_console::OwnPenSequence(Term.Caps) + WholeRegion() + Term.Caps.Clear + PenSequence(Term.Pen);
    if (!Term.CursorVisible) Term.Out += Term.Caps.Hide;
    Term.Resized = true;
    MakeRestoreTexts();
}

// After a resize or a continue: the screen again at the terminal's size,
// or the notice while the terminal is too small for it.
void Refresh() {
    RefreshPending = 0;
    int rows = 0, columns = 0;
    if (!TerminalSize(rows, columns)) return;
    const bool sizeChanged = rows != Term.TermRows || columns != Term.TermColumns;
    Term.TermRows = rows;
    Term.TermColumns = columns;
    bool wasTooSmall = Term.TooSmall;
    Term.TooSmall = columns < Columns || rows < (Term.Follow ? NeededRows : std::min(NeededRows, Term.ScreenRows));
    if (Term.TooSmall)
        ShowTooSmall();
    else if (Term.Follow && (sizeChanged || wasTooSmall || rows != Term.ScreenRows))
        TakeWindowRows(rows, columns);
    else if (Term.PositionKnown || wasTooSmall)
        Repaint();
    Flush();
}

// The cursor to column 1 of the next row; on the window's last row the
// window scrolls up instead.
void LineEnd() {
    Term.Column = 1;
    if (Term.Row < Term.WindowBottom) {
        ++Term.Row;
        if (Squeezed())
            EmitCursor(Term.Row, Term.Column); // the next row may not be the terminal's next
        else
            Emit("\r\n");
    } else if (TerminalScrollsWindow()) {
        Emit("\r\n");
        ScrollWindow();
    } else {
        // A terminal without a scroll region: the window's rows are drawn
        // again, one row up.
        ScrollWindow();
        RedrawRows(Term.WindowTop, Term.WindowBottom);
        EmitCursor(Term.Row, Term.Column);
    }
}

} // namespace

std::string CursorTo(int row, int column) { return posix_console::CursorSequence(Term.Caps, row, column); }

// The terminal's row for a row of the program's screen; 0 for one not shown.
int TerminalRowOf(int row) {
    if (!Squeezed() || row < ShownRows()) return row;
    return row == Term.ScreenRows ? ShownRows() : 0;
}

std::string WholeRegion() { return posix_console::WholeRegionSequence(Term.Caps, TerminalRows()); }

// The texts the handlers write (see RestoreText), for the terminal and the
// screen as they are at the start.
void MakeRestoreTexts() {
    auto keep = [](const std::string& text, char* buffer, std::size_t size, std::size_t& length) {
        length = text.size() < size ? text.size() : 0;
        text.copy(buffer, length);
    };
    const TerminalCaps& caps = Term.Caps;
    // Out of the line drawing set, whatever a stop cut short.
    std::string own = posix_console::OwnPenSequence(caps) + (Term.LineDrawing ? caps.LineDrawingOff : "");
    std::string region = WholeRegion();
    if (!region.empty()) region = caps.SaveCursor + region + caps.RestoreCursor;
    keep(region + caps.Show + own, RestoreText, sizeof RestoreText, RestoreLength);
    keep(WholeRegion() + caps.Show + CursorTo(Term.ScreenRows, 1) + own, SuspendText, sizeof SuspendText,
         SuspendLength);
}

// What every wait does first.
void ServiceScreen() {
    if (RefreshPending) Refresh();
}

// The screen has taken the window's new size: said once.
bool TellResized() {
    if (!Term.Resized) return false;
    Term.Resized = false;
    return true;
}

} // namespace posix_terminal

using namespace posix_terminal;

int MoveCursor(int row, int column) {
    int r = row == 0 ? Term.Row : row;
    int c = column == 0 ? (Term.Column > Columns ? Columns : Term.Column) : column;
    if (row != 0 && (row < Term.WindowTop || row > Term.WindowBottom)) return 5;
    if (column != 0 && (column < 1 || column > Columns)) return 5;
    if (row != 0 && column != 0) Term.PositionKnown = true;
    Term.Row = r;
    Term.Column = c;
    if (!Term.PositionKnown) {
        // Where the shell left the cursor is not known: a row or column of
        // its own where the terminal can, else both from here on.
        std::string alone =
            row != 0 ? posix_console::RowSequence(Term.Caps, r) : posix_console::ColumnSequence(Term.Caps, c);
        if (!alone.empty()) {
            Emit(alone);
            return 0;
        }
        Term.PositionKnown = true;
    }
    EmitCursor(r, c);
    return 0;
}

void SetCursorVisible(bool visible) {
    Term.CursorVisible = visible;
    Emit(visible ? Term.Caps.Show : Term.Caps.Hide);
}

void SetColors(int fore, int back) {
    Term.Fore = fore;
    Term.Back = back;
    // The PC's normal text, light grey on black, is the terminal's own
    // colours, light or dark.
    Term.Pen = (fore == 7 && back == 0) ? DefaultPen : PenOf(fore, back);
    Emit(PenSequence(Term.Pen));
}

void WriteText(const std::string& text, bool endLine) {
    // Every character takes one cell, so the terminal's cursor keeps to ours.
    for (char ch : text) {
        if (Term.Column > Columns) LineEnd();
        unsigned char byte = static_cast<unsigned char>(ch);
        if (TerminalRowOf(Term.Row) != 0) Emit(Term.Chars.Glyph[byte]);
        if (ScreenCell* cell = CellAt(Term.Row, Term.Column)) *cell = ScreenCell{byte, Term.Pen};
        ++Term.Column;
    }
    if (endLine) LineEnd();
}

int SetTextWindow(int top, int bottom) {
    // The window lies on the program's screen, which keeps the rows it
    // started with.
    if (top == 0 && bottom == 0) {
        Term.WindowTop = 1;
        Term.WindowBottom = Term.ScreenRows;
        Term.WholeWindow = true;
    } else {
        if (top < 1 || bottom > Term.ScreenRows || top > bottom) return 5;
        Term.WindowTop = top;
        Term.WindowBottom = bottom;
        Term.WholeWindow = false;
    }
    Emit(RegionSequence());
    Term.Row = Term.WindowTop;
    Term.Column = 1;
    Term.PositionKnown = true;
    EmitCursor(Term.Row, Term.Column);
    return 0;
}

void ClearTextWindow() {
    // Erasing takes the background of the colours in force.
    bool erase = EraseKeepsColors();
    for (int r = Term.WindowTop; r <= Term.WindowBottom; ++r) {
        BlankRow(r);
        int shown = TerminalRowOf(r);
        if (shown == 0) continue;
        EmitCursor(r, 1);
        if (erase) {
            Emit(Term.Caps.EraseLine);
        } else {
            // Blanks in the colours in force; the terminal's last cell is
            // left, so that nothing scrolls.
            Emit(std::string(shown == TerminalRows() ? Columns - 1 : Columns, ' '));
        }
    }
    Term.Row = Term.WindowTop;
    Term.Column = 1;
    Term.PositionKnown = true;
    EmitCursor(Term.Row, Term.Column);
}

void FollowWindowSize() { Term.Follow = true; }

} // namespace platform
