#include "run/board_job.h"

#include <new>
#include <string>

#include "console/screen.h"
#include "dosservices/record_channels.h"
#include "errors/error_trap.h"
#include "platform/dosview/dos_platform.h"
#include "platform/run_failure.h"
#include "run/board_steps.h"
#include "run/job_note.h"
#include "run/startup.h"
#include "wildcat/makewild_reader.h"
#include "platform/result_codes.h"

namespace {

// The board's record, the one the run has: changed only here.
BoardState The;

// A line added to the job note and made durable before anything else is done.
void AddToNote(const std::string& text) {
    unsigned count = static_cast<unsigned>(text.size());
    Check(platform::WriteFileAt(The.NoteHandle, The.NoteBytes, reinterpret_cast<const unsigned char*>(text.data()),
                                count));
    if (count != text.size()) Fail(platform::FailureOf(platform::ErrorKind::NoSpace, "writing", The.NotePath));
    The.NoteBytes += count;
    Check(platform::SyncFile(The.NoteHandle));
}

void CloseNote() {
    if (The.NoteHandle == 0) return;
    platform::CloseFile(The.NoteHandle);
    The.NoteHandle = 0;
}

// The note goes once what it names is settled: SECLEVEL.OL$ gone, and that
// on disk. A note that could not be taken away, found later with no
// SECLEVEL.OL$ beside it, says nothing and is dropped then.
void DropNote() {
    CloseNote();
    if (FileIsPresent(The.NotePath)) platform::DeleteFile(The.NotePath);
}

// The note's first line: the original as the run loaded it, before anything
// of the board is changed.
void WriteJobNote() {
    // A file of more records than a board has is refused by the load, and
    // never replaced: its digest is not worth reading gigabytes for.
    const bool tooBig = The.LevelFacts.Bytes > (MaxLevels + 1) * static_cast<long long>(Wildcat.RecordSize);
    const FileMark original{true, The.LevelFacts.Device, The.LevelFacts.Inode, The.LevelFacts.Bytes,
                            tooBig ? std::string(NoDigest) : DigestOfOpenFile(The.OldChannel)};
    The.OriginalDigest = original.Digest;
    int handle = 0;
    CheckResult(platform::CreateNewFile(The.NotePath, handle));
    The.NoteHandle = handle;
    The.NoteBytes = 0;
    The.Stage = BoardStage::Noted;
    AddToNote(OriginalLine(original));
    Check(platform::SyncDirectory(The.NotePath));
}

// The original under KeepPath takes SECLEVEL.OLD's name (the previous one
// goes), once the new SECLEVEL.DAT stands. Two names of one file (a
// SECLEVEL.OLD left as a second name of the original) are no rename: the
// kept name goes.
void FinishBackup() {
    if (SameFile(InspectBoardFile(The.KeepPath), InspectBoardFile(The.OldPath)))
        Check(platform::DeleteFile(The.KeepPath));
    else
        Check(platform::ReplaceFile(The.KeepPath, The.OldPath));
    Check(platform::SyncDirectory(The.DatPath));
    The.Stage = BoardStage::Finished;
    DropNote();
}

void CloseNewFile() {
    std::uint16_t eCode = 0;
    platform::Failure why;
    CloseChannel(The.DatChannel, eCode, why);
}

// What a trade took out of SECLEVEL.DAT's name (now at NewPath) is the file
// the run loaded, of the size and modification time it had then.
bool TakenOutAsLoaded() {
    platform::FileFacts out, held;
    if (platform::InspectFile(The.NewPath, out) || platform::HandleFacts(The.OldChannel, held)) return false;
    return SameFile(out, The.LevelFacts) && held.Bytes == The.LevelFacts.Bytes &&
           held.Modified == The.LevelFacts.Modified;
}

// What the replace took out of SECLEVEL.DAT's name (now at OutPath) holds
// the bytes the run loaded: the original's size, and the SHA-256 the job
// note gives it. It is told by its bytes, not by its identity: a file system
// that numbers its files by where their entries lie (FAT) gives a renamed
// file another number, and may give the old one to another file.
bool TakenOutIsTheOriginal() {
    int handle = 0;
    platform::FileFacts out;
    Check(platform::OpenLevelFile(The.OutPath, platform::LevelFileUse::Reading, handle, out));
    if (handle == 0) return false;
    const bool same = out.Bytes == The.LevelFacts.Bytes && The.OriginalDigest != NoDigest &&
                      DigestOfOpenFile(handle) == The.OriginalDigest;
    platform::CloseFile(handle);
    return same;
}

// A replace that failed after it had taken SECLEVEL.DAT's file out under
// OutPath (the new file still under its own name): where another program
// has given SECLEVEL.DAT's name to a file of its own in that moment (its
// save), that stands and the run ends as for any change by another
// program, what was taken out dropped only where it is the original; where
// the name is free, what was taken out gets it back. Then the failure is
// the run's.
void StoppedHalfway(const platform::Failure& failure) {
    if (!FileIsPresent(The.OutPath)) Check(failure);
    if (!FileIsPresent(The.DatPath)) {
        Check(platform::RenameFile(The.OutPath, The.DatPath));
        Check(failure);
    }
    if (TakenOutIsTheOriginal()) Check(platform::DeleteFile(The.OutPath));
    Check(platform::SyncDirectory(The.DatPath));
    WarnChanged();
}

// Where two names cannot be traded in one step: the new file replaces
// SECLEVEL.DAT by a call that keeps what SECLEVEL.DAT held at that instant
// under OutPath (Windows' ReplaceFileW), and that is checked. Not the
// original (another program saved or wrote in the moment since the change
// check), it takes SECLEVEL.DAT's name back, the new file going, and
// nothing is replaced. Where the host has no such call, the change check
// just before is the last look, and a rename puts the new file in place.
void ReplaceKeepingWhatCameOut() {
    const platform::Failure kept = platform::ReplaceKeepingFile(The.NewPath, The.DatPath, The.OutPath);
    if (kept.Kind == platform::ErrorKind::NotSupported) {
        Check(platform::ReplaceFile(The.NewPath, The.DatPath));
        The.Stage = BoardStage::Replaced;
        return;
    }
    if (kept) StoppedHalfway(kept);
    The.Stage = BoardStage::Replaced;
    if (!TakenOutIsTheOriginal()) {
        Check(platform::ReplaceFile(The.OutPath, The.DatPath));
        The.Stage = BoardStage::OriginalKept;
        Check(platform::SyncDirectory(The.DatPath));
        WarnChanged();
    }
    // The original is kept under KeepPath; this name of it goes.
    Check(platform::DeleteFile(The.OutPath));
}

// The new file takes SECLEVEL.DAT's name in one step. Where the file system
// trades two names in one step, what SECLEVEL.DAT held comes out under
// NewPath and is checked: not the file the run loaded, as it loaded it
// (another program saved or wrote in the moment since the change check),
// the trade is undone and nothing is replaced. Elsewhere a replace that
// keeps what it replaces does the same (ReplaceKeepingWhatCameOut).
void PutNewFileInPlace() {
    const platform::Failure traded = platform::TradeFiles(The.NewPath, The.DatPath);
    if (traded.Kind == platform::ErrorKind::NotSupported) return ReplaceKeepingWhatCameOut();
    Check(traded);
    The.Stage = BoardStage::Replaced;
    if (!TakenOutAsLoaded()) {
        Check(platform::TradeFiles(The.NewPath, The.DatPath));
        The.Stage = BoardStage::OriginalKept;
        Check(platform::SyncDirectory(The.DatPath));
        WarnChanged();
    }
    // The original is kept under KeepPath; this name of it goes.
    Check(platform::DeleteFile(The.NewPath));
}

} // namespace

