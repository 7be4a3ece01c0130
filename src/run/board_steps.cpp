// The steps that take the board's level files through a run, shared by the
// screen run and the runs without a screen.

#include "run/board_steps.h"

#include "console/prompt.h"
#include "console/screen.h"
#include "dosservices/path_search.h"
#include "dosservices/record_channels.h"
#include "errors/error_trap.h"
#include "platform/dos_platform.h"
#include "run/exit.h"
#include "run/startup.h"
#include "wildcat/makewild_reader.h"

bool FileIsPresent(const std::string& path) {
    std::uint16_t count = 0;
    CountMatches(path + '\0', count);
    return count > 0;
}

void WarnAndExit(const std::string& text) {
    // Without a screen, a warning that ends the run is a refusal.
    if (Console.Silent) RefuseBoardFile(text);
    Run.ExitStatus = 1; // nothing was done, because something was wrong
    ThreeToneWarning();
    ScreenColors(15, 0);
    MessageOnRow(12, text);
    PauseSeconds(2);
    ExitProgram();
}

void RefuseBoardFile(const std::string& text) {
    Errors.ErrorText = text;
    EnterErrorTrap();
}

void SetBoardPaths() {
    Run.DatPath = Wildcat.DataDir + "SECLEVEL.DAT";
    Run.OldPath = Wildcat.DataDir + "SECLEVEL.OLD";
    Run.NewPath = Wildcat.DataDir + "SECLEVEL.$$$";
    Run.KeepPath = Wildcat.DataDir + "SECLEVEL.OL$";
}

// One lvlorder at a time on a board: a second one changes nothing.
void LockBoard() {
    int rc = platform::LockDirectory(Wildcat.MakewildPath);
    if (rc == platform::DirectoryHeldByAnother)
        WarnAndExit("Another lvlorder is working on this board -- nothing done.");
    CheckFileOperation(rc);
}

void HoldBoard() { CheckFileOperation(platform::HoldDirectory(Wildcat.MakewildPath)); }

namespace {

constexpr long long MaxLevels = 1000;

// A warning that ends the run with nothing done, and exit status 1.
[[noreturn]] void Refuse(const std::string& text) {
    Run.ExitStatus = 1;
    if (!Console.Silent) ClearRows(7, 23);
    WarnAndExit(text);
}

bool SameFile(const platform::FileFacts& a, const platform::FileFacts& b) {
    return a.Exists && b.Exists && a.Device == b.Device && a.Inode == b.Inode;
}

platform::FileFacts Inspect(const std::string& path) {
    platform::FileFacts facts;
    if (platform::InspectFile(path, facts) != 0) RefuseBoardFile(platform::LastFailureText());
    return facts;
}

// Something that is not a regular file at one of the names the run makes.
void CheckNotInTheWay(const std::string& path, const char* name) {
    const platform::FileFacts facts = Inspect(path);
    if (facts.Exists && !facts.Regular)
        RefuseBoardFile(std::string(name) + " is " + facts.Kind + ", not a regular file -- nothing done.");
}

// What a run that was killed left: the original's second name under
// KeepPath. Still SECLEVEL.DAT's own file, the run was killed before its new
// file stood, and the name goes; another file, the new SECLEVEL.DAT stood and
// the original is taken on to SECLEVEL.OLD, as that run would have done.
void FinishKilledRun(const platform::FileFacts& dat) {
    const platform::FileFacts kept = Inspect(Run.KeepPath);
    if (!kept.Exists) return;
    CheckForStop();
    if (SameFile(kept, dat))
        CheckFileOperation(platform::DeleteFile(Run.KeepPath));
    else
        CheckFileOperation(platform::ReplaceFile(Run.KeepPath, Run.OldPath));
    CheckFileOperation(platform::SyncDirectory(Run.DatPath));
}

} // namespace

