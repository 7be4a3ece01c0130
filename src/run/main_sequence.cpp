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

namespace {

constexpr long long MaxLevels = 1000; // the level table's capacity

// A board holds at most 1000 levels: more is refused from the file's size,
// before a record is loaded or a list written, as the modes refuse it.
void RefuseTooManyLevels(const platform::FileFacts& dat) {
    const long long records = dat.Bytes / Wildcat.RecordSize;
    if (dat.Bytes % Wildcat.RecordSize == 0 && records > MaxLevels)
        RefuseBoardFile("SECLEVEL.DAT holds " + std::to_string(records) +
                        " levels; a board has at most 1000 -- nothing done.");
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

    if (FileIsPresent(ListFileName)) {
        AskYesNo(10, std::string(ListFileName) + " found ... Sort SECLEVEL.DAT to match it? [Y/N]: ");
        if (Prompt.LastKey == "Y") {
            Run.ListMode = true;
            Run.WriteList = false;
        } else
            CheckFileOperation(platform::DeleteFile(ListFileName));
    }

    if (!FileIsPresent(Run.DatPath)) WarnAndExit(TextWithPath("Unable to locate: ", Run.DatPath, " -- nothing done."));
    RefuseTooManyLevels(CheckLevelFile());

    if (FileIsPresent(Run.OldPath)) {
        if (!Run.ListMode) {
            ScreenColors(15, 0);
            AskYesNo(12, TextWithPath("", Run.OldPath, " already exists, OK to delete? [Y/N]: "));
            if (Prompt.LastKey != "Y") ExitProgram();
        }
        CheckFileOperation(platform::DeleteFile(Run.OldPath));
    }

    KeepOriginal();
    OpenRecordChannels();

    LoadLevels();

    if (!Run.ListMode) ChooseReorder();

    RewriteFromList();
    if (Run.FormatError) {
        Run.ExitStatus = 1; // a refused list: nothing done
        ScreenColors(15, 0);
        MessageOnRow(12, std::string(ListFileName) + " file is NOT in the correct format - nothing done.");
        MessageOnRow(14, platform::VisibleOnScreen(Run.FormatFault));
    }
    CloseRecordChannels();
    // The list has been followed and the new file is on disk: the list has done its work.
    if (!Run.FormatError) CheckFileOperation(platform::DeleteFile(ListFileName));
    ExitProgram();
}