const BoardState& Board = The;

void SetBoardPaths() {
    The.DatPath = Wildcat.DataDir + "SECLEVEL.DAT";
    The.OldPath = Wildcat.DataDir + "SECLEVEL.OLD";
    The.NewPath = Wildcat.DataDir + "SECLEVEL.$$$";
    The.KeepPath = Wildcat.DataDir + "SECLEVEL.OL$";
    The.NotePath = Wildcat.DataDir + "SECLEVEL.JOB";
    The.OutPath = Wildcat.DataDir + "SECLEVEL.DA$";
}

void LockBoard() {
    const platform::Failure locked = platform::LockDirectory(Wildcat.MakewildPath);
    if (locked.Kind == platform::ErrorKind::HeldByAnother)
        Warn("Another lvlorder is working on this board -- nothing done.");
    Check(locked);
    The.Locked = true;
}

void HoldBoard() { Check(platform::HoldDirectory(Wildcat.MakewildPath)); }

void ProbeBoardLock() {
    const platform::Failure probed = platform::ProbeDirectoryLock(Wildcat.MakewildPath);
    if (probed.Kind == platform::ErrorKind::HeldByAnother)
        Warn("Another lvlorder is working on this board -- nothing done.");
    Check(probed);
}

void TakeLevelFile(int handle, const platform::FileFacts& facts) {
    The.OldChannel = static_cast<std::uint16_t>(handle);
    The.LevelFacts = facts;
}

