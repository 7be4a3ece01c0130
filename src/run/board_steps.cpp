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
#include "run/job_note.h"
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

// The digest of a board file (KeepPath, OutPath), opened without following a link.
std::string DigestOfBoardFile(const std::string& path, const char* name) {
    int handle = 0;
    platform::FileFacts facts;
    if (const platform::Failure failure = platform::OpenLevelFile(path, platform::LevelFileUse::Reading, handle, facts))
        Refuse(failure.Text());
    if (handle == 0) Refuse(std::string(name) + " is " + facts.Kind + ", not a regular file -- nothing done.");
    std::string digest = DigestOfOpenFile(handle);
    platform::CloseFile(handle);
    return digest;
}

} // namespace

KeptOriginal ExamineKeptOriginal(const platform::FileFacts& dat) {
    const platform::FileFacts kept = InspectBoardFile(Board.KeepPath);
    if (!kept.Exists) return KeptOriginal::None;
    if (kept.SymbolicLink || !kept.Regular) return KeptOriginal::Unproven;
    // A second name of SECLEVEL.DAT itself is never opened apart: the close
    // of a second descriptor would end the process's lock on it.
    if (SameFile(kept, dat) || SameFile(kept, InspectBoardFile(Board.OldPath))) return KeptOriginal::SecondName;
    const JobNote note = ReadJobNote(Board.NotePath);
    if (!note.Readable || note.Original.Digest == NoDigest || kept.Bytes != note.Original.Bytes ||
        DigestOfBoardFile(Board.KeepPath, "SECLEVEL.OL$") != note.Original.Digest)
        return KeptOriginal::Unproven;
    const bool likeNew = note.New.Known && dat.Bytes == note.New.Bytes;
    const bool likeOriginal = dat.Bytes == note.Original.Bytes;
    if (!likeNew && !likeOriginal) return KeptOriginal::Unproven;
    const std::string now = DigestOfOpenFile(Board.OldChannel);
    if (likeNew && now == note.New.Digest) return KeptOriginal::Finished;
    if (likeOriginal && now == note.Original.Digest) return KeptOriginal::RolledBack;
    return KeptOriginal::Unproven;
}

TakenOut ExamineTakenOut(const platform::FileFacts& dat) {
    const platform::FileFacts out = InspectBoardFile(Board.OutPath);
    if (!out.Exists) return TakenOut::None;
    if (out.SymbolicLink || !out.Regular) return TakenOut::Unproven;
    // A second name of SECLEVEL.DAT (never opened apart: see above) or of
    // SECLEVEL.OLD: nothing is lost with it.
    const platform::FileFacts old = InspectBoardFile(Board.OldPath);
    if (SameFile(out, dat) || SameFile(out, old)) return TakenOut::Original;
    // Nor with a copy of either's bytes (a name the host removes only once
    // the run that made it has let go of the file may outlive the note).
    const std::string digest = DigestOfBoardFile(Board.OutPath, "SECLEVEL.DA$");
    if (out.Bytes == dat.Bytes && digest == DigestOfOpenFile(Board.OldChannel)) return TakenOut::Original;
    if (old.Regular && !old.SymbolicLink && !SameFile(old, dat) && out.Bytes == old.Bytes &&
        digest == DigestOfBoardFile(Board.OldPath, "SECLEVEL.OLD"))
        return TakenOut::Original;
    const JobNote note = ReadJobNote(Board.NotePath);
    if (!note.Readable || note.Original.Digest == NoDigest || out.Bytes != note.Original.Bytes ||
        digest != note.Original.Digest)
        return TakenOut::Unproven;
    // The original's levels are still kept: under a SECLEVEL.OL$ the note
    // proves.
    if (Board.Kept == KeptOriginal::Finished || Board.Kept == KeptOriginal::RolledBack) return TakenOut::Original;
    return TakenOut::Unproven;
}

bool OldLeftByKilledRun() { return Board.Kept == KeptOriginal::Finished; }