void CheckNothingInTheWay() {
    CheckNotInTheWay(Run.OldPath, "SECLEVEL.OLD");
    CheckNotInTheWay(Run.NewPath, "SECLEVEL.$$$");
    CheckNotInTheWay(Run.KeepPath, "SECLEVEL.OL$");
}

// What the run made goes before the warning: SECLEVEL.DAT is the other
// program's, not the original put back.
void WarnChanged() {
    if (Run.Stage == BoardStage::OriginalKept) {
        std::uint16_t eCode = 0;
        CloseChannel(Run.DatChannel, eCode);
        if (FileIsPresent(Run.NewPath)) platform::DeleteFile(Run.NewPath);
        if (FileIsPresent(Run.KeepPath)) platform::DeleteFile(Run.KeepPath);
        platform::SyncDirectory(Run.DatPath);
        Run.Stage = BoardStage::Untouched;
    }
    Refuse("SECLEVEL.DAT was changed by another program during this run -- nothing done.");
}

// SECLEVEL.DAT must be a regular file of one name: a symbolic link, a FIFO,
// a device or a directory is refused, and so is a file with a second hard
// link (a SECLEVEL.OLD or a kept original that is the same file, left by a
// run that was killed, aside).
platform::FileFacts CheckLevelFile(bool writes) {
    platform::FileFacts dat;
    int handle = 0;
    if (platform::OpenLevelFile(Run.DatPath, writes, handle, dat) != 0) RefuseBoardFile(platform::LastFailureText());
    if (!dat.Exists) RefuseBoardFile(TextWithPath("Unable to locate: ", Run.DatPath, " -- nothing done."));
    if (dat.SymbolicLink) RefuseBoardFile("SECLEVEL.DAT is a symbolic link to " + dat.LinkTarget);
    if (!dat.Regular) RefuseBoardFile("SECLEVEL.DAT is " + dat.Kind + ", not a regular file");
    Run.OldChannel = static_cast<std::uint16_t>(handle);
    Run.LevelFacts = dat;
    unsigned long otherNames = 0;
    for (const std::string* path : {&Run.OldPath, &Run.KeepPath}) {
        platform::FileFacts other;
        if (platform::InspectFile(*path, other) == 0 && SameFile(other, dat)) ++otherNames;
    }
    if (dat.Links - otherNames > 1) RefuseBoardFile("SECLEVEL.DAT has another name (a hard link) -- nothing done.");
    if (dat.Bytes / Wildcat.RecordSize > MaxLevels && dat.Bytes % Wildcat.RecordSize == 0)
        Refuse("SECLEVEL.DAT holds " + std::to_string(dat.Bytes / Wildcat.RecordSize) +
               " levels; a board has at most 1000 -- nothing done.");
    if (writes) {
        int rc = platform::LockLevelFile(handle);
        if (rc == platform::FileHeldByAnother) Refuse("SECLEVEL.DAT is locked by another program -- nothing done.");
        CheckResult(static_cast<std::uint16_t>(rc));
        std::string owner;
        if (!platform::MayGiveOwner(dat, owner))
            Refuse("SECLEVEL.DAT belongs to " + owner + "; run lvlorder as " + owner + " or as root -- nothing done.");
        CheckNothingInTheWay();
    }
    // The new file of a run that was stopped stands beside a SECLEVEL.OLD or
    // a kept original; one without either is the copy of a trade that was cut
    // short, which may hold levels found nowhere else: it is not thrown away.
    if (FileIsPresent(Run.NewPath) && !FileIsPresent(Run.OldPath) && !FileIsPresent(Run.KeepPath))
        RefuseBoardFile("SECLEVEL.$$$ is left from a stopped run and may hold levels -- move it away");
    if (writes) FinishKilledRun(dat);
    // The files the run makes take SECLEVEL.DAT's spelling, unless they are there.
    CheckFileOperation(platform::SpellLike(Run.OldPath, Run.DatPath));
    CheckFileOperation(platform::SpellLike(Run.NewPath, Run.DatPath));
    CheckFileOperation(platform::SpellLike(Run.KeepPath, Run.DatPath));
    return dat;
}

