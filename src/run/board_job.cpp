#include "run/board_job.h"

#include <new>
#include <string>

#include "dosservices/record_channels.h"
#include "errors/error_trap.h"
#include "platform/dos_platform.h"
#include "platform/run_failure.h"
#include "run/board_steps.h"
#include "run/job_note.h"
#include "run/startup.h"
#include "wildcat/makewild_reader.h"
#include "platform/result_codes.h"

namespace {

// A line added to the job note and made durable before anything else is done.
void AddToNote(const std::string& text) {
    unsigned count = static_cast<unsigned>(text.size());
    Check(platform::WriteFileAt(Run.NoteHandle, Run.NoteBytes, reinterpret_cast<const unsigned char*>(text.data()),
                                count));
    if (count != text.size()) Fail(platform::FailureOf(platform::ErrorKind::NoSpace, "writing", Run.NotePath));
    Run.NoteBytes += count;
    Check(platform::SyncFile(Run.NoteHandle));
}

void CloseNote() {
    if (Run.NoteHandle == 0) return;
    platform::CloseFile(Run.NoteHandle);
    Run.NoteHandle = 0;
}

// The note goes once what it names is settled: SECLEVEL.OL$ gone, and that
// on disk. A note that could not be taken away, found later with no
// SECLEVEL.OL$ beside it, says nothing and is dropped then.
void DropNote() {
    CloseNote();
    if (FileIsPresent(Run.NotePath)) platform::DeleteFile(Run.NotePath);
}

// The note's first line: the original as the run loaded it, before anything
// of the board is changed.
void WriteJobNote() {
    // A file of more records than a board has is refused by the load, and
    // never replaced: its digest is not worth reading gigabytes for.
    const bool tooBig = Run.LevelFacts.Bytes > (MaxLevels + 1) * static_cast<long long>(Wildcat.RecordSize);
    const FileMark original{true, Run.LevelFacts.Device, Run.LevelFacts.Inode, Run.LevelFacts.Bytes,
                            tooBig ? std::string(NoDigest) : DigestOfOpenFile(Run.OldChannel)};
    int handle = 0;
    CheckResult(platform::CreateNewFile(Run.NotePath, handle));
    Run.NoteHandle = handle;
    Run.NoteBytes = 0;
    Run.Stage = BoardStage::Noted;
    AddToNote(OriginalLine(original));
    Check(platform::SyncDirectory(Run.NotePath));
}

// The original under KeepPath takes SECLEVEL.OLD's name (the previous one
// goes), once the new SECLEVEL.DAT stands. Two names of one file (a
// SECLEVEL.OLD left as a second name of the original) are no rename: the
// kept name goes.
void FinishBackup() {
    if (SameFile(InspectBoardFile(Run.KeepPath), InspectBoardFile(Run.OldPath)))
        Check(platform::DeleteFile(Run.KeepPath));
    else
        Check(platform::ReplaceFile(Run.KeepPath, Run.OldPath));
    Check(platform::SyncDirectory(Run.DatPath));
    Run.Stage = BoardStage::Finished;
    DropNote();
}

void CloseNewFile() {
    std::uint16_t eCode = 0;
    platform::Failure why;
    CloseChannel(Run.DatChannel, eCode, why);
}

// What a trade took out of SECLEVEL.DAT's name (now at NewPath) is the file
// the run loaded, of the size and modification time it had then.
bool TakenOutAsLoaded() {
    platform::FileFacts out, held;
    if (platform::InspectFile(Run.NewPath, out) || platform::HandleFacts(Run.OldChannel, held)) return false;
    return SameFile(out, Run.LevelFacts) && held.Bytes == Run.LevelFacts.Bytes &&
           held.Modified == Run.LevelFacts.Modified;
}

// The new file takes SECLEVEL.DAT's name in one step. Where the file system
// trades two names in one step, what SECLEVEL.DAT held comes out under
// NewPath and is checked: not the file the run loaded, as it loaded it
// (another program saved or wrote in the moment since the change check),
// the trade is undone and nothing is replaced. Elsewhere the change check
// just before is the last look.
void PutNewFileInPlace() {
    const platform::Failure traded = platform::TradeFiles(Run.NewPath, Run.DatPath);
    if (traded.Kind == platform::ErrorKind::NotSupported) {
        Check(platform::ReplaceFile(Run.NewPath, Run.DatPath));
        Run.Stage = BoardStage::Replaced;
        return;
    }
    Check(traded);
    Run.Stage = BoardStage::Replaced;
    if (!TakenOutAsLoaded()) {
        Check(platform::TradeFiles(Run.NewPath, Run.DatPath));
        Run.Stage = BoardStage::OriginalKept;
        Check(platform::SyncDirectory(Run.DatPath));
        WarnChanged();
    }
    // The original is kept under KeepPath; this name of it goes.
    Check(platform::DeleteFile(Run.NewPath));
}

} // namespace

