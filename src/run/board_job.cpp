#include "run/board_job.h"

#include <new>
#include <string>

#include "dosservices/record_channels.h"
#include "errors/error_trap.h"
#include "platform/dosview/dos_platform.h"
#include "platform/run_failure.h"
#include "run/board_steps.h"
#include "run/startup.h"
#include "platform/result_codes.h"

namespace {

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
}

void CloseNewFile() {
    std::uint16_t eCode = 0;
    platform::Failure why;
    CloseChannel(Run.DatChannel, eCode, why);
}

} // namespace

void BeginJob() {
    KeepOriginal();
    CreateNewFile();
}

// The kept original is a second name of SECLEVEL.DAT (or a synced copy of
// the open file), and the new file is begun under its own name: SECLEVEL.DAT
// itself is not touched until the new file is finished, SECLEVEL.OLD not
// until then either.
void KeepOriginal() {
    if (FileIsPresent(Run.NewPath)) Check(platform::DeleteFile(Run.NewPath)); // left by a run that was killed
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
    CloseChannel(Run.DatChannel, eCode, why);
    CheckResult(eCode, why);

    CheckUnchanged();
    if (!SameFile(InspectBoardFile(Run.NewPath), made)) WarnChanged();
    // One step: the board's SECLEVEL.DAT is the original up to here, the new
    // file from here on.
    Check(platform::ReplaceFile(Run.NewPath, Run.DatPath));
    Run.Stage = BoardStage::Replaced;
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
}

void TradeWithOld() {
    Check(platform::ExchangeFiles(Run.DatPath, Run.OldPath, Run.NewPath));
    Check(platform::SyncDirectory(Run.DatPath));
    Run.Stage = BoardStage::Finished;
}

void DiscardJob() {
    if (Run.Stage != BoardStage::OriginalKept) return;
    CloseNewFile();
    if (FileIsPresent(Run.NewPath)) platform::DeleteFile(Run.NewPath);
    if (FileIsPresent(Run.KeepPath)) platform::DeleteFile(Run.KeepPath);
    platform::SyncDirectory(Run.DatPath);
    Run.Stage = BoardStage::Untouched;
}

RollBack RollBackJob() {
    const BoardStage stage = Run.Stage;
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
    Run.Stage = BoardStage::Untouched;
    const bool putBack = !platform::ReplaceFile(Run.KeepPath, Run.DatPath);
    platform::SyncDirectory(Run.DatPath);
    return putBack ? RollBack::PutBack : RollBack::NotPutBack;
}
