#include "run/modes.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <vector>

#include "console/screen.h"
#include "dosservices/record_channels.h"
#include "errors/error_trap.h"
#include "platform/console_platform.h"
#include "platform/dos_platform.h"
#include "platform/visible_text.h"
#include "run/board_job.h"
#include "run/board_steps.h"
#include "run/level_load.h"
#include "run/reorder.h"
#include "run/startup.h"
#include "wildcat/makewild_reader.h"

namespace {

constexpr int MaxLevels = 1000;

std::string HostPath(const std::string& dosPath) {
    std::string host;
    return platform::ResolveDosPath(dosPath, host) == 0 ? host : dosPath;
}

// Every line goes out with what came from outside made visible, never raw.
void Print(const std::string& line) { platform::PrintText(platform::VisibleText(line) + "\n", false); }

std::string Count(long long n, const char* one, const char* many) {
    return std::to_string(n) + " " + (n == 1 ? one : many);
}

// The board found and its SECLEVEL.DAT checked, before anything is changed:
// the configuration, the lock (for the modes that write), the level file a
// regular file of one name. Returns what was found of SECLEVEL.DAT.
platform::FileFacts FindLevelFile(bool writes) {
    ReadWildcatConfig();
    if (Wildcat.ConfigVersion != 4) RefuseBoardFile("Unsupported Wildcat! version - works with Wildcat! 4.x ONLY!");
    SetBoardPaths();
    if (writes)
        LockBoard();
    else
        HoldBoard();
    if (!FileIsPresent(Run.DatPath))
        RefuseBoardFile("Unable to locate: " + HostPath(Run.DatPath) + " -- nothing done.");
    return CheckLevelFile(writes);
}

// FindLevelFile, and SECLEVEL.DAT a whole number of records, at most 1000.
void FindBoard(bool writes) {
    const platform::FileFacts dat = FindLevelFile(writes);
    if (dat.Bytes % Wildcat.RecordSize != 0)
        RefuseBoardFile("SECLEVEL.DAT is " + std::to_string(dat.Bytes) + " bytes, not a whole number of " +
                        std::to_string(Wildcat.RecordSize) + "-byte records (MAKEWILD.DAT has " +
                        std::to_string(Wildcat.MaxConference) + " conferences and " +
                        std::to_string(Wildcat.MaxFileArea) + " file areas) -- nothing done.");
    if (dat.Bytes / Wildcat.RecordSize > MaxLevels)
        RefuseBoardFile("SECLEVEL.DAT holds " + std::to_string(dat.Bytes / Wildcat.RecordSize) +
                        " levels; a board has at most 1000 -- nothing done.");
}

void RefuseOldUnless(bool replaceOld) {
    Run.OldWasThere = FileIsPresent(Run.OldPath);
    if (!replaceOld && Run.OldWasThere)
        RefuseBoardFile(HostPath(Run.OldPath) + " already exists; pass --replace-old to replace it -- nothing done.");
}

// The table filled from SECLEVEL.DAT itself, open since the check, read
// only: nothing is written before the load and any list check are through.
void LoadFromLevelFile() { LoadLevels(FreshList::NotWritten); }

// The original kept under its own name (an existing SECLEVEL.OLD replaced
// only once the new file stands) and the new file begun; the records go on
// being read from the channel on SECLEVEL.DAT.
void BeginRewrite() {
    KeepOriginal();
    CreateNewFile();
}

std::string Names(std::uint16_t count) { return Count(count, "level", "levels"); }

// Why a board named on the command line gave no MAKEWILD.DAT, in the GNU
// form: the directory is not there, is no directory, or holds none.
std::string WhyNoConfiguration(const std::string& board) {
    std::string dos;
    platform::FileFacts facts;
    if (platform::DosFormOfDirectory(board, dos) == 0 && platform::InspectFile(dos, facts) != 0)
        return platform::LastFailureText();
    if (!facts.Exists) return board + ": " + std::strerror(ENOENT);
    if (!facts.SymbolicLink && facts.Kind != "a directory") return board + ": " + std::strerror(ENOTDIR);
    return board + (board.back() == '/' ? "" : "/") + "MAKEWILD.DAT: " + std::strerror(ENOENT);
}

} // namespace

void SortWithoutScreen(bool replaceOld) {
    FindBoard(true);
    RefuseOldUnless(replaceOld);
    LoadFromLevelFile();
    BeginRewrite();
    SortAndRewrite();
    CloseRecordChannels(true);
    Print("Sorted " + Names(Run.KeyCount) + " by name in " + HostPath(Run.DatPath) + "; the original is in " +
          HostPath(Run.OldPath));
}

