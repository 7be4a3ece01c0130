#include "run/modes.h"

#include <cstdio>
#include <vector>

#include <nlohmann/json.hpp>

#include "console/screen.h"
#include "dosservices/record_channels.h"
#include "errors/error_trap.h"
#include "platform/terminal/console_charsets.h"
#include "platform/terminal/console_streams.h"
#include "platform/dosview/dos_platform.h"
#include "platform/host/host_errors.h"
#include "platform/visible_text.h"
#include "run/board_job.h"
#include "run/board_steps.h"
#include "run/level_key.h"
#include "run/level_load.h"
#include "run/reorder.h"
#include "run/startup.h"
#include "wildcat/makewild_reader.h"

std::string HostPath(const std::string& dosPath) {
    std::string host;
    return !platform::ResolveDosPath(dosPath, host) ? host : dosPath;
}

// Every line goes out with what came from outside made visible, never raw.
void Print(const std::string& line) { platform::PrintOutput(platform::VisibleText(line) + "\n"); }

std::string Count(long long n, const char* one, const char* many) {
    return std::to_string(n) + " " + (n == 1 ? one : many);
}

long long Moved(const std::vector<std::int32_t>& sources) {
    long long moved = 0;
    for (std::size_t place = 0; place < sources.size(); ++place) moved += sources[place] != std::int32_t(place);
    return moved;
}

namespace {

// The board found and its SECLEVEL.DAT checked, before anything is changed:
// the configuration, the lock (for the modes that write), the level file a
// regular file of one name. Returns what was found of SECLEVEL.DAT.
platform::FileFacts FindLevelFile(BoardUse use) {
    ReadWildcatConfig();
    if (Wildcat.ConfigVersion != 4) Refuse("Unsupported Wildcat! version - works with Wildcat! 4.x ONLY!");
    SetBoardPaths();
    switch (use) {
    case BoardUse::LockedForWriting:
        LockBoard();
        break;
    case BoardUse::CheckedAsForWriting:
        ProbeBoardLock();
        break;
    case BoardUse::HeldForReading:
        HoldBoard();
        break;
    }
    // (A SECLEVEL.DAT a stopped run left under OutPath is put back by the check.)
    if (!FileIsPresent(Board.DatPath) && !FileIsPresent(Board.OutPath))
        Refuse("Unable to locate: " + HostPath(Board.DatPath) + " -- nothing done.");
    return CheckLevelFile(use);
}

} // namespace

// FindLevelFile, and SECLEVEL.DAT a whole number of records, at most 1000.
void FindBoard(BoardUse use) {
    const platform::FileFacts dat = FindLevelFile(use);
    if (dat.Bytes % Wildcat.RecordSize != 0) {
        // Two lines, each within 80 columns: the size, and where the record
        // size comes from.
        platform::PrintError("lvlorder: SECLEVEL.DAT is " + std::to_string(dat.Bytes) +
                             " bytes, not a whole number of " + std::to_string(Wildcat.RecordSize) + "-byte records\n");
        Refuse("(MAKEWILD.DAT has " + std::to_string(Wildcat.MaxConference) + " conferences and " +
               std::to_string(Wildcat.MaxFileArea) + " file areas) -- nothing done.");
    }
    if (dat.Bytes / Wildcat.RecordSize > MaxLevels)
        Refuse("SECLEVEL.DAT holds " + std::to_string(dat.Bytes / Wildcat.RecordSize) +
               " levels; a board has at most 1000 -- nothing done.");
}

namespace {

// A SECLEVEL.OLD that holds SECLEVEL.DAT's own bytes (as [Q] and [M] leave
// it) has nothing to lose: it is replaced without --replace-old, and the
// lines say so.
bool OldWasACopy = false;

void RefuseOldUnless(bool replaceOld) {
    const bool oldThere = FileIsPresent(Board.OldPath);
    const bool keptThere = OldLeftByKilledRun();
    NoteOldBeforeTheJob(oldThere || keptThere);
    // Where a stopped run's original is still to become SECLEVEL.OLD, the
    // SECLEVEL.OLD that stands now is not the one the job would replace.
    OldWasACopy = oldThere && !keptThere && !replaceOld && OldIsACopyOfTheLevels();
    if (!replaceOld && Board.OldWasThere && !OldWasACopy)
        Refuse(HostPath(Board.OldPath) + " already exists; pass --replace-old to replace it -- nothing done.");
}

// What the done line adds where the SECLEVEL.OLD replaced was such a copy.
std::string OldNote() {
    return OldWasACopy ? " (the SECLEVEL.OLD it replaced held the same bytes as SECLEVEL.DAT)" : "";
}

} // namespace

