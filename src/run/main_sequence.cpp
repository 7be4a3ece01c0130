#include "run/main_sequence.h"

#include "console/prompt.h"
#include "console/screen.h"
#include "dosservices/path_search.h"
#include "dosservices/record_channels.h"
#include "errors/error_trap.h"
#include "platform/dos_platform.h"
#include "platform/visible_text.h"
#include "run/board_steps.h"
#include "run/exit.h"
#include "run/level_load.h"
#include "run/reorder.h"
#include "run/startup.h"
#include "wildcat/makewild_reader.h"

namespace {

void AskYesNo(int row, const std::string& question) {
    MessageOnRow(row, question);
    Prompt.AllowedKeys = "YN";
    KeyPrompt();
}

} // namespace

void RunMainSequence() {
    Console.TitleLine1 =
        std::string(" LVLORDER version 0.51") + static_cast<char>(225) + "eta, for Wildcat 4.x BBS data files ";
    Console.TitleLine2 = " Puts the security levels of SECLEVEL.DAT in the order you choose ";
    Console.TitleLine3 = " Written by the lvlorder developers";
    DrawFrame();

    std::uint16_t version = 0;
    DosVersion(version);
    if (version > 299) ShareFlag = 64;

    ReadWildcatConfig();
    Errors.ErrorText = "";

    if (Wildcat.ConfigVersion != 4) WarnAndExit("Unsupported Wildcat! version - works with Wildcat! 4.x ONLY!");

    SetBoardPaths();
    LockBoard();
    CheckNothingInTheWay();

    if (FileIsPresent(ListFileName)) {
        AskYesNo(10, std::string(ListFileName) + " found ... Sort SECLEVEL.DAT to match it? [Y/N]: ");
        if (Prompt.LastKey == "Y") {
            Run.ListMode = true;
            Run.WriteList = false;
        } else
            CheckFileOperation(platform::DeleteFile(ListFileName));
    }

    if (!FileIsPresent(Run.DatPath)) WarnAndExit(TextWithPath("Unable to locate: ", Run.DatPath, " -- nothing done."));
    CheckLevelFile(true);

    // Y agrees to the previous SECLEVEL.OLD's replacement by the original,
    // once the new SECLEVEL.DAT stands; until then it stays as it is.
    if (FileIsPresent(Run.OldPath)) {
        Run.OldWasThere = true;
        if (!Run.ListMode) {
            ScreenColors(15, 0);
            AskYesNo(12, TextWithPath("", Run.OldPath, " already exists, OK to delete? [Y/N]: "));
            if (Prompt.LastKey != "Y") ExitProgram();
        }
    }

    KeepOriginal();
    CreateNewFile();

    LoadLevels();

    if (!Run.ListMode) ChooseReorder();

    RewriteFromList();
    if (Run.FormatError) {
        Run.ExitStatus = 1; // a refused list: nothing done
        ScreenColors(15, 0);
        MessageOnRow(12, std::string(ListFileName) + " file is NOT in the correct format - nothing done.");
        MessageOnRow(14, platform::VisibleOnScreen(Run.FormatFault));
    }
    CloseRecordChannels(!Run.FormatError);
    // The list has been followed and the new file is on disk: the list has done its work.
    if (!Run.FormatError) CheckFileOperation(platform::DeleteFile(ListFileName));
    ExitProgram();
}
