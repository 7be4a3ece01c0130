// The steps that take the board's level files through a run, shared by the
// screen run and the runs without a screen.

#include "run/board_steps.h"

#include "console/prompt.h"
#include "console/screen.h"
#include "dosservices/path_search.h"
#include "dosservices/record_channels.h"
#include "errors/error_trap.h"
#include "platform/dosview/dos_platform.h"
#include "run/board_job.h"
#include "run/exit.h"
#include "run/startup.h"
#include "wildcat/makewild_reader.h"

bool FileIsPresent(const std::string& path) {
    std::uint16_t count = 0;
    CountMatches(path + '\0', count);
    return count > 0;
}

void Warn(const std::string& text, WarnScreen screen) {
    Run.ExitStatus = 1; // nothing was done, because something was wrong
    if (Console.Silent) Refuse(text);
    if (screen == WarnScreen::Cleared) ClearRows(ScreenRow::WorkTop, ScreenRow::WorkBottom);
    ThreeToneWarning();
    ScreenColors(PcColor::White, PcColor::Black);
    MessageOnRow(ScreenRow::Middle, text);
    PauseSeconds(2);
    ExitProgram();
}

void SetBoardPaths() {
    Run.DatPath = Wildcat.DataDir + "SECLEVEL.DAT";
    Run.OldPath = Wildcat.DataDir + "SECLEVEL.OLD";
    Run.NewPath = Wildcat.DataDir + "SECLEVEL.$$$";
    Run.KeepPath = Wildcat.DataDir + "SECLEVEL.OL$";
}

void LockBoard() {
    const platform::Failure locked = platform::LockDirectory(Wildcat.MakewildPath);
    if (locked.Kind == platform::ErrorKind::HeldByAnother)
        Warn("Another lvlorder is working on this board -- nothing done.");
    Check(locked);
}

void HoldBoard() { Check(platform::HoldDirectory(Wildcat.MakewildPath)); }

void ProbeBoardLock() {
    const platform::Failure probed = platform::ProbeDirectoryLock(Wildcat.MakewildPath);
    if (probed.Kind == platform::ErrorKind::HeldByAnother)
        Warn("Another lvlorder is working on this board -- nothing done.");
    Check(probed);
}

bool SameFile(const platform::FileFacts& a, const platform::FileFacts& b) {
    return a.Exists && b.Exists && a.Device == b.Device && a.Inode == b.Inode;
}

platform::FileFacts InspectBoardFile(const std::string& path) {
    platform::FileFacts facts;
    if (const platform::Failure failure = platform::InspectFile(path, facts)) Refuse(failure.Text());
    return facts;
}

namespace {

// Something that is not a regular file at one of the names the run makes.
void CheckNotInTheWay(const std::string& path, const char* name) {
    const platform::FileFacts facts = InspectBoardFile(path);
    if (facts.Exists && !facts.Regular)
        Refuse(std::string(name) + " is " + facts.Kind + ", not a regular file -- nothing done.");
}

// What a run that was killed left: the original's second name under
// KeepPath. Still SECLEVEL.DAT's own file, the run was killed before its new
// file stood, and the name goes; another file, the new SECLEVEL.DAT stood and
// the original is taken on to SECLEVEL.OLD, as that run would have done.
void FinishKilledRun(const platform::FileFacts& dat) {
    const platform::FileFacts kept = InspectBoardFile(Run.KeepPath);
    if (!kept.Exists) return;
    CheckForStop();
    if (SameFile(kept, dat))
        Check(platform::DeleteFile(Run.KeepPath));
    else
        Check(platform::ReplaceFile(Run.KeepPath, Run.OldPath));
    Check(platform::SyncDirectory(Run.DatPath));
}

} // namespace

bool OldLeftByKilledRun() {
    const platform::FileFacts kept = InspectBoardFile(Run.KeepPath);
    return kept.Exists && !SameFile(kept, Run.LevelFacts);
}

void CheckNothingInTheWay() {
    CheckNotInTheWay(Run.OldPath, "SECLEVEL.OLD");
    CheckNotInTheWay(Run.NewPath, "SECLEVEL.$$$");
    CheckNotInTheWay(Run.KeepPath, "SECLEVEL.OL$");
}

// What the run made goes before the warning: SECLEVEL.DAT is the other
// program's, not the original put back.
void WarnChanged() {
    DiscardJob();
    Warn("SECLEVEL.DAT was changed by another program during this run -- nothing done.", WarnScreen::Cleared);
}

