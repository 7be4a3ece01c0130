#pragma once
// What a terminal can do, from its terminfo description, and the control
// sequences the POSIX console draws with. Nothing here touches a terminal:
// the description is looked up by name, the sequences come back as text.

#include <string>

namespace platform::posix_console {

struct TerminalCaps {
    std::string Name;             // the terminal type (TERM)
    std::string Fault;            // why the program's screen cannot be drawn on it; empty when it can
    int Colors = 0;               // colours the description names (0: none)
    bool Color = false;           // colours are drawn: 8 or more, and a way to set them
    bool Bright = false;          // the bright colours 8-15 are colours of their own, not bold
    bool BackgroundErase = false; // erasing fills with the background in force (bce)
    bool XtermLike = false;       // a terminal of the xterm family (by its name)
    // The sequences, without padding; a parameterised one as its terminfo
    // string. Empty where the terminal has none (and no fallback applies).
    std::string CursorTo, RowTo, ColumnTo, Region, EraseLine, Clear, Hide, Show, Plain, OwnColors, Bold, Blink, Reverse,
        Fore, Back, SaveCursor, RestoreCursor;
    // The line drawing set: into it and out (smacs, rmacs), made ready once
    // (enacs), and its characters (acsc: each VT100 line drawing letter
    // followed by the terminal's own for it).
    std::string LineDrawingOn, LineDrawingOff, LineDrawingReady, LineDrawingChars;
};

// Looks the terminal type up in the terminfo database (TERMINFO and the
// system's directories, as ncurses does). An empty or null name, a type
// that is not described, a hard-copy or generic terminal, and one that
// cannot address the cursor or clear its screen all give a Fault. Where a
// description lacks a sequence that every terminal of the xterm family has,
// an xterm-like type gets the xterm one; an xterm-like type whose
// description has 8 colours gets the bright ones too (they all show them).
TerminalCaps DescribeTerminal(const char* name);

// The cursor to row and column (counted from 1).
std::string CursorSequence(const TerminalCaps& caps, int row, int column);
// The cursor to a row, or to a column, of its own; empty where the terminal
// cannot (the caller then places it by row and column).
std::string RowSequence(const TerminalCaps& caps, int row);
std::string ColumnSequence(const TerminalCaps& caps, int column);
// Scrolling limited to rows top..bottom (from 1); the cursor is homed.
std::string RegionSequence(const TerminalCaps& caps, int top, int bottom);
// Scrolling over the whole screen again, whatever its size now (rows: the
// screen's rows as last known, for a terminal that has no other way).
std::string WholeRegionSequence(const TerminalCaps& caps, int rows);
// PC colours: fore 0-15 (+16 blinking) on back 0-7. Without colour (or
// without color) the pair becomes plain, bold, blinking or reverse video in
// the terminal's own colours: light on dark is the terminal's own, dark on
// light reverse, bright bold.
std::string PenSequence(const TerminalCaps& caps, int fore, int back, bool color);
// The terminal's own colours and attributes.
std::string OwnPenSequence(const TerminalCaps& caps);

} // namespace platform::posix_console