// The table filled from SECLEVEL.DAT itself, open since the check, read
// only: nothing is written before the load and any list check are through.
void LoadFromLevelFile() { LoadLevels(FreshList::NotWritten); }

namespace {

std::string Names(std::uint16_t count) { return Count(count, "level", "levels"); }

// Why a board named on the command line gave no MAKEWILD.DAT, in the GNU
// form: the directory is not there, is no directory, or holds none.
std::string WhyNoConfiguration(const std::string& board) {
    std::string dos;
    platform::FileFacts facts;
    if (!platform::DosFormOfDirectory(board, dos))
        if (const platform::Failure failure = platform::InspectFile(dos, facts)) return failure.Text();
    if (!facts.Exists) return board + ": " + platform::HostErrorText(platform::HostError::NoSuchEntry);
    if (!facts.SymbolicLink && facts.Kind != "a directory")
        return board + ": " + platform::HostErrorText(platform::HostError::NotADirectory);
    return board + (board.back() == '/' ? "" : "/") +
           "MAKEWILD.DAT: " + platform::HostErrorText(platform::HostError::NoSuchEntry);
}

// The loaded levels' names, in SECLEVEL.DAT's order.
std::vector<std::string> LevelNames() {
    std::vector<std::string> names(Run.KeyCount);
    for (std::uint16_t entry = 1; entry <= Run.KeyCount; ++entry) {
        std::string key = GetLevelKey(entry);
        names[static_cast<std::size_t>(KeyRecordNumber(key))] = key.substr(0, LevelNameLength);
    }
    return names;
}

// A dry run's plan, where --json asks for it as one JSON document: the job,
// SECLEVEL.DAT, each level that moves and each file that would change, as
// the text plan tells them. Filled as the plan is told, printed at its end.
bool PlanAsJson = false;
struct JsonPlan {
    std::string Job;
    std::string Moves, Files; // the arrays' members, each "{...}", comma-separated
    long long Moved = 0;
    long long Levels = -1; // SECLEVEL.DAT's levels; -1: those loaded
} Plan;

std::string JsonString(const std::string& text) {
    return nlohmann::json(text).dump(-1, ' ', true, nlohmann::json::error_handler_t::replace);
}

void AddMember(std::string& array, const std::string& member) { array += (array.empty() ? "" : ", ") + member; }

// The plan's end: the closing line, or the whole document.
void EndPlan() {
    if (!PlanAsJson) return Print("Nothing changed: --dry-run.");
    platform::PrintOutput("{\n  \"format\": 1,\n  \"dry_run\": true,\n  \"job\": " + JsonString(Plan.Job) +
                          ",\n  \"file\": " + JsonString(HostPath(Board.DatPath)) +
                          ",\n  \"levels\": " + std::to_string(Plan.Levels >= 0 ? Plan.Levels : Run.KeyCount) +
                          ",\n  \"moved\": " + std::to_string(Plan.Moved) + ",\n  \"moves\": [" + Plan.Moves +
                          "],\n  \"files\": [" + Plan.Files + "],\n  \"changed\": false\n}\n");
}

// A file the job would make, replace or rename: its line, or its member.
void PlanFile(const std::string& line, const std::string& path, const std::string& action,
              const std::string& more = "") {
    if (!PlanAsJson) return Print(line);
    AddMember(Plan.Files,
              "{\"path\": " + JsonString(HostPath(path)) + ", \"action\": " + JsonString(action) + more + "}");
}

// An order that is the one SECLEVEL.DAT has: said so, and nothing touched.
bool NothingToDo(const std::vector<std::int32_t>& sources) {
    if (Moved(sources) != 0) return false;
    if (PlanAsJson) {
        EndPlan(); // no move, no file
        return true;
    }
    Print(HostPath(Board.DatPath) + " is in that order already: nothing to do, nothing changed");
    return true;
}

std::string PlaceText(long long place) {
    char text[24]; // room for any long long
    std::snprintf(text, sizeof text, "%6lld", place);
    return text;
}

// Each level that moves, its place now and after, in the order after (now 0:
// no level of its name is there now).
void PrintMove(long long now, long long after, const std::string& name) {
    const std::size_t end = name.find_last_not_of(' ');
    const std::string trimmed = end == std::string::npos ? std::string() : name.substr(0, end + 1);
    if (PlanAsJson) {
        ++Plan.Moved;
        return AddMember(Plan.Moves, "{\"level\": " + JsonString(platform::Cp437ToUtf8(trimmed)) +
                                         ", \"now\": " + (now > 0 ? std::to_string(now) : "null") +
                                         ", \"after\": " + std::to_string(after) + "}");
    }
    Print(PlaceText(now) + " " + PlaceText(after) + "  " + platform::ShownText(trimmed));
}

void PrintPlan(const std::vector<std::string>& now, const std::vector<std::int32_t>& sources, const std::string& job) {
    if (!PlanAsJson) {
        Print("Would " + job + ": " + Count(Moved(sources), "level moves", "levels move") + " of " +
              std::to_string(sources.size()) + " in " + HostPath(Board.DatPath));
        Print("   Now  After  Level");
    }
    for (std::size_t place = 0; place < sources.size(); ++place)
        if (sources[place] != std::int32_t(place))
            PrintMove(sources[place] + 1, static_cast<long long>(place) + 1,
                      now[static_cast<std::size_t>(sources[place])]);
    if (OldLeftByKilledRun())
        PlanFile("Would first take " + HostPath(Board.KeepPath) + ", left by a run that was stopped, on to " +
                     HostPath(Board.OldPath),
                 Board.KeepPath, "rename", ", \"to\": " + JsonString(HostPath(Board.OldPath)));
    PlanFile(
        "Would replace " + HostPath(Board.DatPath) + " (the new file written first as " + HostPath(Board.NewPath) + ")",
        Board.DatPath, "replace", ", \"written_first_as\": " + JsonString(HostPath(Board.NewPath)));
    PlanFile(std::string(Board.OldWasThere ? "Would replace " : "Would create ") + HostPath(Board.OldPath) +
                 " with the levels as they are now" + OldNote(),
             Board.OldPath, Board.OldWasThere ? "replace" : "create");
    EndPlan();
}

// Levels by name: where each of after's stands now (the first unused of
// its name; 0 none), for the places that differ.
void PrintNameMoves(const std::vector<std::string>& now, const std::vector<std::string>& after) {
    std::vector<bool> used(now.size(), false);
    if (!PlanAsJson) Print("   Now  After  Level");
    for (std::size_t place = 0; place < after.size(); ++place) {
        long long from = 0;
        for (std::size_t n = 0; n < now.size() && from == 0; ++n)
            if (!used[n] && now[n] == after[place]) {
                used[n] = true;
                from = static_cast<long long>(n) + 1;
            }
        if (from != static_cast<long long>(place) + 1) PrintMove(from, static_cast<long long>(place) + 1, after[place]);
    }
}

} // namespace

