#pragma once
// --edit: the order of SECLEVEL.DAT in the operator's own editor, as crontab
// -e and git rebase -i do it. The buffer is a private file holding the
// levels in their order now, one a line, in the terminal's character set,
// under comment lines that say how it works; what comes back is checked as
// a list is and applied as --apply applies one.

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "run/list_match.h"

// The buffer's line for a level's stored name (code page 437): the name as
// the terminal shows it, or, where that would not come back as exactly its
// bytes (blanks at either end, a # or " at its start, a control code, a
// character the terminal's set lacks), in double quotes with \" \\ and \xHH.
std::string EditLineFor(const std::string& name);

// What a buffer line says: nothing (a blank line or a # comment), or a name
// (code page 437, blank-padded to 10 when it was quoted); false with fault
// set when the line cannot be read.
struct EditLine {
    bool Name = false;
    std::string Text;
};
bool ReadEditLine(const std::string& line, EditLine& read, std::string& fault);

// The lines of an edited buffer against the levels: the faults (the line
// numbers offset by lineOffset), or Sources in the buffer's order. The
// buffer's own fault notes at its top (lines beginning "#!") are passed over
// and not counted. The faults name the list as listName.
ListMatch MatchEditedLines(const std::vector<std::string>& lines, const std::vector<std::string>& names,
                           const std::vector<std::int32_t>& records, std::size_t lineOffset,
                           const std::string& listName = "the edited order");

// A buffer is read to this many bytes a line, and to this many lines.
constexpr std::size_t EditLineLimit = 1024;
constexpr std::size_t EditMostLines = 5000;

// --list: the order of SECLEVEL.DAT now, in the buffer's form (its own
// comment lines, then one level a line), on standard output; nothing changed.
void ListOrder();

// --edit, with --replace-old and --dry-run as for --apply. Needs a terminal
// on standard input and output (StartUp refuses without).
void EditOrder(bool replaceOld, bool dryRun);
