#include "run/main_sequence.h"

#include "console/prompt.h"
#include "console/screen.h"
#include "dosservices/path_search.h"
#include "dosservices/record_channels.h"
#include "errors/error_trap.h"
#include "platform/dos_platform.h"
#include "platform/visible_text.h"
#include "run/board_job.h"
#include "run/board_steps.h"
#include "run/exit.h"
#include "run/level_load.h"
#include "run/reorder.h"
#include "run/startup.h"
#include "wildcat/makewild_reader.h"

namespace {

// The question on its row, and the answer: "Y", "N" or Escape.
std::string AskYesNo(int row, const std::string& question) {
    MessageOnRow(row, question);
    return AskKey("YN");
}

// The edited SECLEVEL.LST followed: the records rewritten in its order and
// the job committed, or, for a list that breaks its rules, the refusal and
// SECLEVEL.DAT kept as it is.
void FollowList() {
    RewriteFromList();
    if (Run.FormatError) {
        Run.ExitStatus = 1; // a refused list: nothing done
        ScreenColors(PcColor::White, PcColor::Black);
        MessageOnRow(ScreenRow::Middle,
                     std::string(ListFileName) + " file is NOT in the correct format - nothing done.");
        MessageOnRow(ScreenRow::Lower, platform::VisibleOnScreen(Run.FormatFault));
    }
    CloseRecordChannels(!Run.FormatError);
    // The list has been followed and the new file is on disk: the list has done its work.
    if (!Run.FormatError) CheckListOperation(platform::DeleteFile(ListFileName));
}

// The title screen, MAKEWILD.DAT read (a 4.x board only), the board's paths
// and its lock: nothing of the board has been looked at before.
void FindTheBoard() {
    SetTitleLines();
    DrawFrame();

    ReadWildcatConfig();

    if (Wildcat.ConfigVersion != 4) WarnAndExit("Unsupported Wildcat! version - works with Wildcat! 4.x ONLY!");

    SetBoardPaths();
    LockBoard();
    CheckNothingInTheWay();
}

// The two questions before anything is changed: whether to follow a
// SECLEVEL.LST that stands (N deletes it), and, for the menu's run, whether
// the previous SECLEVEL.OLD may be replaced once the new SECLEVEL.DAT stands
// (until then it stays as it is); SECLEVEL.DAT checked between them.
void AskBeforeTheJob() {
    if (FileIsPresent(ListFileName)) {
        if (AskYesNo(ScreenRow::Upper,
                     std::string(ListFileName) + " found ... Sort SECLEVEL.DAT to match it? [Y/N]: ") == "Y")
            Run.ListMode = true;
        else
            CheckListOperation(platform::DeleteFile(ListFileName));
    }

    if (!FileIsPresent(Run.DatPath)) WarnAndExit(TextWithPath("Unable to locate: ", Run.DatPath, " -- nothing done."));
    CheckLevelFile(BoardUse::LockedForWriting);

    if (FileIsPresent(Run.OldPath)) {
        Run.OldWasThere = true;
        if (!Run.ListMode) {
            ScreenColors(PcColor::White, PcColor::Black);
            if (AskYesNo(ScreenRow::Middle, TextWithPath("", Run.OldPath, " already exists, OK to delete? [Y/N]: ")) !=
                "Y")
                ExitProgram();
        }
    }
}

} // namespace

void SetTitleLines() {
    Console.TitleLine1 =
        std::string(" LVLORDER version 0.51") + static_cast<char>(225) + "eta, for Wildcat 4.x BBS data files ";
    Console.TitleLine2 = " Puts the security levels of SECLEVEL.DAT in the order you choose ";
    Console.TitleLine3 = " Written by the lvlorder developers";
}

void RunMainSequence() {
    FindTheBoard();
    AskBeforeTheJob();
    BeginJob();
    // A list run follows the list it found; the menu's run writes a fresh one.
    LoadLevels(Run.ListMode ? FreshList::NotWritten : FreshList::Written);
    if (Run.ListMode)
        FollowList();
    else
        ChooseReorder();
    ExitProgram();
}