void PlanInJson(bool json, const char* job) {
    PlanAsJson = json;
    Plan = JsonPlan{};
    Plan.Job = job;
}

std::vector<std::string> NamesOf(const std::string& levelFile) {
    std::vector<std::string> names;
    for (const std::string& record : RecordsOf(levelFile))
        names.push_back(PaddedName(ReadCountedText(record, 1, LevelNameLength)));
    return names;
}

namespace {

// The whole records of a level file open on a channel, at most 1000.
std::vector<std::string> RecordsFrom(std::uint16_t channel) {
    std::vector<std::string> records;
    std::uint16_t eCode = 0;
    platform::Failure why;
    std::int32_t size = 0;
    ChannelLength(channel, size, eCode, why);
    CheckResult(eCode, why);
    const std::int32_t recordSize = Wildcat.RecordSize;
    std::string buffer(static_cast<std::size_t>(recordSize), '\0');
    for (std::int32_t at = 0; at + recordSize <= size && records.size() < MaxLevels; at += recordSize) {
        std::uint16_t count = static_cast<std::uint16_t>(recordSize);
        TransferBlock(channel, ReadBlock, at, reinterpret_cast<unsigned char*>(buffer.data()), count, eCode, why);
        CheckResult(eCode, why);
        if (count < recordSize) break;
        records.push_back(buffer);
    }
    return records;
}

} // namespace

std::vector<std::string> RecordsOf(const std::string& levelFile) {
    std::uint16_t channel = 0, eCode = 0;
    platform::Failure why;
    OpenChannel(OpenForReading, levelFile + '\0', static_cast<std::uint16_t>(SharingMode() + OpenForReading), 0,
                channel, eCode, why);
    CheckResult(eCode, why);
    std::vector<std::string> records = RecordsFrom(channel);
    CloseChannel(channel, eCode, why);
    CheckResult(eCode, why);
    return records;
}

