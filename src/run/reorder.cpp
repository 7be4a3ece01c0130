#include "run/reorder.h"

#include <vector>

#include "console/prompt.h"
#include "console/screen.h"
#include "dosservices/key_table.h"
#include "dosservices/key_table_sort.h"
#include "dosservices/record_channels.h"
#include "errors/error_trap.h"
#include "platform/dos_platform.h"
#include "run/exit.h"
#include "run/level_load.h"
#include "run/startup.h"
#include "wildcat/makewild_reader.h"

namespace {

constexpr int NameLength = 10;
constexpr std::size_t ListHeaderLines = 11;

std::int32_t KeyRecordNumber(const std::string& key) {
    auto low = static_cast<unsigned char>(key[10]);
    auto high = static_cast<unsigned char>(key[11]);
    return static_cast<std::int16_t>(low | (high << 8));
}

// Moves record source of SECLEVEL.OLD to record target of SECLEVEL.DAT.
void MoveRecord(std::int32_t source, std::int32_t target) {
    // Every record was read in full by the load; a short one now means the
    // file changed under the run.
    if (ReadOldRecord(source) < Wildcat.RecordSize)
        RaiseRunTimeError(62, "SECLEVEL.OLD came back shorter than it was loaded");
    WriteNewRecord(target);
}

void StatusDone(int row, const std::string& text) {
    PauseSeconds(1);
    ScreenColors(7, 0);
    MessageOnRow(row, text);
}

std::string UpperCase(std::string text) {
    for (char& c : text)
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    return text;
}

std::string Padded(const std::string& text) { return (text + std::string(NameLength, ' ')).substr(0, NameLength); }

// A name as the list's reader looks for it: upper case, leading blanks
// removed, blank-padded to 10 characters.
std::string WantedName(const std::string& text) {
    std::string upper = UpperCase(text + std::string(NameLength, ' '));
    std::size_t first = upper.find_first_not_of(' ');
    return Padded(first == std::string::npos ? std::string() : upper.substr(first));
}

std::string Quoted(const std::string& text) {
    std::size_t last = text.find_last_not_of(' ');
    return "\"" + (last == std::string::npos ? std::string() : text.substr(0, last + 1)) + "\"";
}

bool FormatFault(const std::string& fault) {
    Run.FormatError = true;
    Run.FormatFault = fault;
    return false;
}

// Matches every list line with one level: first a level whose stored name is
// the line as written, else one whose stored name is the wanted name, else one
// whose stored name, read the same way, is the wanted name. Each level is taken
// once; all must be taken. sources gets the record numbers in list order.
bool MatchList(const std::vector<std::string>& lines, std::vector<std::int32_t>& sources) {
    std::vector<std::string> names;
    std::vector<std::int32_t> records;
    for (std::uint16_t entry = 1; entry <= Run.KeyCount; ++entry) {
        std::string key = GetLevelKey(entry);
        names.push_back(key.substr(0, NameLength));
        records.push_back(KeyRecordNumber(key));
    }
    std::vector<bool> taken(names.size(), false);

    for (std::size_t n = 0; n < lines.size(); ++n) {
        const std::string& line = lines[n];
        std::string where = "Line " + std::to_string(ListHeaderLines + 1 + n) + " of " + ListFileName;
        if (line.empty()) return FormatFault(where + " is empty");
        if (line.size() > NameLength) return FormatFault(where + " is longer than 10 characters");

        const std::string asWritten = Padded(line);
        const std::string wanted = WantedName(line);
        auto find = [&](auto matches, bool wantTaken) -> long {
            for (std::size_t e = 0; e < names.size(); ++e)
                if (taken[e] == wantTaken && matches(names[e])) return static_cast<long>(e);
            return -1;
        };
        auto readAlike = [&](const std::string& name) { return WantedName(name) == wanted; };
        long found = find([&](const std::string& name) { return name == asWritten; }, false);
        if (found < 0) found = find([&](const std::string& name) { return name == wanted; }, false);
        if (found < 0) found = find(readAlike, false);
        if (found < 0) {
            bool listedBefore = find(readAlike, true) >= 0;
            return FormatFault(where + ", " + Quoted(line) +
                               (listedBefore ? ", lists a level a second time" : ", names no level"));
        }
        taken[static_cast<std::size_t>(found)] = true;
        sources.push_back(records[static_cast<std::size_t>(found)]);
    }
    for (std::size_t e = 0; e < names.size(); ++e)
        if (!taken[e]) return FormatFault("Level " + Quoted(names[e]) + " is not in " + ListFileName);
    return true;
}

} // namespace

std::string GetLevelKey(std::uint16_t entryNumber) {
    std::string buffer(Run.MaxKeyLen, ' ');
    std::uint16_t length = 0;
    std::uint16_t eCode = 0;
    GetEntry(length, 1, entryNumber, buffer, eCode);
    if (eCode != 0) EnterErrorTrap();
    return buffer;
}

