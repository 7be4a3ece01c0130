#pragma once
// The board's record and its job: the only steps that change the record (its
// paths, channels, facts, lock and stage) are here. A job is begun (BeginJob: the original kept under a name of its own, the new file
// created) and has two endings only: committed (CommitJob: the new file
// synced, put in SECLEVEL.DAT's place, the directory synced, the original
// moved on to SECLEVEL.OLD) or rolled back (RollBackJob, DiscardJob). A run
// that keeps SECLEVEL.DAT as it is (KeepLevelFileAsItIs) and --undo's trade
// (TradeWithOld) end it too.

#include <cstdint>
#include <string>

#include "platform/dosview/dos_platform.h"
#include "platform/failure.h"
#include "run/board_steps.h"

// Where the board's files stand in the run. The board's SECLEVEL.DAT is whole
// at every instant: the original up to the one rename that puts the new file
// in its place, the finished new file from then on.
// The previous SECLEVEL.OLD stays as it was until the job stands.
enum class BoardStage {
    Untouched,    // nothing of the board's level files has been changed
    Noted,        // the job note (NotePath) names the original and is on disk; nothing else has changed
    OriginalKept, // KeepPath holds the original (a second name of it, or a whole copy);
                  // the new file is being built under NewPath; SECLEVEL.DAT is the original
    Replaced,     // the new file has taken SECLEVEL.DAT's name; the directory is not yet synced
    Standing,     // the new SECLEVEL.DAT is on disk: the job stands; the original under
                  // KeepPath is still to take SECLEVEL.OLD's name
    Finished,     // the new SECLEVEL.DAT and SECLEVEL.OLD are on disk
};

struct BoardState {
    std::string DatPath;            // DataDir + SECLEVEL.DAT: the board's level file
    std::string OldPath;            // DataDir + SECLEVEL.OLD: the levels as they were before the run
    std::string NewPath;            // DataDir + SECLEVEL.$$$: the new SECLEVEL.DAT while it is built
    std::string KeepPath;           // DataDir + SECLEVEL.OL$: the original, until the new file stands
    std::string NotePath;           // DataDir + SECLEVEL.JOB: the job note, from before the first change to the end
    std::string OutPath;            // DataDir + SECLEVEL.DA$: what SECLEVEL.DAT held, where a replace keeps it
                                    // (names not traded in one step), until it is checked
    std::uint16_t OldChannel = 0;   // SECLEVEL.DAT, every record is read from here; 0 when closed
    std::uint16_t DatChannel = 0;   // the new file under NewPath, every record is written here; 0 when closed
    int NoteHandle = 0;             // the job note while it is written, else 0
    long long NoteBytes = 0;        // what the note holds so far
    platform::FileFacts LevelFacts; // SECLEVEL.DAT as the run opened and loaded it
    std::string OriginalDigest;     // the SHA-256 the job note gives the original, as loaded
    bool OldWasThere = false;       // a SECLEVEL.OLD stood before the run (replaced only by a job that stands)
    bool NewFileFilled = false;     // a rewrite has put every loaded record into the new file
    bool Locked = false;            // the board directory's lock is the run's, to the exit
    BoardStage Stage = BoardStage::Untouched;
    KeptOriginal Kept = KeptOriginal::None; // what stood at KeepPath when the run looked
    TakenOut Out = TakenOut::None;          // what stood at OutPath when the run looked
};

// The board as the run has it: read anywhere, changed only by the steps of
// this file.
extern const BoardState& Board;

// DatPath, OldPath, NewPath, KeepPath, NotePath and OutPath behind DataDir.
void SetBoardPaths();

// One lvlorder at a time on a board: the lock of the board's directory, held
// to the exit; a second run changes nothing (the warning). The directory is
// opened once, here: every later call on a board file goes through it.
void LockBoard();

// The board's directory held open (for the runs that only read).
void HoldBoard();

// The board lock looked at, not taken (a dry run): another run's is the same
// warning as LockBoard's.
void ProbeBoardLock();

// SECLEVEL.DAT, opened by the level file's check, taken as the run's
// OldChannel, with what it is.
void TakeLevelFile(int handle, const platform::FileFacts& facts);

// What the look at KeepPath found (ExamineKeptOriginal), for the steps
// that follow: SettleStoppedJob, a dry run's plan, --show.
void NoteKeptOriginal(KeptOriginal found);

// What the look at OutPath found (ExamineTakenOut), for SettleStoppedJob
// and --show.
void NoteTakenOut(TakenOut found);

// Where SECLEVEL.DAT is missing and OutPath holds a file (a run stopped
// inside the replace that keeps what it replaces), that file takes
// SECLEVEL.DAT's name back, never over a file that stands there, and the
// directory is synced.
void PutBackTakenOut();

// Whether a SECLEVEL.OLD stood (or a killed run's original was still to
// become one) before the job: the job replaces it only once it stands.
void NoteOldBeforeTheJob(bool there);

// A rewrite has put every loaded record into the new file.
void NoteNewFileFilled();

// SECLEVEL.DAT's channel closed, at the exit (its lock goes with it).
void CloseLevelFile();

// The record as at the start of a process, its channels closed.
void ForgetBoard();

// What a stopped run left (Board.Kept and Board.Out, found by CheckLevelFile)
// settled before anything else: the note's original under OutPath goes, then
// a second name or a rolled-back original under KeepPath goes, a finished job's original takes SECLEVEL.OLD's name; where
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
// at SECLEVEL.DAT must be the SECLEVEL.OLD that was checked, of the size and
// modification time it had then (old); anything else is traded back and the
// run ends, nothing done (exit status 1).
void TradeWithOld(const platform::FileFacts& old);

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
