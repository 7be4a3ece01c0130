#include "run/list_match.h"

#include <algorithm>
#include <functional>

#include "platform/ascii_case.h"
#include "run/level_key.h"

namespace {

std::string Quoted(const std::string& text) {
    std::size_t last = text.find_last_not_of(' ');
    return "\"" + (last == std::string::npos ? std::string() : text.substr(0, last + 1)) + "\"";
}

std::string Where(const ListMatch& match, std::size_t lineNumber) {
    return "Line " + std::to_string(lineNumber) + " of " + match.ListName;
}

void Note(ListMatch& match, std::size_t line, const std::string& text, const std::string& screen) {
    match.Faults.push_back(ListFault{line, text, screen});
    if (match.Fault.empty()) match.Fault = screen;
}

bool Fits(const std::string& text) { return !text.empty() && text.size() <= LevelNameLength; }

// The spellings of a line that can name a level: its bytes, then its reading
// in the terminal's character set where that is another text.
std::vector<std::string> Spellings(const ListLine& line, bool local) {
    std::vector<std::string> out;
    if (!local && Fits(line.Text)) out.push_back(line.Text);
    if (local && line.HasLocal && line.Local != line.Text && Fits(line.Local)) out.push_back(line.Local);
    return out;
}

// The three ways a spelling names a stored name, strictest first.
bool Names(int way, const std::string& spelling, const std::string& stored) {
    switch (way) {
    case 0:
        return PaddedName(spelling) == stored;
    case 1:
        return WantedName(spelling) == stored;
    default:
        return WantedName(spelling) == WantedName(stored);
    }
}

// The line as the faults quote it: its reading in code page 437 where it has one.
std::string Shown(const ListLine& line) { return line.HasLocal ? line.Local : line.Text; }

} // namespace

std::string WantedName(const std::string& line) {
    std::string upper = UpperCase(line + std::string(LevelNameLength, ' '));
    std::size_t first = upper.find_first_not_of(' ');
    return PaddedName(first == std::string::npos ? std::string() : upper.substr(first));
}

ListMatch StartListMatch(const std::vector<std::string>& names, const std::vector<std::int32_t>& records,
                         const std::string& listName) {
    ListMatch match;
    match.ListName = listName;
    for (const std::string& name : names) match.Names.push_back(PaddedName(name));
    match.Records = records;
    match.Records.resize(match.Names.size(), 0);
    match.Taken.assign(match.Names.size(), false);
    return match;
}

bool MatchListHeader(ListMatch& match, std::size_t lineNumber, const std::string& line) {
    if (!match.HeaderWhole) return false;
    if (line.size() > ListHeaderLimit) {
        Note(match, lineNumber, "the header line is longer than " + std::to_string(ListHeaderLimit) + " characters",
             Where(match, lineNumber) + " is longer than " + std::to_string(ListHeaderLimit) + " characters");
        match.HeaderWhole = false;
    } else if (lineNumber == ListHeaderLines && line.find("|===") == std::string::npos) {
        Note(match, lineNumber, "the last header line does not hold \"|===\" (keep the 11 header lines as they are)",
             Where(match, lineNumber) + " does not hold \"|===\"");
        match.HeaderWhole = false;
    }
    return match.HeaderWhole;
}

void ListEndsInHeader(ListMatch& match, std::size_t linesRead) {
    if (!match.HeaderWhole) return;
    const std::string lines = linesRead == 1 ? "1 line" : std::to_string(linesRead) + " lines";
    Note(match, linesRead == 0 ? 1 : linesRead,
         "the list ends after " + lines + "; it begins with 11 header lines, then one level a line",
         match.ListName + " ends after " + lines + ", inside its 11 header lines");
    match.HeaderWhole = false;
}

bool MatchListLine(ListMatch& match, std::size_t lineNumber, const std::string& line, const std::string* local) {
    if (!match.HeaderWhole) return false;
    ListLine entry;
    entry.Number = lineNumber;
    entry.Text = line;
    if (local) {
        entry.Local = *local;
        entry.HasLocal = true;
    }
    if (line.empty()) {
        Note(match, lineNumber, "the line is empty", Where(match, lineNumber) + " is empty");
        return false;
    }
    if (line.size() > LevelNameLength && !(entry.HasLocal && entry.Local.size() <= LevelNameLength)) {
        Note(match, lineNumber, "the line is longer than 10 characters",
             Where(match, lineNumber) + " is longer than 10 characters");
        return false;
    }
    match.Lines.push_back(entry);
    return true;
}

void NoteListFault(ListMatch& match, std::size_t lineNumber, const std::string& text) {
    Note(match, lineNumber, text, Where(match, lineNumber) + ": " + text);
}

void ListTooLong(ListMatch& match, std::size_t lineNumber) {
    Note(match, lineNumber, "the list has more lines than the board has levels; the rest is not read",
         Where(match, lineNumber) + " is one more than the levels");
}

namespace {

// The first level not yet taken that one of the line's spellings names in this way.
long FreeLevelNamed(const ListMatch& match, const ListLine& line, bool local, int way) {
    for (const std::string& spelling : Spellings(line, local))
        for (std::size_t e = 0; e < match.Names.size(); ++e)
            if (!match.Taken[e] && Names(way, spelling, match.Names[e])) return static_cast<long>(e);
    return -1;
}

// Bytes before the terminal's reading; within each, the strictest way first
// over every line, so that each line takes the level it names most closely.
void BindLines(ListMatch& match) {
    for (bool local : {false, true})
        for (int way = 0; way < 3; ++way)
            for (ListLine& line : match.Lines) {
                if (line.Level >= 0) continue;
                line.Level = FreeLevelNamed(match, line, local, way);
                if (line.Level >= 0) match.Taken[static_cast<std::size_t>(line.Level)] = true;
            }
}

// Another line that took a level this one names, the closest reading first.
const ListLine* TakenBy(const ListMatch& match, const ListLine& line) {
    for (int way = 0; way < 3; ++way)
        for (bool local : {false, true})
            for (const std::string& spelling : Spellings(line, local))
                for (const ListLine& taker : match.Lines)
                    if (taker.Level >= 0 && Names(way, spelling, match.Names[static_cast<std::size_t>(taker.Level)]))
                        return &taker;
    return nullptr;
}

} // namespace

bool ListComplete(ListMatch& match) {
    if (!match.HeaderWhole) return false;
    BindLines(match);
    for (const ListLine& line : match.Lines) {
        if (line.Level >= 0) continue;
        const ListLine* other = TakenBy(match, line);
        const std::string quoted = Quoted(Shown(line));
        if (other)
            Note(match, line.Number,
                 quoted + " lists a level that line " + std::to_string(other->Number) + " lists already",
                 Where(match, line.Number) + ", " + quoted + ", lists a level a second time");
        else
            Note(match, line.Number, quoted + " names no level",
                 Where(match, line.Number) + ", " + quoted + ", names no level");
    }
    std::stable_sort(match.Faults.begin(), match.Faults.end(),
                     [](const ListFault& a, const ListFault& b) { return a.Line < b.Line; });
    for (std::size_t e = 0; e < match.Names.size(); ++e)
        if (!match.Taken[e])
            Note(match, 0, "level " + Quoted(match.Names[e]) + " is not in the list",
                 "Level " + Quoted(match.Names[e]) + " is not in " + match.ListName);
    if (!match.Faults.empty()) {
        match.Fault = match.Faults.front().Screen;
        return false;
    }
    for (const ListLine& line : match.Lines)
        match.Sources.push_back(match.Records[static_cast<std::size_t>(line.Level)]);
    return true;
}