void CloseRecordChannels() {
    std::uint16_t eCode = 0;
    // The new file reaches the disk before it is closed.
    SyncChannel(Run.DatChannel, eCode);
    if (eCode != 0) EnterErrorTrap();
    OpenChannel(0, "", 0, 0, Run.OldChannel, eCode);
    if (eCode != 0) EnterErrorTrap();
    Run.OldChannel = 0;
    OpenChannel(0, "", 0, 0, Run.DatChannel, eCode);
    if (eCode != 0) EnterErrorTrap();
    Run.DatChannel = 0;
    // And so do the renames.
    CheckFileOperation(platform::SyncDirectory(Run.DatPath));
    Run.LevelsAtRisk = false;
}

void SortAndRewrite() {
    ClearRows(7, 23);
    ScreenColors(15, 0);
    MessageOnRow(10, "Sorting Security Levels");
    std::uint16_t eCode = 0;
    SortEntries(Run.KeyCount, 1, 1, 1, NameLength, eCode);
    if (eCode != 0) EnterErrorTrap();
    StatusDone(10, "Sorting Security Levels");

    ScreenColors(15, 0);
    MessageOnRow(12, "Updating SECLEVEL.DAT file");
    const std::uint16_t last = Run.KeyCount;
    for (std::uint16_t entry = 1; entry <= last; ++entry)
        MoveRecord(KeyRecordNumber(GetLevelKey(entry)), entry - 1);
    StatusDone(12, "Updating SECLEVEL.DAT file");
}

void ChooseReorder() {
    CheckFileOperation(platform::CloseTextFile(Run.ListChannel));
    Run.ListChannel = 0;
    ClearRows(7, 23);
    ScreenColors(15, 0);
    MoveCursor(9, 10);
    WriteText("Please select sorting option: ");
    MoveCursor(11, 20);
    WriteText("[A] - Automatic sort in alphabetical order");
    MoveCursor(13, 20);
    WriteText("[M] - Manual sort with a text editor");
    MoveCursor(15, 20);
    WriteText("[Q] - Quit program with NO changes");
    MoveCursor(17, 32);
    WriteText("Your choice [A/M/Q]: ");
    Prompt.AllowedKeys = "AMQ";
    KeyPrompt();
    PauseSeconds(1);

    const std::string closing = "Closing SECLEVEL.DAT file -- Original file saved as SECLEVEL.OLD";
    if (Prompt.LastKey == "A") {
        SortAndRewrite();
        ScreenColors(15, 0);
        MessageOnRow(14, closing);
        PauseSeconds(2);
    } else if (Prompt.LastKey == "M") {
        ClearRows(7, 23);
        ScreenColors(15, 0);
        MessageOnRow(14, closing);
        PauseSeconds(1);
        MessageOnRow(18, "Please use a text editor to sequence SECLEVEL.LST");
        MessageOnRow(20, "then run LVLORDER a second time to modify SECLEVEL.DAT");
        PauseSeconds(2);
    } else {
        ClearRows(7, 23);
        MessageOnRow(12, " ++ OPERATION CANCELLED BY USER -- NO CHANGES ++ ");
        PauseSeconds(2);
    }
    CloseRecordChannels();
    ExitProgram();
}

void RewriteFromList() {
    CheckFileOperation(platform::OpenTextFile(ListFileName, Run.ListChannel));
    std::string line;
    for (std::size_t n = 1; n <= ListHeaderLines; ++n) CheckFileOperation(platform::ReadTextLine(Run.ListChannel, line));
    std::vector<std::string> lines;
    bool headerWhole = line.find("|===") != std::string::npos;
    while (headerWhole && !platform::TextFileAtEnd(Run.ListChannel)) {
        CheckFileOperation(platform::ReadTextLine(Run.ListChannel, line));
        lines.push_back(line);
    }
    CheckFileOperation(platform::CloseTextFile(Run.ListChannel));
    Run.ListChannel = 0;

    // The whole list is checked before the first record is written, so a list
    // that breaks its rules leaves SECLEVEL.DAT the copy it is.
    std::vector<std::int32_t> sources;
    if (!headerWhole) {
        FormatFault("Line 11 of " + std::string(ListFileName) + " does not hold \"|===\"");
        return;
    }
    if (!MatchList(lines, sources)) return;

    ScreenColors(15, 0);
    MessageOnRow(12, "Updating SECLEVEL.DAT file");
    for (std::size_t target = 0; target < sources.size(); ++target)
        MoveRecord(sources[target], static_cast<std::int32_t>(target));
    StatusDone(12, "Updating SECLEVEL.DAT file");
}
