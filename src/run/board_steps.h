#pragma once
// The steps that take the board's level files through a run. SECLEVEL.DAT is
// whole at every instant: it is not touched until the new file, built under
// its own name, takes its place in one rename (run/board_job.h).

#include <cstdint>
#include <string>

#include "platform/dosview/dos_platform.h"

// The most levels a board has: the level table's capacity. A SECLEVEL.DAT of
// more whole records is refused before any is loaded.
constexpr long long MaxLevels = 1000;

// What a run does with the board: locks it for writing; makes every check
// of a run that writes, its locks looked at and not held, and changes
// nothing (--dry-run); or only holds it for reading (--show).
enum class BoardUse { LockedForWriting, CheckedAsForWriting, HeldForReading };
// A dry run makes the checks of the run and writes nothing.
inline BoardUse BoardUseFor(bool dryRun) { return dryRun ? BoardUse::CheckedAsForWriting : BoardUse::LockedForWriting; }

// The presence test: an entry of that name (with no NUL of its own) exists.
bool FileIsPresent(const std::string& path);

// How the screen stands when a warning is shown.
enum class WarnScreen {
    AsItIs,  // the warning below what the screen shows
    Cleared, // the working area cleared first
};

// The run's own way to end with nothing done, beside the failures of
// platform/run_failure.h (Fail, Refuse, CheckResult): the three-tone
// warning, the text on row 12, a 2-second pause, the exit, status 1.
// Without a screen: a refusal (Refuse), the same text on standard error.
[[noreturn]] void Warn(const std::string& text, WarnScreen screen = WarnScreen::AsItIs);

// Two facts of one file: both exist, on one device, with one inode.
bool SameFile(const platform::FileFacts& a, const platform::FileFacts& b);

// What is at path (Exists false where nothing is); a failure to look is a
// refusal in the host's words (Refuse).
platform::FileFacts InspectBoardFile(const std::string& path);

// DatPath, OldPath, NewPath and KeepPath behind DataDir.
void SetBoardPaths();

// One lvlorder at a time on a board: the lock of the board's directory, held
// to the exit; a second run changes nothing. The directory is opened once,
// here: every later call on a board file goes through it.
void LockBoard();

// The board's directory held open (for the runs that only read).
void HoldBoard();

// HoldBoard, and LockBoard's lock looked at, not held (a dry run): another
// run that holds it refuses the run as LockBoard does.
void ProbeBoardLock();

// SECLEVEL.DAT opened once (a symbolic link at its name refused), as
// OldChannel: every record is read from here, and every fact about it comes
// from the open file. It must be a regular file of one name, of a whole
// number of records, at most 1000. For a run that writes (LockedForWriting):
// locked against other programs, the process able to give the new file its
// owner, nothing in the way of the files the run makes, and what a killed
// run left dealt with; for a dry run (CheckedAsForWriting) the same checks,
// the file opened for reading only, its locks looked at and not held, and
// nothing dealt with. Returns what was found of SECLEVEL.DAT.
platform::FileFacts CheckLevelFile(BoardUse use);

// Whether a run that was killed left the original under SECLEVEL.OL$ beside
// a new SECLEVEL.DAT that stood: the job's first step (CheckLevelFile) takes
// it on to SECLEVEL.OLD, which a dry run, taking no step, counts as done.
bool OldLeftByKilledRun();

// The files the run makes must have room: something that is not a regular
// file at one of their names is refused before anything is changed.
void CheckNothingInTheWay();

// The level file's size and times as the run took them: anything else now
// (another program has saved, appended to or replaced SECLEVEL.DAT) ends the
// run, nothing done (WarnChanged).
void CheckUnchanged();

// The warning "SECLEVEL.DAT was changed by another program during this run
// -- nothing done." (Warn), exit status 1; what the run made is taken away
// first (DiscardJob).
[[noreturn]] void WarnChanged();
