#pragma once
// --arrange: the levels put in order on the program's own screen, as lines
// are moved in a full-screen list (an interactive rebase, a hotlist editor,
// tig): a cursor on one level, keys that move it and the level under it, a
// search by the start of a name, A's order or the one on disk at one key,
// the keys on the last row of the working area and all of them under "?".
// Enter applies the order as --apply applies a list; Escape or q leaves
// with nothing changed (asking first when the order was changed). The
// board is locked from its check to the end, as for the other modes.

#include <string>

#include "run/arrange_list.h"

// The screen's rows for the list: the heading on row 7, the levels from row
// 8, the keys on the working area's last row (row 23 on a screen of 24 or
// 25 rows; on a taller one the last row but one inside the frame, so that
// the list takes the room the window gives).
int ArrangeKeyRow();
int ArrangeListRows();

// The text of a level's row: its place, its name as the screen shows it,
// and, for a level that is not where SECLEVEL.DAT has it, its place there.
std::string ArrangeRowText(const Arrangement& list, int place);

// --arrange, with --replace-old and --dry-run as for --apply. StartUp has
// made sure there is a terminal that can show the screen.
void ArrangeOrder(bool replaceOld, bool dryRun);