void NoteKeptOriginal(KeptOriginal found) { The.Kept = found; }

void NoteTakenOut(TakenOut found) { The.Out = found; }

void PutBackTakenOut() {
    Check(platform::RenameFile(The.OutPath, The.DatPath));
    Check(platform::SyncDirectory(The.DatPath));
}

void NoteOldBeforeTheJob(bool there) { The.OldWasThere = there; }

void NoteNewFileFilled() { The.NewFileFilled = true; }

void CloseLevelFile() {
    std::uint16_t eCode = 0;
    platform::Failure why;
    CloseChannel(The.OldChannel, eCode, why);
}

void ForgetBoard() {
    std::uint16_t eCode = 0;
    platform::Failure why;
    CloseChannel(The.OldChannel, eCode, why);
    CloseChannel(The.DatChannel, eCode, why);
    if (The.NoteHandle != 0) platform::CloseFile(The.NoteHandle);
    The = BoardState{};
}

void SettleStoppedJob() {
    const KeptOriginal kept = The.Kept;
    if (kept == KeptOriginal::Unproven || The.Out == TakenOut::Unproven) return;
    const bool noted = FileIsPresent(The.NotePath);
    // The original's third name first: its levels stay under KeepPath or as
    // SECLEVEL.DAT until it is gone.
    if (The.Out == TakenOut::Original) {
        Check(platform::DeleteFile(The.OutPath));
        Check(platform::SyncDirectory(The.DatPath));
        The.Out = TakenOut::None;
    }
    if (kept == KeptOriginal::Finished)
        Check(platform::ReplaceFile(The.KeepPath, The.OldPath));
    else if (kept != KeptOriginal::None)
        Check(platform::DeleteFile(The.KeepPath));
    // The new file (or the copy) the noted run was making goes with its job.
    const bool leftover = noted && FileIsPresent(The.NewPath);
    if (leftover) Check(platform::DeleteFile(The.NewPath));
    if (kept != KeptOriginal::None || leftover) Check(platform::SyncDirectory(The.DatPath));
    The.Kept = KeptOriginal::None;
    if (noted) {
        Check(platform::DeleteFile(The.NotePath));
        Check(platform::SyncDirectory(The.DatPath));
    }
}

void BeginJob() {
    KeepOriginal();
    CreateNewFile();
}

// The job note first, on disk. The kept original is a second name of
// SECLEVEL.DAT (or a synced copy of the open file), and the new file is
// begun under its own name: SECLEVEL.DAT itself is not touched until the new
// file is finished, SECLEVEL.OLD not until then either.
void KeepOriginal() {
    if (FileIsPresent(The.NewPath)) Check(platform::DeleteFile(The.NewPath)); // left by a run that was killed
    WriteJobNote();
    const platform::Failure kept = platform::LinkOrCopyFile(The.OldChannel, The.DatPath, The.KeepPath, The.NewPath);
    if (kept.Kind == platform::ErrorKind::ChangedByAnother) WarnChanged();
    Check(kept);
    The.Stage = BoardStage::OriginalKept;
    // A second name changes the file's change time: the facts the change
    // check goes by are the open file's now, which must still be as loaded.
    platform::FileFacts now;
    CheckResult(platform::HandleFacts(The.OldChannel, now));
    if (now.Bytes != The.LevelFacts.Bytes || now.Modified != The.LevelFacts.Modified) WarnChanged();
    The.LevelFacts = now;
}

void CreateNewFile() {
    int handle = 0;
    CheckResult(platform::CreateNewFile(The.NewPath, handle));
    The.DatChannel = static_cast<std::uint16_t>(handle);
    // The new file gets the owner, group, access rights and attributes the
    // board gave the old one, before anything is written into it.
    CheckResult(platform::CopyOwnership(The.OldChannel, The.DatChannel));
}

void CheckNewFileWrite(std::uint16_t eCode, const platform::Failure& why) {
    if (eCode == ServiceWord::DiskFull) Fail(why);
    CheckResult(eCode, why);
}