void SettleStoppedJob() {
    const KeptOriginal kept = Run.Kept;
    if (kept == KeptOriginal::Unproven) return;
    const bool noted = FileIsPresent(Run.NotePath);
    if (kept == KeptOriginal::Finished)
        Check(platform::ReplaceFile(Run.KeepPath, Run.OldPath));
    else if (kept != KeptOriginal::None)
        Check(platform::DeleteFile(Run.KeepPath));
    // The new file (or the copy) the noted run was making goes with its job.
    const bool leftover = noted && FileIsPresent(Run.NewPath);
    if (leftover) Check(platform::DeleteFile(Run.NewPath));
    if (kept != KeptOriginal::None || leftover) Check(platform::SyncDirectory(Run.DatPath));
    Run.Kept = KeptOriginal::None;
    if (noted) {
        Check(platform::DeleteFile(Run.NotePath));
        Check(platform::SyncDirectory(Run.DatPath));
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
    if (FileIsPresent(Run.NewPath)) Check(platform::DeleteFile(Run.NewPath)); // left by a run that was killed
    WriteJobNote();
    const platform::Failure kept = platform::LinkOrCopyFile(Run.OldChannel, Run.DatPath, Run.KeepPath, Run.NewPath);
    if (kept.Kind == platform::ErrorKind::ChangedByAnother) WarnChanged();
    Check(kept);
    Run.Stage = BoardStage::OriginalKept;
    // A second name changes the file's change time: the facts the change
    // check goes by are the open file's now, which must still be as loaded.
    platform::FileFacts now;
    CheckResult(platform::HandleFacts(Run.OldChannel, now));
    if (now.Bytes != Run.LevelFacts.Bytes || now.Modified != Run.LevelFacts.Modified) WarnChanged();
    Run.LevelFacts = now;
}

void CreateNewFile() {
    int handle = 0;
    CheckResult(platform::CreateNewFile(Run.NewPath, handle));
    Run.DatChannel = static_cast<std::uint16_t>(handle);
    // The new file gets the owner, group, access rights and attributes the
    // board gave the old one, before anything is written into it.
    CheckResult(platform::CopyOwnership(Run.OldChannel, Run.DatChannel));
}

void CheckNewFileWrite(std::uint16_t eCode, const platform::Failure& why) {
    if (eCode == ServiceWord::DiskFull) Fail(why);
    CheckResult(eCode, why);
}

void CommitJob() {
    std::uint16_t eCode = 0;
    platform::Failure why;
    SyncChannel(Run.DatChannel, eCode, why);
    CheckNewFileWrite(eCode, why);
    platform::FileFacts made;
    CheckResult(platform::HandleFacts(Run.DatChannel, made));
    const std::string digest = DigestOfOpenFile(Run.DatChannel);
    CloseChannel(Run.DatChannel, eCode, why);
    CheckResult(eCode, why);

    CheckUnchanged();
    if (!SameFile(InspectBoardFile(Run.NewPath), made)) WarnChanged();
    // The note names the new file, on disk, before it takes the name.
    AddToNote(NewLine(FileMark{true, made.Device, made.Inode, made.Bytes, digest}));
    // One step: the board's SECLEVEL.DAT is the original up to here, the new
    // file from here on.
    PutNewFileInPlace();
    Check(platform::SyncDirectory(Run.DatPath));
    Run.Stage = BoardStage::Standing;
    FinishBackup();
}

void KeepLevelFileAsItIs() {
    std::uint16_t eCode = 0;
    platform::Failure why;
    CloseChannel(Run.DatChannel, eCode, why);
    CheckResult(eCode, why);
    CheckUnchanged();
    if (FileIsPresent(Run.NewPath)) Check(platform::DeleteFile(Run.NewPath));
    Check(platform::DeleteFile(Run.KeepPath));
    Run.Stage = BoardStage::Finished;
    Check(platform::SyncDirectory(Run.DatPath));
    DropNote();
}

void TradeWithOld(int oldHandle, const platform::FileFacts& old) {
    Check(platform::ExchangeFiles(Run.DatPath, Run.OldPath, Run.NewPath));
    platform::FileFacts in, now;
    const bool asChecked = !platform::InspectFile(Run.DatPath, in) && SameFile(in, old) &&
                           !platform::HandleFacts(oldHandle, now) && now.Bytes == old.Bytes &&
                           now.Modified == old.Modified;
    if (!asChecked) {
        // Another program replaced or wrote SECLEVEL.OLD in the moment since
        // it was checked: the names are traded back.
        Check(platform::ExchangeFiles(Run.DatPath, Run.OldPath, Run.NewPath));
        Check(platform::SyncDirectory(Run.DatPath));
        Warn("SECLEVEL.OLD was changed by another program during this run -- nothing done.");
    }
    Check(platform::SyncDirectory(Run.DatPath));
    Run.Stage = BoardStage::Finished;
}

void DiscardJob() {
    if (Run.Stage != BoardStage::OriginalKept && Run.Stage != BoardStage::Noted) return;
    CloseNewFile();
    if (Run.Stage == BoardStage::OriginalKept) {
        if (FileIsPresent(Run.NewPath)) platform::DeleteFile(Run.NewPath);
        if (FileIsPresent(Run.KeepPath)) platform::DeleteFile(Run.KeepPath);
        platform::SyncDirectory(Run.DatPath);
    }
    DropNote();
    platform::SyncDirectory(Run.DatPath);
    Run.Stage = BoardStage::Untouched;
}

RollBack RollBackJob() {
    const BoardStage stage = Run.Stage;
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
    Run.Stage = BoardStage::Untouched;
    const bool putBack = !platform::ReplaceFile(Run.KeepPath, Run.DatPath);
    platform::SyncDirectory(Run.DatPath);
    if (!putBack) {
        // The note stays: the next run finishes the job the note's way.
        CloseNote();
        return RollBack::NotPutBack;
    }
    // A trade's other name of the original, still standing.
    platform::FileFacts left;
    if (!platform::InspectFile(Run.NewPath, left) && SameFile(left, Run.LevelFacts)) platform::DeleteFile(Run.NewPath);
    DropNote();
    return RollBack::PutBack;
}
