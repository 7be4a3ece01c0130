#include "run/board_job.h"

#include <new>
#include <string>

#include "console/screen.h"
#include "dosservices/record_channels.h"
#include "errors/error_trap.h"
#include "platform/dos_platform.h"
#include "platform/run_failure.h"
#include "run/board_steps.h"
#include "run/startup.h"
#include "platform/result_codes.h"
#include "wildcat/makewild_reader.h"

namespace {

// The board's record, the one the run has: changed only here.
BoardState The;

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
}

void CloseNewFile() {
    std::uint16_t eCode = 0;
    platform::Failure why;
    CloseChannel(The.DatChannel, eCode, why);
}

} // namespace

const BoardState& Board = The;

void SetBoardPaths() {
    The.DatPath = Wildcat.DataDir + "SECLEVEL.DAT";
    The.OldPath = Wildcat.DataDir + "SECLEVEL.OLD";
    The.NewPath = Wildcat.DataDir + "SECLEVEL.$$$";
    The.KeepPath = Wildcat.DataDir + "SECLEVEL.OL$";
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

void FinishKilledRun(const platform::FileFacts& dat) {
    const platform::FileFacts kept = InspectBoardFile(The.KeepPath);
    if (!kept.Exists) return;
    CheckForStop();
    if (SameFile(kept, dat))
        Check(platform::DeleteFile(The.KeepPath));
    else
        Check(platform::ReplaceFile(The.KeepPath, The.OldPath));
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
    The = BoardState{};
}

void BeginJob() {
    KeepOriginal();
    CreateNewFile();
}

// The kept original is a second name of SECLEVEL.DAT (or a synced copy of
// the open file), and the new file is begun under its own name: SECLEVEL.DAT
// itself is not touched until the new file is finished, SECLEVEL.OLD not
// until then either.
void KeepOriginal() {
    if (FileIsPresent(The.NewPath)) Check(platform::DeleteFile(The.NewPath)); // left by a run that was killed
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
    CloseChannel(The.DatChannel, eCode, why);
    CheckResult(eCode, why);

    CheckUnchanged();
    if (!SameFile(InspectBoardFile(The.NewPath), made)) WarnChanged();
    // One step: the board's SECLEVEL.DAT is the original up to here, the new
    // file from here on.
    Check(platform::ReplaceFile(The.NewPath, The.DatPath));
    The.Stage = BoardStage::Replaced;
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
}

void TradeWithOld() {
    Check(platform::ExchangeFiles(The.DatPath, The.OldPath, The.NewPath));
    Check(platform::SyncDirectory(The.DatPath));
    The.Stage = BoardStage::Finished;
}

void DiscardJob() {
    if (The.Stage != BoardStage::OriginalKept) return;
    CloseNewFile();
    if (FileIsPresent(The.NewPath)) platform::DeleteFile(The.NewPath);
    if (FileIsPresent(The.KeepPath)) platform::DeleteFile(The.KeepPath);
    platform::SyncDirectory(The.DatPath);
    The.Stage = BoardStage::Untouched;
}

RollBack RollBackJob() {
    const BoardStage stage = The.Stage;
    if (stage == BoardStage::OriginalKept) {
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
    return putBack ? RollBack::PutBack : RollBack::NotPutBack;
}
