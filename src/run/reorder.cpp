#include "run/reorder.h"

#include <vector>

#include "console/prompt.h"
#include "console/screen.h"
#include "dosservices/key_table.h"
#include "dosservices/key_table_sort.h"
#include "dosservices/record_channels.h"
#include "errors/error_trap.h"
#include "platform/console_platform.h"
#include "platform/dos_platform.h"
#include "run/board_steps.h"
#include "run/exit.h"
#include "run/level_key.h"
#include "run/list_match.h"
#include "run/startup.h"
#include "wildcat/makewild_reader.h"

namespace {

// The result word of a write to the new file: a full disk (a copy or a
// write the disk took only in part) is run-time error 61, any other failure
// goes to the error trap.
void CheckNewFileWrite(std::uint16_t eCode) {
    // What the host said (a full disk, a quota, a file-size limit), where it said it.
    if (eCode == DiskFullCode) {
        std::string why = platform::LastFailureText();
        RaiseRunTimeError(61, why.empty() ? "Disk full: a record could not be written to SECLEVEL.DAT" : why);
    }
    CheckResult(eCode);
}

// Copies record source of SECLEVEL.OLD to record target of SECLEVEL.DAT. The
// copies to places that follow one another are gathered and written together.
void MoveRecord(std::int32_t source, std::int32_t target) {
    CheckForStop();
    const std::int32_t recordSize = Wildcat.RecordSize;
    std::int32_t count = recordSize;
    std::uint16_t eCode = 0;
    CopyBlock(Run.OldChannel, source * recordSize, Run.DatChannel, target * recordSize, count, true, eCode);
    CheckNewFileWrite(eCode);
    // Every record was there whole at the load; a short one now means the
    // file changed under the run.
    if (count < recordSize) RaiseRunTimeError(62, "SECLEVEL.OLD came back shorter than it was loaded");
}

void StatusDone(int row, const std::string& text) {
    PauseSeconds(1);
    ScreenColors(7, 0);
    MessageOnRow(row, text);
}

// The loaded records, in their own order, into the new file: what a run
// that rewrites nothing leaves as SECLEVEL.DAT.
void KeepLoadedCopy() {
    const std::int32_t bytes = Run.KeyCount * Wildcat.RecordSize;
    std::int32_t count = bytes;
    std::uint16_t eCode = 0;
    CopyBlock(Run.OldChannel, 0, Run.DatChannel, 0, count, false, eCode);
    CheckNewFileWrite(eCode);
    if (count < bytes) RaiseRunTimeError(62, "SECLEVEL.OLD came back shorter than it was loaded");
    Run.NewFileFilled = true;
}

// Past the levels, this many more lines are read, each a fault of its own.
constexpr std::size_t ExtraListLines = 100;

bool RefuseList(const ListMatch& match) {
    Run.FormatError = true;
    Run.FormatFault = match.Fault;
    Run.ListFaults = match.Faults;
    Run.ListName = match.ListName;
    return false;
}

} // namespace

// The list is read whole (its lines held to the header's limit, and no more
// of them than the board has levels, and a few) and then matched with the
// table at once, so that every fault can be named.
bool ReadAndMatchList(std::vector<std::int32_t>& sources) {
    std::vector<std::string> names;
    std::vector<std::int32_t> records;
    for (std::uint16_t entry = 1; entry <= Run.KeyCount; ++entry) {
        std::string key = GetLevelKey(entry);
        names.push_back(key.substr(0, LevelNameLength));
        records.push_back(KeyRecordNumber(key));
    }
    const std::string listName = Run.ListPath == "-" ? "(standard input)" : Run.ListPath;
    ListMatch match = StartListMatch(names, records, listName);

    // SECLEVEL.LST is read as the screen run wrote it: a regular file of code
    // page 437 lines. --apply takes a list from anywhere that can be read,
    // and lines typed in the terminal's character set.
    const bool anywhere = Run.ListAnywhere;
    const std::size_t most = ListHeaderLines + Run.KeyCount + ExtraListLines;
    std::vector<std::string> lines;
    bool more = false;
    CheckFileOperation(platform::ReadTextLines(Run.ListPath, !anywhere, ListHeaderLimit, most, lines, more));
    CheckForStop();

    if (lines.size() < ListHeaderLines) {
        if (!Console.Silent) {
            std::string host;
            if (platform::ResolveDosPath(Run.ListPath, host) != 0) host = Run.ListPath;
            RaiseRunTimeError(62, "Input past end of file (reading " + host + ")");
        }
        ListEndsInHeader(match, lines.size());
    }
    bool whole = true;
    for (std::size_t n = 1; n <= ListHeaderLines && n <= lines.size() && whole; ++n)
        whole = MatchListHeader(match, n, lines[n - 1]);
    for (std::size_t n = ListHeaderLines + 1; whole && n <= lines.size(); ++n) {
        const std::string& line = lines[n - 1];
        std::string local;
        bool hasLocal = anywhere && platform::LocalToCp437(line, local) && local != line;
        MatchListLine(match, n, line, hasLocal ? &local : nullptr);
    }
    // A line past the limit ends the reading, and is a fault of its own.
    if (whole && more && (lines.empty() || lines.back().size() <= ListHeaderLimit)) ListTooLong(match, most + 1);
    if (!ListComplete(match)) return RefuseList(match);
    sources = match.Sources;
    return true;
}