void ApplyWithoutScreen(const std::string& listFile, bool replaceOld) {
    FindBoard(true);
    RefuseOldUnless(replaceOld);
    LoadFromLevelFile();
    Run.ListPath = listFile;
    std::vector<std::int32_t> sources;
    if (!ReadAndMatchList(sources)) RefuseBoardFile(Run.FormatFault + " -- nothing done.");
    BeginRewrite();
    RewriteInOrder(sources);
    CloseRecordChannels(true);
    Print("Put " + Names(Run.KeyCount) + " in the order of " + listFile + " in " + HostPath(Run.DatPath) +
          "; the original is in " + HostPath(Run.OldPath));
}

void UndoLastRun() {
    FindLevelFile(true);
    platform::FileFacts old;
    if (platform::InspectFile(Run.OldPath, old) != 0) RefuseBoardFile(platform::LastFailureText());
    const std::string oldPath = HostPath(Run.OldPath);
    if (!old.Exists) RefuseBoardFile("There is no " + oldPath + " to go back to -- nothing done.");
    if (old.SymbolicLink || !old.Regular)
        RefuseBoardFile(oldPath + " is " + old.Kind + ", not a regular file -- nothing done.");
    if (old.Bytes % Wildcat.RecordSize != 0 || old.Bytes / Wildcat.RecordSize > MaxLevels)
        RefuseBoardFile(oldPath + " is " + std::to_string(old.Bytes) + " bytes, not a whole number (at most 1000) of " +
                        std::to_string(Wildcat.RecordSize) + "-byte records -- nothing done.");
    CheckForStop();
    CheckUnchanged();
    TradeWithOld();
    Print("Traded " + HostPath(Run.DatPath) + " and " + oldPath + ": SECLEVEL.DAT has the " +
          Names(static_cast<std::uint16_t>(old.Bytes / Wildcat.RecordSize)) + " it had before the last run");
}

void ShowBoard() {
    FindBoard(false);
    LoadFromLevelFile();
    std::vector<std::string> now;
    for (std::uint16_t entry = 1; entry <= Run.KeyCount; ++entry) now.push_back(LevelName(entry));

    bool listThere = FileIsPresent(ListFileName);
    bool listAccepted = false;
    std::vector<std::int32_t> sources;
    if (listThere) listAccepted = ReadAndMatchList(sources);

    SortLevelKeys();
    std::vector<std::string> sorted;
    for (std::uint16_t entry = 1; entry <= Run.KeyCount; ++entry) sorted.push_back(LevelName(entry));
    Print("Board:        " + platform::ShownText(Wildcat.BoardName));
    Print("Directory:    " + HostPath(Wildcat.DataDir));
    Print("Record size:  " + std::to_string(Wildcat.RecordSize) + " bytes");
    Print("Levels:       " + std::to_string(Run.KeyCount));
    if (!listThere)
        Print("List:         no SECLEVEL.LST in the current directory");
    else if (listAccepted)
        Print("List:         SECLEVEL.LST in the current directory would be accepted");
    else
        Print("List:         SECLEVEL.LST in the current directory would be refused: " + Run.FormatFault);
    Print("");
    std::string heading = "Place  Now         After [A]";
    if (listAccepted) heading += "   After the list";
    Print(heading);
    for (std::size_t n = 0; n < now.size(); ++n) {
        char place[24];
        std::snprintf(place, sizeof place, "%5zu", n + 1);
        std::string row =
            std::string(place) + "  " + platform::ShownText(now[n]) + "  " + platform::ShownText(sorted[n]);
        if (listAccepted) {
            // The list names the records by number; the name is the record's own.
            std::int32_t source = sources[n];
            row += "  " + platform::ShownText(now[static_cast<std::size_t>(source)]);
        }
        Print(row);
    }
    if (listThere && !listAccepted) Run.ExitStatus = 1;
}

void ReportFailureWithoutScreen() {
    std::string text = Errors.ErrorText;
    if (text.empty()) text = Errors.ErrorDetail;
    if (text.empty()) text = platform::LastFailureText();
    if (text.empty()) text = "error " + std::to_string(Errors.ErrorNumber);
    // Where the board was named, the failure to find its MAKEWILD.DAT says why.
    if (!Wildcat.BoardDirectory.empty() && Errors.Kind == FailureKind::NoConfiguration)
        text = WhyNoConfiguration(Wildcat.BoardDirectory);
    platform::PrintText("lvlorder: " + platform::VisibleText(text) + "\n", true);
    Run.ExitStatus = 1;
}
