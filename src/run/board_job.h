#pragma once
// The board's job, and the only steps that move its stage (Run.Stage). A job
// is begun (BeginJob: the original kept under a name of its own, the new file
// created) and has two endings only: committed (CommitJob: the new file
// synced, put in SECLEVEL.DAT's place, the directory synced, the original
// moved on to SECLEVEL.OLD) or rolled back (RollBackJob, DiscardJob). A run
// that keeps SECLEVEL.DAT as it is (KeepLevelFileAsItIs) and --undo's trade
// (TradeWithOld) end it too.

#include <cstdint>

#include "platform/dos_platform.h"
#include "platform/failure.h"

// What a stopped run left (Run.Kept, found by CheckLevelFile) settled
// before anything else: a second name or a rolled-back original under
// KeepPath goes, a finished job's original takes SECLEVEL.OLD's name; where
// a job note stands, the SECLEVEL.$$$ of its job goes, then the note; the
// directory is synced. Unproven is never settled.
void SettleStoppedJob();

// KeepOriginal, then CreateNewFile: the stage is OriginalKept.
void BeginJob();

// The job note (NotePath) naming the original, on disk; then SECLEVEL.OLD's
// successor: the original under KeepPath, whole from the
// moment it exists (a second name of SECLEVEL.DAT, or a synced copy of the
// open file). The previous SECLEVEL.OLD stays as it is until the new
// SECLEVEL.DAT stands. SECLEVEL.DAT changed since the load ends the run
// (WarnChanged).
void KeepOriginal();

// DatChannel on a new file under NewPath (nothing may stand there), with
// SECLEVEL.DAT's owner, group, mode and attributes.
void CreateNewFile();

// The result word of a write to the new file, and why it is not 0: a full
// disk (a copy or a write the disk took only in part) is run-time error 61 in
// the host's words, any other failure a direct entry.
void CheckNewFileWrite(std::uint16_t eCode, const platform::Failure& why);

// The new file on DatChannel, whole, reaches the disk (the copies still held
// back written first) and is closed; once SECLEVEL.DAT is found as the run
// loaded it, the new file takes its name in one rename, the directory is
// synced (the stage: Standing), and the original takes SECLEVEL.OLD's name
// (Finished). SECLEVEL.DAT's own channel stays open, and locked.
void CommitJob();

// The end of a run that keeps SECLEVEL.DAT as it is: DatChannel is closed,
// and, once SECLEVEL.DAT is found as the run loaded it, the new file and the
// original's second name go (the previous SECLEVEL.OLD is kept as it was).
void KeepLevelFileAsItIs();

// --undo: SECLEVEL.DAT and SECLEVEL.OLD trade names in one step (NewPath the
// name passed through), and the directory is synced: Finished. What came in
// at SECLEVEL.DAT must be the SECLEVEL.OLD held open on oldHandle, of the
// size and modification time it had when checked (old); anything else is
// traded back and the run ends, nothing done (exit status 1).
void TradeWithOld(int oldHandle, const platform::FileFacts& old);

// Before the new file has taken SECLEVEL.DAT's name: what the job made (the
// new file, the original's second name) goes and the directory is synced;
// the stage is Untouched. Any other stage is left as it is.
void DiscardJob();

// What the end of a run did to a job that was not finished.
enum class RollBack {
    NoJob,      // no job under way, or one that stood and is now finished
    Discarded,  // SECLEVEL.DAT had not been replaced: what the job made went
    PutBack,    // the original took SECLEVEL.DAT's name back
    NotPutBack, // it could not: the original levels are under KeepPath
};

// The job's ending when the run ends before it is finished: before the new
// file has taken SECLEVEL.DAT's name, DiscardJob; after it, while the
// directory is not known to be on disk, the original takes the name back in
// one step; once the new file stands, the job is finished (a failure in that
// step is left as it is). Never raises.
RollBack RollBackJob();
