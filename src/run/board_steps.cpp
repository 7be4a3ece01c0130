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
}

// One lvlorder at a time on a board: a second one changes nothing.
void LockBoard() {
    int rc = platform::LockDirectory(Wildcat.MakewildPath);
    if (rc == platform::DirectoryHeldByAnother)
        WarnAndExit("Another lvlorder is working on this board -- nothing done.");
    CheckFileOperation(rc);
}

// SECLEVEL.DAT must be a regular file of one name: a symbolic link, a FIFO,
// a device or a directory is refused, and so is a file with a second hard
// link (a SECLEVEL.OLD that is the same file, left by a run that was killed,
// aside: the question about SECLEVEL.OLD deals with that one).
platform::FileFacts CheckLevelFile() {
    platform::FileFacts dat;
    if (platform::InspectFile(Run.DatPath, dat) != 0) RefuseBoardFile(platform::LastFailureText());
    if (dat.SymbolicLink) RefuseBoardFile("SECLEVEL.DAT is a symbolic link to " + dat.LinkTarget);
    if (!dat.Regular) RefuseBoardFile("SECLEVEL.DAT is " + dat.Kind + ", not a regular file");
    platform::FileFacts old;
    bool oldIsIt = platform::InspectFile(Run.OldPath, old) == 0 && old.Exists && old.Device == dat.Device &&
                   old.Inode == dat.Inode;
    if (dat.Links - (oldIsIt ? 1 : 0) > 1)
        RefuseBoardFile("SECLEVEL.DAT has another name (a hard link) -- nothing done.");
    // The new file of a run that was stopped stands beside a SECLEVEL.OLD; one
    // without it is the copy of a trade that was cut short, which may hold
    // levels found nowhere else: it is not thrown away.
    if (FileIsPresent(Run.NewPath) && !FileIsPresent(Run.OldPath))
        RefuseBoardFile("SECLEVEL.$$$ is left from a stopped run and may hold levels -- move it away");
    // The files the run makes take SECLEVEL.DAT's spelling, unless they are there.
    CheckFileOperation(platform::SpellLike(Run.OldPath, Run.DatPath));
    CheckFileOperation(platform::SpellLike(Run.NewPath, Run.DatPath));
    return dat;
}

// SECLEVEL.OLD gets the original records, whole from the moment it exists
// (a second name of SECLEVEL.DAT, or a synced copy), and the new file is
// begun under its own name: SECLEVEL.DAT itself is not touched until the
// new file is finished.
void KeepOriginal() {
    if (FileIsPresent(Run.NewPath))
        CheckFileOperation(platform::DeleteFile(Run.NewPath)); // left by a run that was killed
    CheckFileOperation(platform::LinkOrCopyFile(Run.DatPath, Run.OldPath, Run.NewPath));
    Run.Stage = BoardStage::OriginalKept;
}

void OpenBoardChannel(std::uint16_t action, const std::string& path, std::uint16_t& channel) {
    std::uint16_t eCode = 0;
    OpenChannel(action, path + '\0', static_cast<std::uint16_t>(ShareFlag + action), 0, channel, eCode);
    CheckResult(eCode);
}

void OpenRecordChannels() {
    OpenBoardChannel(OpenForUpdate, Run.OldPath, Run.OldChannel);
    CreateNewFile();
}

void CreateNewFile() {
    OpenBoardChannel(CreateTruncating, Run.NewPath, Run.DatChannel);
    // The new file gets the owner, group and access rights the board gave the
    // old one, before anything is written into it.
    if (platform::CopyOwnership(Run.DatPath, Run.DatChannel) != 0) EnterErrorTrap();
}