std::string GetLevelKey(std::uint16_t entryNumber) {
    std::string buffer(Run.MaxKeyLen, ' ');
    std::uint16_t length = 0;
    std::uint16_t eCode = 0;
    GetEntry(length, Run.TableNumber, entryNumber, buffer, eCode);
    CheckResult(eCode);
    return buffer;
}

std::string LevelName(std::uint16_t entryNumber) { return GetLevelKey(entryNumber).substr(0, LevelNameLength); }

void CloseRecordChannels(bool replace) {
    std::uint16_t eCode = 0;
    // Where no SECLEVEL.OLD stood, the run ends as one that replaces: the
    // original becomes SECLEVEL.OLD and SECLEVEL.DAT its copy, two files.
    if (!replace && Run.OldWasThere) {
        CloseChannel(Run.DatChannel, eCode);
        CheckResult(eCode);
        KeepLevelFileAsItIs();
        return;
    }
    if (!Run.NewFileFilled) KeepLoadedCopy();
    // The new file reaches the disk before it takes the board file's name;
    // the copies still held back are written first.
    SyncChannel(Run.DatChannel, eCode);
    CheckNewFileWrite(eCode);
    platform::FileFacts made;
    CheckResult(static_cast<std::uint16_t>(platform::HandleFacts(Run.DatChannel, made)));
    CloseChannel(Run.DatChannel, eCode);
    CheckResult(eCode);
    // SECLEVEL.DAT stays open, and locked, to the end of the run.
    ReplaceLevelFile(made);
}

void SortLevelKeys() {
    std::uint16_t eCode = 0;
    SortEntries(Run.KeyCount, Run.TableNumber, SortAscending, 1, LevelNameLength, eCode);
    CheckResult(eCode);
}

void SortAndRewrite() {
    ClearRows(7, 23);
    ScreenColors(15, 0);
    MessageOnRow(10, "Sorting Security Levels");
    SortLevelKeys();
    StatusDone(10, "Sorting Security Levels");

    ScreenColors(15, 0);
    MessageOnRow(12, "Updating SECLEVEL.DAT file");
    const std::uint16_t last = Run.KeyCount;
    for (std::uint16_t entry = 1; entry <= last; ++entry) MoveRecord(KeyRecordNumber(GetLevelKey(entry)), entry - 1);
    Run.NewFileFilled = true;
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
    // [Q] and [M] keep SECLEVEL.DAT as it is (and a SECLEVEL.OLD as it was).
    CloseRecordChannels(Prompt.LastKey == "A");
    ExitProgram();
}

void RewriteFromList() {
    // The whole list is checked before the first record is written, so a list
    // that breaks its rules leaves SECLEVEL.DAT with its levels as they were.
    std::vector<std::int32_t> sources;
    if (ReadAndMatchList(sources)) RewriteInOrder(sources);
}

void RewriteInOrder(const std::vector<std::int32_t>& sources) {
    ScreenColors(15, 0);
    MessageOnRow(12, "Updating SECLEVEL.DAT file");
    for (std::size_t target = 0; target < sources.size(); ++target)
        MoveRecord(sources[target], static_cast<std::int32_t>(target));
    Run.NewFileFilled = true; // a list that is taken names every level once
    StatusDone(12, "Updating SECLEVEL.DAT file");
}