bool OldIsACopyOfTheLevels() {
    platform::FileFacts old;
    if (Board.OldChannel == 0 || platform::InspectFile(Board.OldPath, old)) return false;
    if (!old.Exists || old.SymbolicLink || !old.Regular || old.Bytes != Board.LevelFacts.Bytes) return false;
    // A second name of SECLEVEL.DAT itself is its copy; it is not opened
    // again (a second descriptor of the locked file would lose the lock
    // where the host holds record locks by the process).
    if (old.Device == Board.LevelFacts.Device && old.Inode == Board.LevelFacts.Inode) return true;
    if (old.Bytes % Wildcat.RecordSize != 0 || old.Bytes / Wildcat.RecordSize > MaxLevels) return false;
    return RecordsOf(Board.OldPath) == RecordsFrom(Board.OldChannel);
}

std::string ListFaultLine(const ListFault& fault) {
    return Run.ListName + (fault.Line > 0 ? ":" + std::to_string(fault.Line) : "") + ": " +
           platform::ShownText(platform::VisibleOnScreen(fault.Text));
}

void RefuseList() {
    // Every fault on a line of its own; the last one the refusal.
    for (std::size_t n = 0; n + 1 < Run.ListFaults.size(); ++n)
        platform::PrintError("lvlorder: " + platform::VisibleText(ListFaultLine(Run.ListFaults[n])) + "\n");
    const std::string last = Run.ListFaults.empty() ? Run.FormatFault : ListFaultLine(Run.ListFaults.back());
    Refuse(last + " -- nothing done.");
}

void SortWithoutScreen(bool replaceOld, bool dryRun) {
    FindBoard(BoardUseFor(dryRun));
    LoadFromLevelFile();
    // The names in their order before the sort, for the plan of a dry run.
    const std::vector<std::string> now = dryRun ? LevelNames() : std::vector<std::string>();
    SortLevelKeys();
    std::vector<std::int32_t> sources;
    for (std::uint16_t entry = 1; entry <= Run.KeyCount; ++entry)
        sources.push_back(KeyRecordNumber(GetLevelKey(entry)));
    if (NothingToDo(sources)) return;
    RefuseOldUnless(replaceOld);
    if (dryRun) return PrintPlan(now, sources, "sort");
    // The job begun after the load, where the screen run begins it before
    // (run/main_sequence.cpp): only now is it known that there is one.
    BeginJob();
    RewriteInOrder(sources);
    CloseRecordChannels(true);
    Print("Sorted " + Names(Run.KeyCount) + " by name in " + HostPath(Board.DatPath) + "; the original is in " +
          HostPath(Board.OldPath) + OldNote());
}

void ApplyWithoutScreen(const std::string& listFile, bool replaceOld, bool dryRun) {
    FindBoard(BoardUseFor(dryRun));
    LoadFromLevelFile();
    // The list is read and checked before anything else is looked at: its
    // own faults come first, every one of them.
    std::vector<std::int32_t> sources;
    if (!ReadAndMatchList(listFile, ListSource::Anywhere, sources)) RefuseList();
    ApplyOrder(sources, replaceOld, dryRun, listFile == "-" ? "standard input" : listFile);
}

void ApplyOrder(const std::vector<std::int32_t>& sources, bool replaceOld, bool dryRun, const std::string& from) {
    if (NothingToDo(sources)) return;
    RefuseOldUnless(replaceOld);
    if (dryRun) return PrintPlan(LevelNames(), sources, "put in the order of " + from);
    BeginJob();
    RewriteInOrder(sources);
    CloseRecordChannels(true);
    Print("Put " + Names(Run.KeyCount) + " in the order of " + from + " in " + HostPath(Board.DatPath) + " (" +
          Count(Moved(sources), "level moved", "levels moved") + "); the original is in " + HostPath(Board.OldPath) +
          OldNote());
}