void CheckNothingInTheWay() {
    CheckNotInTheWay(Board.OldPath, "SECLEVEL.OLD");
    CheckNotInTheWay(Board.NewPath, "SECLEVEL.$$$");
    CheckNotInTheWay(Board.KeepPath, "SECLEVEL.OL$");
    CheckNotInTheWay(Board.NotePath, "SECLEVEL.JOB");
    CheckNotInTheWay(Board.OutPath, "SECLEVEL.DA$");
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

// What a stopped run left: the SECLEVEL.$$$ of a trade cut short, refused
// (but told by --show); a SECLEVEL.OL$ examined, refused unless the job note
// proves it (nothing touched), and settled by a run that writes before
// anything else.
void DealWithWhatAStoppedRunLeft(BoardUse use, const platform::FileFacts& dat) {
    // The new file of a run that was stopped stands beside a SECLEVEL.OLD, a
    // kept original or the job note; one without any is the copy of a trade
    // that was cut short, which may hold levels found nowhere else: it is
    // not thrown away.
    if (use != BoardUse::HeldForReading && FileIsPresent(Board.NewPath) && !FileIsPresent(Board.OldPath) &&
        !FileIsPresent(Board.KeepPath) && !FileIsPresent(Board.NotePath))
        Refuse("SECLEVEL.$$$ is left from a stopped run and may hold levels -- move it away");
    NoteKeptOriginal(ExamineKeptOriginal(dat));
    if (use != BoardUse::HeldForReading && Board.Kept == KeptOriginal::Unproven)
        Refuse(
            "SECLEVEL.OL$ is not proven to be the original a stopped run kept (SECLEVEL.JOB does not name it and "
            "SECLEVEL.DAT as they stand) -- move it away; nothing done.");
    NoteTakenOut(ExamineTakenOut(dat));
    if (use != BoardUse::HeldForReading && Board.Out == TakenOut::Unproven)
        Refuse(
            "SECLEVEL.DA$ is not proven to be the original a stopped run took out of SECLEVEL.DAT (SECLEVEL.JOB does "
            "not name it) and may hold another program's levels -- move it away; nothing done.");
    if (use == BoardUse::LockedForWriting) {
        CheckForStop();
        SettleStoppedJob();
    }
}

// With SECLEVEL.DAT missing: a run stopped inside the replace that keeps
// what it replaces left what SECLEVEL.DAT held under OutPath, and a run that
// writes gives it SECLEVEL.DAT's name back (any other run refuses, saying
// so). Whether it was put back.
bool TakenOutPutBack(BoardUse use) {
    if (!FileIsPresent(Board.OutPath)) return false;
    const platform::FileFacts out = InspectBoardFile(Board.OutPath);
    if (out.SymbolicLink || !out.Regular)
        Refuse("SECLEVEL.DAT is missing and SECLEVEL.DA$ is " + out.Kind + ", not a regular file -- nothing done.");
    if (use != BoardUse::LockedForWriting)
        Refuse(
            "SECLEVEL.DAT is missing: SECLEVEL.DA$ holds what it held when a run was stopped, and a run that "
            "writes puts it back -- nothing done.");
    CheckForStop();
    PutBackTakenOut();
    return true;
}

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
            Board.DatPath, locks ? platform::LevelFileUse::Writing : platform::LevelFileUse::Reading, handle, dat))
        Refuse(failure.Text());
    if (!dat.Exists && TakenOutPutBack(use)) return CheckLevelFile(use);
    if (!dat.Exists) Refuse(TextWithPath("Unable to locate: ", Board.DatPath, " -- nothing done."));
    if (dat.SymbolicLink) Refuse("SECLEVEL.DAT is a symbolic link to " + dat.LinkTarget);
    if (!dat.Regular) Refuse("SECLEVEL.DAT is " + dat.Kind + ", not a regular file");
    TakeLevelFile(handle, dat);
    unsigned long otherNames = 0;
    for (const std::string* path : {&Board.OldPath, &Board.KeepPath, &Board.OutPath}) {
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
    DealWithWhatAStoppedRunLeft(use, dat);
    // The files the run makes take SECLEVEL.DAT's spelling, unless they are there.
    Check(platform::SpellLike(Board.OldPath, Board.DatPath));
    Check(platform::SpellLike(Board.NewPath, Board.DatPath));
    Check(platform::SpellLike(Board.KeepPath, Board.DatPath));
    Check(platform::SpellLike(Board.NotePath, Board.DatPath));
    Check(platform::SpellLike(Board.OutPath, Board.DatPath));
    return dat;
}

void CheckUnchanged() {
    platform::FileFacts now;
    if (const platform::Failure failure = platform::InspectFile(Board.DatPath, now)) Refuse(failure.Text());
    const platform::FileFacts& was = Board.LevelFacts;
    if (!SameFile(now, was) || now.Bytes != was.Bytes || now.Modified != was.Modified || now.Changed != was.Changed)
        WarnChanged();
}
