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

// What a run found at KeepPath, left by a run that was stopped, and what it
// does with it (the job note, NotePath, tells which run left it and how that
// run ended).
enum class KeptOriginal {
    None,       // nothing there
    SecondName, // a second name of SECLEVEL.DAT or of SECLEVEL.OLD: dropped, nothing is lost
    RolledBack, // the note's original, SECLEVEL.DAT still that original: dropped
    Finished,   // the note's original, SECLEVEL.DAT the note's new file: it takes SECLEVEL.OLD's name
    Unproven,   // anything else: the run is refused, nothing touched
};

// What stands at KeepPath, against the job note and SECLEVEL.DAT (dat, open
// as OldChannel): only reads. A file the note names as its original is
// proven by its size and digest; SECLEVEL.DAT by its digest, as the note's
// new file or as that original.
KeptOriginal ExamineKeptOriginal(const platform::FileFacts& dat);

// What a run found at OutPath (SECLEVEL.DA$): what SECLEVEL.DAT held at the
// instant a replace that keeps it (where names cannot be traded in one step)
// put a new file in its place, left by a run stopped before it was checked.
enum class TakenOut {
    None,     // nothing there
    Original, // the job note's original, by its size and digest, whose levels SECLEVEL.DAT or a proven
              // SECLEVEL.OL$ still holds: dropped
    Unproven, // anything else (another program's save, say): the run is refused, nothing touched
};

// What stands at OutPath, against the job note, what was found at KeepPath
// (Board.Kept) and SECLEVEL.DAT (dat, open as OldChannel): only reads.
TakenOut ExamineTakenOut(const platform::FileFacts& dat);

// Whether a run that was killed left, under SECLEVEL.OL$, the original of a
// job that stood (the job note proves it: KeptOriginal::Finished): the job's
// first step (CheckLevelFile) takes it on to SECLEVEL.OLD, which a dry run,
// taking no step, counts as done.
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
