#pragma once
// The edited SECLEVEL.LST against the levels of the board: every level listed
// exactly once, one name a line, nothing else. Pure: no file, no screen, no
// table; the caller reads the lines and hands them in, then asks for the
// verdict on the whole list.
//
// The lines are bound to levels in passes over the whole list, so that a line
// that names a level exactly is never robbed by an earlier line that only
// names it ignoring case: first every line whose text is a stored name as
// written, then the wanted name (upper case, leading blanks removed) against
// the stored names, then against the stored names read the same way. A line
// may also come with its text read in the terminal's character set (as code
// page 437); that reading is tried, the same three ways, only after every
// line's bytes have had their turn, so that a line that is a level's code
// page 437 spelling keeps it.

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

constexpr std::size_t ListHeaderLines = 11;
// The first of the header lines the screen run writes.
constexpr const char* ListFirstHeaderLine = "| DO NOT DISTURB THESE HEADER LINES";
// A header line is kept to this many characters; a longer one is a fault.
constexpr std::size_t ListHeaderLimit = 4096;

// One fault of the list, where it is: its line (0: the list as a whole, a
// level left out) and what is wrong, in the modes' words ("\"Sysop\" lists a
// level that line 12 lists already"). Names are in code page 437.
struct ListFault {
    std::size_t Line = 0;
    std::string Text;
    std::string Screen; // the same in the screen's words ("Line 14 of SECLEVEL.LST, \"Sysop\", lists ...")
};

// A name line as handed in: its bytes, and where the terminal's character set
// reads them as code page 437 text, that reading.
struct ListLine {
    std::size_t Number = 0;
    std::string Text;
    std::string Local;
    bool HasLocal = false;
    long Level = -1; // the level the line took (an index into Names), -1 none
};

struct ListMatch {
    std::vector<std::string> Names;    // each level's stored name, blank-padded to 10, in record order
    std::vector<std::int32_t> Records; // the record number of each
    std::vector<bool> Taken;           // listed already
    std::vector<std::int32_t> Sources; // the record numbers in list order, once the list is accepted
    std::vector<ListLine> Lines;       // the name lines handed in
    std::vector<ListFault> Faults;     // every fault, in line order; the levels left out last
    std::string Fault;       // the first fault as the screen shows it ("Line 13 of SECLEVEL.LST is empty"); "" none
    std::string ListName;    // how the faults name the list
    bool HeaderWhole = true; // the 11 header lines kept their rules
};

// A match over these levels, nothing listed yet, for the list of that name.
ListMatch StartListMatch(const std::vector<std::string>& names, const std::vector<std::int32_t>& records,
                         const std::string& listName = "SECLEVEL.LST");

// Header line lineNumber (1-11) as read; false with the fault noted when it
// breaks the rules (line 11 must hold "|===" somewhere; no line is longer
// than the limit). After a header fault the list is not read further.
bool MatchListHeader(ListMatch& match, std::size_t lineNumber, const std::string& line);

// The list ended before its header did: the fault of a list of so many lines.
void ListEndsInHeader(ListMatch& match, std::size_t linesRead);

// The name line at lineNumber of the file (12 on), as read, and its reading
// in the terminal's character set where there is one. Empty, or longer than
// 10 characters (both ways of reading it), is a fault, noted at once (false);
// else the line waits for ListComplete.
bool MatchListLine(ListMatch& match, std::size_t lineNumber, const std::string& line,
                   const std::string* local = nullptr);

// A fault of a line that the caller finds itself (a name it cannot read).
void NoteListFault(ListMatch& match, std::size_t lineNumber, const std::string& text);

// More lines than the list can hold: the fault at lineNumber; nothing after it is read.
void ListTooLong(ListMatch& match, std::size_t lineNumber);

// At the end of the list: binds the lines to the levels (see above) and notes
// every line that takes none (it names no level, or one another line takes:
// both lines named) and every level left out. True, with Sources in list
// order, when there is no fault at all.
bool ListComplete(ListMatch& match);

// The name as the list's reader looks for it.
std::string WantedName(const std::string& line);
