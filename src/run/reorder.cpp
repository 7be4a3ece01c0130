#include "run/reorder.h"

#include <algorithm>
#include <vector>

#include "console/prompt.h"
#include "console/screen.h"
#include "dosservices/key_table.h"
#include "dosservices/key_table_sort.h"
#include "dosservices/record_channels.h"
#include "errors/error_trap.h"
#include "platform/terminal/console_charsets.h"
#include "platform/dosview/dos_platform.h"
#include "run/board_job.h"
#include "run/board_steps.h"
#include "run/edit.h"
#include "run/exit.h"
#include "run/level_key.h"
#include "run/level_load.h"
#include "run/list_match.h"
#include "run/startup.h"
#include "wildcat/makewild_reader.h"
#include "platform/result_codes.h"

namespace {

// SECLEVEL.OLD read short where the load found every record whole.
platform::Failure CameBackShorter() {
    return platform::OwnFailure(platform::ErrorKind::InputPastEnd, "SECLEVEL.OLD came back shorter than it was loaded");
}

// Copies record source of SECLEVEL.OLD to record target of SECLEVEL.DAT. The
// copies to places that follow one another are gathered and written together.
void MoveRecord(std::int32_t source, std::int32_t target) {
    CheckForStop();
    const std::int32_t recordSize = Wildcat.RecordSize;
    std::int32_t count = recordSize;
    std::uint16_t eCode = 0;
    platform::Failure why;
    CopyBlock(Board.OldChannel, source * recordSize, Board.DatChannel, target * recordSize, count,
              platform::CopyMode::Gathered, eCode, why);
    CheckNewFileWrite(eCode, why);
    // Every record was there whole at the load; a short one now means the
    // file changed under the run.
    if (count < recordSize) Fail(CameBackShorter());
}

void StatusDone(int row, const std::string& text) {
    PauseSeconds(1);
    ScreenColors(PcColor::LightGray, PcColor::Black);
    MessageOnRow(row, text);
}

// The loaded records, in their own order, into the new file: what a run
// that rewrites nothing leaves as SECLEVEL.DAT.
void KeepLoadedCopy() {
    const std::int32_t bytes = Run.KeyCount * Wildcat.RecordSize;
    std::int32_t count = bytes;
    std::uint16_t eCode = 0;
    platform::Failure why;
    CopyBlock(Board.OldChannel, 0, Board.DatChannel, 0, count, platform::CopyMode::AtOnce, eCode, why);
    CheckNewFileWrite(eCode, why);
    if (count < bytes) Fail(CameBackShorter());
    NoteNewFileFilled();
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

// The menu of a run without a list, line by line; the cursor is left behind
// the last, for the answer.
struct MenuLine {
    int Row;
    int Column;
    const char* Text;
};
constexpr MenuLine SortingMenu[] = {
    {9, 10, "Please select sorting option: "},
    {11, 20, "[A] - Automatic sort in alphabetical order"},
    {13, 20, "[M] - Manual sort with a text editor"},
    {15, 20, "[Q] - Quit program with NO changes"},
    {17, 32, "Your choice [A/M/Q]: "},
};

} // namespace

namespace {

// Lines read to wider limits, cut where a read to these would have stopped
// (a line longer than limit as its first limit + 1 bytes, and nothing after
// it; no more than maxLines lines): more set where it cut.
void CutLines(std::vector<std::string>& lines, bool& more, std::size_t limit, std::size_t maxLines) {
    for (std::size_t n = 0; n < lines.size() && n < maxLines; ++n)
        if (lines[n].size() > limit) {
            lines[n].resize(limit + 1);
            lines.resize(n + 1);
            more = true;
            return;
        }
    if (lines.size() > maxLines) {
        lines.resize(maxLines);
        more = true;
    }
}

// A list that begins as SECLEVEL.LST does is read by its rules, and so is
// one whose header was reworded but keeps its mark (line 11 holds "|===",
// line 1 is no comment), as the screen run takes it; anything else is an
// order in the --edit buffer's form.
bool BeginsAsLevelList(const std::vector<std::string>& lines) {
    if (lines.empty()) return false;
    const std::size_t end = lines.front().find_last_not_of(" \t");
    if (lines.front().substr(0, end == std::string::npos ? 0 : end + 1) == ListFirstHeaderLine) return true;
    return lines.size() >= ListHeaderLines && lines[ListHeaderLines - 1].find("|===") != std::string::npos &&
           lines.front().rfind('#', 0) != 0;
}

// An order in the buffer's form, by its rules: its fault notes at the top
// passed over, each line one level.
bool MatchBufferForm(std::vector<std::string>& lines, bool more, const TableLevels& table, const std::string& listName,
                     std::vector<std::int32_t>& sources) {
    CutLines(lines, more, EditLineLimit, EditMostLines);
    std::size_t notes = 0;
    while (notes < lines.size() && lines[notes].rfind("#!", 0) == 0) ++notes;
    ListMatch match = MatchEditedLines(lines, table.Names, table.Records, notes, listName);
    if (more) NoteListFault(match, lines.size() + 1, "the list is too long; the rest is not read");
    if (!match.Faults.empty()) return RefuseList(match);
    sources = match.Sources;
    return true;
}

} // namespace

// The list is read whole (its lines held to the header's limit, and no more
// of them than the board has levels, and a few) and then matched with the
// table at once, so that every fault can be named.
bool ReadAndMatchList(const std::string& listPath, ListSource from, std::vector<std::int32_t>& sources) {
    const TableLevels table = ReadTableLevels();
    const std::string listName = listPath == "-" ? "(standard input)" : listPath;
    ListMatch match = StartListMatch(table.Names, table.Records, listName);

    // SECLEVEL.LST is read as the screen run wrote it: a regular file of code
    // page 437 lines. --apply takes a list from anywhere that can be read,
    // and lines typed in the terminal's character set, in either form: read
    // once (a pipe cannot be read again) to the wider limits of the two, its
    // first line tells which.
    const bool anywhere = from == ListSource::Anywhere;
    const std::size_t most = ListHeaderLines + Run.KeyCount + ExtraListLines;
    std::vector<std::string> lines;
    bool more = false;
    if (!anywhere) {
        CheckListOperation(platform::ReadTextLines(listPath, true, ListHeaderLimit, most, lines, more));
    } else {
        Check(platform::ReadTextLines(listPath, false, std::max(ListHeaderLimit, EditLineLimit),
                                      std::max(most, EditMostLines), lines, more));
        CheckForStop();
        if (!BeginsAsLevelList(lines)) return MatchBufferForm(lines, more, table, listName, sources);
        CutLines(lines, more, ListHeaderLimit, most);
    }
    CheckForStop();

    if (lines.size() < ListHeaderLines) {
        ListEndsInHeader(match, lines.size());
        // The screen run reads the header as the lines it must be: input past
        // its end, with the list's fault on the failure screen.
        if (!Console.Silent) {
            std::string host;
            if (platform::ResolveDosPath(listPath, host)) host = listPath;
            Fail(platform::OwnFailure(platform::ErrorKind::InputPastEnd,
                                      "Input past end of file (reading " + host + ")"),
                 match.Fault);
        }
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

TableLevels ReadTableLevels() {
    TableLevels table;
    for (std::uint16_t entry = 1; entry <= Run.KeyCount; ++entry) {
        const std::string key = GetLevelKey(entry);
        table.Names.push_back(key.substr(0, LevelNameLength));
        table.Records.push_back(KeyRecordNumber(key));
    }
    return table;
}

std::string LevelName(std::uint16_t entryNumber) { return GetLevelKey(entryNumber).substr(0, LevelNameLength); }

void CloseRecordChannels(bool replace) {
    // Where no SECLEVEL.OLD stood, the run ends as one that replaces: the
    // original becomes SECLEVEL.OLD and SECLEVEL.DAT its copy, two files.
    if (!replace && Board.OldWasThere) {
        KeepLevelFileAsItIs();
        return;
    }
    if (!Board.NewFileFilled) KeepLoadedCopy();
    CommitJob();
}

void SortLevelKeys() {
    std::uint16_t eCode = 0;
    SortEntries(Run.KeyCount, Run.TableNumber, SortAscending, 1, LevelNameLength, eCode);
    CheckResult(eCode);
}

void SortAndRewrite() {
    ClearRows(ScreenRow::WorkTop, ScreenRow::WorkBottom);
    ScreenColors(PcColor::White, PcColor::Black);
    MessageOnRow(ScreenRow::Upper, "Sorting Security Levels");
    SortLevelKeys();
    StatusDone(ScreenRow::Upper, "Sorting Security Levels");

    ScreenColors(PcColor::White, PcColor::Black);
    MessageOnRow(ScreenRow::Middle, "Updating SECLEVEL.DAT file");
    const std::uint16_t last = Run.KeyCount;
    for (std::uint16_t entry = 1; entry <= last; ++entry) MoveRecord(KeyRecordNumber(GetLevelKey(entry)), entry - 1);
    NoteNewFileFilled();
    StatusDone(ScreenRow::Middle, "Updating SECLEVEL.DAT file");
}

void ChooseReorder() {
    PutListInPlace();
    ClearRows(ScreenRow::WorkTop, ScreenRow::WorkBottom);
    ScreenColors(PcColor::White, PcColor::Black);
    for (const MenuLine& line : SortingMenu) {
        CursorTo(line.Row, line.Column);
        ShowText(line.Text);
    }
    const std::string choice = AskKey("AMQ");
    PauseSeconds(1);

    const std::string closing = "Closing SECLEVEL.DAT file -- Original file saved as SECLEVEL.OLD";
    if (choice == "A") {
        SortAndRewrite();
        ScreenColors(PcColor::White, PcColor::Black);
        MessageOnRow(ScreenRow::Lower, closing);
        PauseSeconds(2);
    } else if (choice == "M") {
        ClearRows(ScreenRow::WorkTop, ScreenRow::WorkBottom);
        ScreenColors(PcColor::White, PcColor::Black);
        MessageOnRow(ScreenRow::Lower, closing);
        PauseSeconds(1);
        MessageOnRow(18, "Please use a text editor to sequence SECLEVEL.LST");
        MessageOnRow(20, "then run LVLORDER a second time to modify SECLEVEL.DAT");
        PauseSeconds(2);
    } else {
        ClearRows(ScreenRow::WorkTop, ScreenRow::WorkBottom);
        MessageOnRow(ScreenRow::Middle, " ++ OPERATION CANCELLED BY USER -- NO CHANGES ++ ");
        PauseSeconds(2);
    }
    // [Q] and [M] keep SECLEVEL.DAT as it is (and a SECLEVEL.OLD as it was).
    CloseRecordChannels(choice == "A");
}

void RewriteFromList() {
    // The whole list is checked before the first record is written, so a list
    // that breaks its rules leaves SECLEVEL.DAT with its levels as they were.
    std::vector<std::int32_t> sources;
    if (ReadAndMatchList(ListFileName, ListSource::LevelList, sources)) RewriteInOrder(sources);
}

void RewriteInOrder(const std::vector<std::int32_t>& sources) {
    ScreenColors(PcColor::White, PcColor::Black);
    MessageOnRow(ScreenRow::Middle, "Updating SECLEVEL.DAT file");
    for (std::size_t target = 0; target < sources.size(); ++target)
        MoveRecord(sources[target], static_cast<std::int32_t>(target));
    NoteNewFileFilled(); // a list that is taken names every level once
    StatusDone(ScreenRow::Middle, "Updating SECLEVEL.DAT file");
}