void CommitJob() {
    std::uint16_t eCode = 0;
    platform::Failure why;
    SyncChannel(The.DatChannel, eCode, why);
    CheckNewFileWrite(eCode, why);
    platform::FileFacts made;
    CheckResult(platform::HandleFacts(The.DatChannel, made));
    const std::string digest = DigestOfOpenFile(The.DatChannel);
    CloseChannel(The.DatChannel, eCode, why);
    CheckResult(eCode, why);

    CheckUnchanged();
    if (!SameFile(InspectBoardFile(The.NewPath), made)) WarnChanged();
    // The note names the new file, on disk, before it takes the name.
    AddToNote(NewLine(FileMark{true, made.Device, made.Inode, made.Bytes, digest}));
    // One step: the board's SECLEVEL.DAT is the original up to here, the new
    // file from here on.
    PutNewFileInPlace();
    Check(platform::SyncDirectory(The.DatPath));
    The.Stage = BoardStage::Standing;
    FinishBackup();
}

void KeepLevelFileAsItIs() {
    std::uint16_t eCode = 0;
    platform::Failure why;
    CloseChannel(The.DatChannel, eCode, why);
    CheckResult(eCode, why);
    CheckUnchanged();
    if (FileIsPresent(The.NewPath)) Check(platform::DeleteFile(The.NewPath));
    Check(platform::DeleteFile(The.KeepPath));
    The.Stage = BoardStage::Finished;
    Check(platform::SyncDirectory(The.DatPath));
    DropNote();
}

void TradeWithOld(const platform::FileFacts& old) {
    Check(platform::ExchangeFiles(The.DatPath, The.OldPath, The.NewPath));
    platform::FileFacts in;
    const bool asChecked = !platform::InspectFile(The.DatPath, in) && SameFile(in, old) && in.Bytes == old.Bytes &&
                           in.Modified == old.Modified;
    if (!asChecked) {
        // Another program replaced or wrote SECLEVEL.OLD in the moment since
        // it was checked: the names are traded back.
        Check(platform::ExchangeFiles(The.DatPath, The.OldPath, The.NewPath));
        Check(platform::SyncDirectory(The.DatPath));
        Warn("SECLEVEL.OLD was changed by another program during this run -- nothing done.");
    }
    Check(platform::SyncDirectory(The.DatPath));
    The.Stage = BoardStage::Finished;
}

void DiscardJob() {
    if (The.Stage != BoardStage::OriginalKept && The.Stage != BoardStage::Noted) return;
    CloseNewFile();
    if (The.Stage == BoardStage::OriginalKept) {
        if (FileIsPresent(The.NewPath)) platform::DeleteFile(The.NewPath);
        if (FileIsPresent(The.KeepPath)) platform::DeleteFile(The.KeepPath);
        platform::SyncDirectory(The.DatPath);
    }
    DropNote();
    platform::SyncDirectory(The.DatPath);
    The.Stage = BoardStage::Untouched;
}

RollBack RollBackJob() {
    const BoardStage stage = The.Stage;
    if (stage == BoardStage::OriginalKept || stage == BoardStage::Noted) {
        DiscardJob();
        return RollBack::Discarded;
    }
    if (stage == BoardStage::Standing) {
        CloseNewFile();
        try {
            FinishBackup();
        } catch (const RunTimeError&) {
        } catch (const RunStopped&) {
        } catch (const std::bad_alloc&) {}
        return RollBack::NoJob;
    }
    if (stage != BoardStage::Replaced) return RollBack::NoJob;
    CloseNewFile();
    The.Stage = BoardStage::Untouched;
    const bool putBack = !platform::ReplaceFile(The.KeepPath, The.DatPath);
    platform::SyncDirectory(The.DatPath);
    if (!putBack) {
        // The note stays: the next run finishes the job the note's way.
        CloseNote();
        return RollBack::NotPutBack;
    }
    // A trade's other name of the original, still standing.
    platform::FileFacts left;
    if (!platform::InspectFile(The.NewPath, left) && SameFile(left, The.LevelFacts)) platform::DeleteFile(The.NewPath);
    // What a replace that keeps it took out, not yet checked, is left to the
    // next run, which the note lets prove it.
    if (FileIsPresent(The.OutPath))
        CloseNote();
    else
        DropNote();
    return RollBack::PutBack;
}