namespace {

// Who may run the job on a file of this owner: the owner, or root (named once
// where the owner is root).
std::string OwnerOrRoot(const std::string& owner) { return owner == "root" ? owner : owner + " or as root"; }

} // namespace

// SECLEVEL.DAT must be a regular file of one name: a symbolic link, a FIFO,
// a device or a directory is refused, and so is a file with a second hard
// link (a SECLEVEL.OLD or a kept original that is the same file, left by a
// run that was killed, aside).
platform::FileFacts CheckLevelFile(BoardUse use) {
    const bool locks = use == BoardUse::LockedForWriting;
    const bool writes = locks || use == BoardUse::CheckedAsForWriting;
    platform::FileFacts dat;
    int handle = 0;
    if (const platform::Failure failure = platform::OpenLevelFile(
            Run.DatPath, locks ? platform::LevelFileUse::Writing : platform::LevelFileUse::Reading, handle, dat))
        Refuse(failure.Text());
    if (!dat.Exists) Refuse(TextWithPath("Unable to locate: ", Run.DatPath, " -- nothing done."));
    if (dat.SymbolicLink) Refuse("SECLEVEL.DAT is a symbolic link to " + dat.LinkTarget);
    if (!dat.Regular) Refuse("SECLEVEL.DAT is " + dat.Kind + ", not a regular file");
    Run.OldChannel = static_cast<std::uint16_t>(handle);
    Run.LevelFacts = dat;
    unsigned long otherNames = 0;
    for (const std::string* path : {&Run.OldPath, &Run.KeepPath}) {
        platform::FileFacts other;
        if (!platform::InspectFile(*path, other) && SameFile(other, dat)) ++otherNames;
    }
    if (dat.Links - otherNames > 1) Refuse("SECLEVEL.DAT has another name (a hard link) -- nothing done.");
    if (dat.Bytes / Wildcat.RecordSize > MaxLevels && dat.Bytes % Wildcat.RecordSize == 0)
        Warn("SECLEVEL.DAT holds " + std::to_string(dat.Bytes / Wildcat.RecordSize) +
                 " levels; a board has at most 1000 -- nothing done.",
             WarnScreen::Cleared);
    if (writes) {
        const platform::Failure locked = locks ? platform::LockLevelFile(handle) : platform::ProbeLevelFileLock(handle);
        if (locked.Kind == platform::ErrorKind::HeldByAnother)
            Warn("SECLEVEL.DAT is locked by another program -- nothing done.", WarnScreen::Cleared);
        CheckResult(locked);
        std::string owner;
        if (!platform::MayGiveOwner(dat, owner))
            Warn("SECLEVEL.DAT belongs to " + owner + "; run lvlorder as " + OwnerOrRoot(owner) + " -- nothing done.",
                 WarnScreen::Cleared);
        // Only root or a member of the group may give a file its group.
        std::string group;
        if (!platform::MayGiveGroup(dat, group))
            Warn("SECLEVEL.DAT belongs to the group " + group + "; run lvlorder as a member of " + group +
                     " or as root -- nothing done.",
                 WarnScreen::Cleared);
        CheckNothingInTheWay();
    }
    // The new file of a run that was stopped stands beside a SECLEVEL.OLD or
    // a kept original; one without either is the copy of a trade that was cut
    // short, which may hold levels found nowhere else: it is not thrown away.
    if (FileIsPresent(Run.NewPath) && !FileIsPresent(Run.OldPath) && !FileIsPresent(Run.KeepPath))
        Refuse("SECLEVEL.$$$ is left from a stopped run and may hold levels -- move it away");
    if (locks) FinishKilledRun(dat);
    // The files the run makes take SECLEVEL.DAT's spelling, unless they are there.
    Check(platform::SpellLike(Run.OldPath, Run.DatPath));
    Check(platform::SpellLike(Run.NewPath, Run.DatPath));
    Check(platform::SpellLike(Run.KeepPath, Run.DatPath));
    return dat;
}

void CheckUnchanged() {
    platform::FileFacts now;
    if (const platform::Failure failure = platform::InspectFile(Run.DatPath, now)) Refuse(failure.Text());
    const platform::FileFacts& was = Run.LevelFacts;
    if (!SameFile(now, was) || now.Bytes != was.Bytes || now.Modified != was.Modified || now.Changed != was.Changed)
        WarnChanged();
}