void UndoLastRun(bool dryRun) {
    const platform::FileFacts dat = FindLevelFile(BoardUseFor(dryRun));
    // A dry run finds SECLEVEL.OLD where the job would have it.
    const std::string oldSource = dryRun && OldLeftByKilledRun() ? Board.KeepPath : Board.OldPath;
    // SECLEVEL.OLD held open from the check to the trade (SECLEVEL.DAT's own
    // channel where the two are one file).
    platform::FileFacts old;
    int handle = 0;
    if (const platform::Failure failure = platform::InspectFile(oldSource, old)) Refuse(failure.Text());
    const bool oneFile = SameFile(old, dat);
    if (old.Exists && !oneFile)
        if (const platform::Failure failure =
                platform::OpenLevelFile(oldSource, platform::LevelFileUse::Reading, handle, old))
            Refuse(failure.Text());
    if (oneFile) handle = Board.OldChannel;
    const std::string oldPath = HostPath(Board.OldPath);
    if (!old.Exists) Refuse("There is no " + oldPath + " to go back to -- nothing done.");
    if (old.SymbolicLink || !old.Regular) Refuse(oldPath + " is " + old.Kind + ", not a regular file -- nothing done.");
    if (old.Bytes % Wildcat.RecordSize != 0 || old.Bytes / Wildcat.RecordSize > MaxLevels)
        Refuse(oldPath + " is " + std::to_string(old.Bytes) + " bytes, not a whole number (at most 1000) of " +
               std::to_string(Wildcat.RecordSize) + "-byte records -- nothing done.");
    // Two files of the same bytes: trading them would change nothing.
    if (oldSource == Board.OldPath && OldIsACopyOfTheLevels()) {
        Plan.Levels = old.Bytes / Wildcat.RecordSize;
        if (PlanAsJson) return EndPlan();
        return Print(HostPath(Board.DatPath) + " and " + oldPath +
                     " hold the same bytes: nothing to do, nothing changed");
    }
    if (dryRun) {
        if (oldSource != Board.OldPath)
            Print("Would first take " + HostPath(Board.KeepPath) + ", left by a run that was stopped, on to " +
                  oldPath);
        std::vector<std::string> now = NamesOf(Board.DatPath), after = NamesOf(oldSource);
        Plan.Levels = static_cast<long long>(now.size());
        if (!PlanAsJson)
            Print("Would trade " + HostPath(Board.DatPath) + " and " + oldPath + ": SECLEVEL.DAT would hold the " +
                  Names(static_cast<std::uint16_t>(after.size())) + " it had before the last run");
        PrintNameMoves(now, after);
        const std::string trade =
            "Would replace " + HostPath(Board.DatPath) + " and " + oldPath + " (each holds the other's levels)";
        PlanFile(trade, Board.DatPath, "trade", ", \"with\": " + JsonString(oldPath));
        if (PlanAsJson)
            AddMember(Plan.Files, "{\"path\": " + JsonString(oldPath) + ", \"action\": \"trade\", \"with\": " +
                                      JsonString(HostPath(Board.DatPath)) + "}");
        return EndPlan();
    }
    CheckForStop();
    CheckUnchanged();
    // Let go before the trade: a host that renames nothing over an open file
    // in one step (Windows) cannot rename a held SECLEVEL.OLD over the held
    // SECLEVEL.DAT; what comes in at SECLEVEL.DAT is checked by its facts.
    if (!oneFile) platform::CloseFile(handle);
    TradeWithOld(old);
    Print("Traded " + HostPath(Board.DatPath) + " and " + oldPath + ": SECLEVEL.DAT has the " +
          Names(static_cast<std::uint16_t>(old.Bytes / Wildcat.RecordSize)) + " it had before the last run");
}

namespace {

// The program's own sentence in the modes' line begins in lower case, as the
// rest of the line and GNU tools' messages do ("lvlorder: unable to locate:
// ..."); a name (SECLEVEL.DAT, a path) keeps its case, and so does the host's
// own text ("Cannot allocate memory"). The screen shows the sentence as it is.
std::string LineCase(std::string text) {
    if (text.size() >= 2 && text[0] >= 'A' && text[0] <= 'Z' && text[1] >= 'a' && text[1] <= 'z')
        text[0] = static_cast<char>(text[0] - 'A' + 'a');
    return text;
}

} // namespace

void ReportFailureWithoutScreen() {
    std::string text = LineCase(Errors.ErrorText);
    if (text.empty()) text = Errors.ErrorDetail;
    if (text.empty()) text = "error " + std::to_string(Errors.ErrorNumber);
    // Where the board was named, the failure to find its MAKEWILD.DAT says why.
    if (!Wildcat.BoardDirectory.empty() && Errors.Kind == FailureKind::NoConfiguration)
        text = WhyNoConfiguration(Wildcat.BoardDirectory);
    platform::PrintError("lvlorder: " + platform::VisibleText(text) + "\n");
    Run.ExitStatus = 1;
}