void CheckUnchanged() {
    platform::FileFacts now;
    if (platform::InspectFile(Run.DatPath, now) != 0) RefuseBoardFile(platform::LastFailureText());
    const platform::FileFacts& was = Run.LevelFacts;
    if (!SameFile(now, was) || now.Bytes != was.Bytes || now.Modified != was.Modified || now.Changed != was.Changed)
        WarnChanged();
}

// The kept original is a second name of SECLEVEL.DAT (or a synced copy of
// the open file), and the new file is begun under its own name: SECLEVEL.DAT
// itself is not touched until the new file is finished, SECLEVEL.OLD not
// until then either.
void KeepOriginal() {
    if (FileIsPresent(Run.NewPath))
        CheckFileOperation(platform::DeleteFile(Run.NewPath)); // left by a run that was killed
    int rc = platform::LinkOrCopyFile(Run.OldChannel, Run.DatPath, Run.KeepPath, Run.NewPath);
    if (rc == platform::ChangedByAnother) WarnChanged();
    CheckFileOperation(rc);
    Run.Stage = BoardStage::OriginalKept;
    // A second name changes the file's change time: the facts the change
    // check goes by are the open file's now, which must still be as loaded.
    platform::FileFacts now;
    CheckResult(static_cast<std::uint16_t>(platform::HandleFacts(Run.OldChannel, now)));
    if (now.Bytes != Run.LevelFacts.Bytes || now.Modified != Run.LevelFacts.Modified) WarnChanged();
    Run.LevelFacts = now;
}

void OpenBoardChannel(std::uint16_t action, const std::string& path, std::uint16_t& channel) {
    std::uint16_t eCode = 0;
    OpenChannel(action, path + '\0', static_cast<std::uint16_t>(ShareFlag + action), 0, channel, eCode);
    CheckResult(eCode);
}

void CreateNewFile() {
    int handle = 0;
    CheckResult(static_cast<std::uint16_t>(platform::CreateNewFile(Run.NewPath, handle)));
    Run.DatChannel = static_cast<std::uint16_t>(handle);
    // The new file gets the owner, group, access rights and attributes the
    // board gave the old one, before anything is written into it.
    if (platform::CopyOwnership(Run.OldChannel, Run.DatChannel) != 0) EnterErrorTrap();
}

void KeepLevelFileAsItIs() {
    CheckUnchanged();
    if (FileIsPresent(Run.NewPath)) CheckFileOperation(platform::DeleteFile(Run.NewPath));
    CheckFileOperation(platform::DeleteFile(Run.KeepPath));
    Run.Stage = BoardStage::Finished;
    CheckFileOperation(platform::SyncDirectory(Run.DatPath));
}

void ReplaceLevelFile(const platform::FileFacts& made) {
    CheckUnchanged();
    if (!SameFile(Inspect(Run.NewPath), made)) WarnChanged();
    // One step: the board's SECLEVEL.DAT is the original up to here, the new
    // file from here on.
    CheckFileOperation(platform::ReplaceFile(Run.NewPath, Run.DatPath));
    Run.Stage = BoardStage::Replaced;
    CheckFileOperation(platform::SyncDirectory(Run.DatPath));
    Run.Stage = BoardStage::Standing;
    FinishBackup();
}

void FinishBackup() {
    // Two names of one file (a SECLEVEL.OLD left as a second name of the
    // original) are no rename: the kept name goes.
    if (SameFile(Inspect(Run.KeepPath), Inspect(Run.OldPath)))
        CheckFileOperation(platform::DeleteFile(Run.KeepPath));
    else
        CheckFileOperation(platform::ReplaceFile(Run.KeepPath, Run.OldPath));
    CheckFileOperation(platform::SyncDirectory(Run.DatPath));
    Run.Stage = BoardStage::Finished;
}
