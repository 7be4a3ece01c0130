#pragma once
// The edited SECLEVEL.LST against the levels of the board, one line at a time:
// every level listed exactly once, one name a line, nothing else. Pure: no
// file, no screen, no table; the caller reads the lines and hands them in.

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

constexpr std::size_t ListHeaderLines = 11;
// A header line is kept to this many characters; a longer one is a fault.
constexpr std::size_t ListHeaderLimit = 4096;

struct ListMatch {
    std::vector<std::string> Names;    // each level's stored name, blank-padded to 10, in record order
    std::vector<std::int32_t> Records; // the record number of each
    std::vector<bool> Taken;           // listed already
    std::vector<std::int32_t> Sources; // the record numbers in list order, so far
    std::string Fault;    // why the list is refused ("Line 13 of SECLEVEL.LST is empty"); "" while it is not
    std::string ListName; // how the faults name the list
};

// A match over these levels, nothing listed yet, for the list of that name.
ListMatch StartListMatch(const std::vector<std::string>& names, const std::vector<std::int32_t>& records,
                         const std::string& listName = "SECLEVEL.LST");

// Header line lineNumber (1-11) as read; false with Fault set when it breaks
// the rules (line 11 must hold "|===" somewhere; no line is longer than the
// limit).
bool MatchListHeader(ListMatch& match, std::size_t lineNumber, const std::string& line);

// The name line at lineNumber of the file (12 on), as read: empty or longer
// than 10 characters is a fault; else it takes one level not yet listed: the
// one whose stored name is the line as written, else the one whose stored name
// is the wanted name (upper case, leading blanks removed, padded to 10), else
// one whose stored name, read the same way, is the wanted name. A line that
// takes no level is a fault (it names none, or lists one a second time).
bool MatchListLine(ListMatch& match, std::size_t lineNumber, const std::string& line);

// At the end of the list: every level has been listed, else a fault.
bool ListComplete(ListMatch& match);

// The name as the list's reader looks for it.
std::string WantedName(const std::string& line);
