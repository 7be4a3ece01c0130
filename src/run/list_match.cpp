#include "run/list_match.h"

#include "platform/ascii_case.h"
#include "run/level_key.h"

namespace {

std::string Padded(const std::string& text) {
    return (text + std::string(LevelNameLength, ' ')).substr(0, LevelNameLength);
}

std::string Quoted(const std::string& text) {
    std::size_t last = text.find_last_not_of(' ');
    return "\"" + (last == std::string::npos ? std::string() : text.substr(0, last + 1)) + "\"";
}

bool Refuse(ListMatch& match, const std::string& fault) {
    match.Fault = fault;
    return false;
}

std::string Where(const ListMatch& match, std::size_t lineNumber) {
    return "Line " + std::to_string(lineNumber) + " of " + match.ListName;
}

// The first level, listed or not as asked, whose stored name passes the test.
template <typename Test>
long FindLevel(const ListMatch& match, bool taken, Test test) {
    for (std::size_t e = 0; e < match.Names.size(); ++e)
        if (match.Taken[e] == taken && test(match.Names[e])) return static_cast<long>(e);
    return -1;
}

} // namespace

std::string WantedName(const std::string& line) {
    std::string upper = UpperCase(line + std::string(LevelNameLength, ' '));
    std::size_t first = upper.find_first_not_of(' ');
    return Padded(first == std::string::npos ? std::string() : upper.substr(first));
}

ListMatch StartListMatch(const std::vector<std::string>& names, const std::vector<std::int32_t>& records,
                         const std::string& listName) {
    ListMatch match;
    match.ListName = listName;
    for (const std::string& name : names) match.Names.push_back(Padded(name));
    match.Records = records;
    match.Records.resize(match.Names.size(), 0);
    match.Taken.assign(match.Names.size(), false);
    return match;
}

bool MatchListHeader(ListMatch& match, std::size_t lineNumber, const std::string& line) {
    if (!match.Fault.empty()) return false;
    if (line.size() > ListHeaderLimit)
        return Refuse(match,
                      Where(match, lineNumber) + " is longer than " + std::to_string(ListHeaderLimit) + " characters");
    if (lineNumber == ListHeaderLines && line.find("|===") == std::string::npos)
        return Refuse(match, Where(match, lineNumber) + " does not hold \"|===\"");
    return true;
}

bool MatchListLine(ListMatch& match, std::size_t lineNumber, const std::string& line) {
    if (!match.Fault.empty()) return false;
    if (line.empty()) return Refuse(match, Where(match, lineNumber) + " is empty");
    if (line.size() > LevelNameLength) return Refuse(match, Where(match, lineNumber) + " is longer than 10 characters");

    const std::string asWritten = Padded(line);
    const std::string wanted = WantedName(line);
    auto readAlike = [&](const std::string& name) { return WantedName(name) == wanted; };
    long found = FindLevel(match, false, [&](const std::string& name) { return name == asWritten; });
    if (found < 0) found = FindLevel(match, false, [&](const std::string& name) { return name == wanted; });
    if (found < 0) found = FindLevel(match, false, readAlike);
    if (found < 0) {
        bool listedBefore = FindLevel(match, true, readAlike) >= 0;
        return Refuse(match, Where(match, lineNumber) + ", " + Quoted(line) +
                                 (listedBefore ? ", lists a level a second time" : ", names no level"));
    }
    match.Taken[static_cast<std::size_t>(found)] = true;
    match.Sources.push_back(match.Records[static_cast<std::size_t>(found)]);
    return true;
}

bool ListComplete(ListMatch& match) {
    if (!match.Fault.empty()) return false;
    for (std::size_t e = 0; e < match.Names.size(); ++e)
        if (!match.Taken[e]) return Refuse(match, "Level " + Quoted(match.Names[e]) + " is not in " + match.ListName);
    return true;
}
