#include "run/main_sequence.h"

#include "console/prompt.h"
#include "console/screen.h"
#include "dosservices/path_search.h"
#include "dosservices/record_channels.h"
#include "errors/error_trap.h"
#include "platform/dos_platform.h"
#include "run/exit.h"
#include "run/level_load.h"
#include "run/reorder.h"
#include "run/startup.h"
#include "wildcat/makewild_reader.h"

namespace {

[[noreturn]] void WarnAndExit(const std::string& text) {
    ThreeToneWarning();
    ScreenColors(15, 0);
    MessageOnRow(12, text);
    PauseSeconds(2);
    ExitProgram();
}

void AskYesNo(int row, const std::string& question) {
    MessageOnRow(row, question);
    Prompt.AllowedKeys = "YN";
    KeyPrompt();
}

void OpenRecordChannels() {
    std::uint16_t eCode = 0;
    OpenChannel(2, Run.OldPath + '\0', static_cast<std::uint16_t>(Run.ShareFlag + 2), 0, Run.OldChannel, eCode);
    if (eCode != 0) EnterErrorTrap();
    OpenChannel(1, Run.DatPath + '\0', static_cast<std::uint16_t>(Run.ShareFlag + 1), 0, Run.DatChannel, eCode);
    if (eCode != 0) EnterErrorTrap();
    // The new file gets the access rights the board gave the old one.
    if (platform::CopyPermissions(Run.OldPath, Run.DatChannel) != 0) EnterErrorTrap();
}

} // namespace

bool FileIsPresent(const std::string& path) {
    std::uint16_t count = 0;
    CountMatches(path + '\0', count);
    return count > 0;
}

void RunMainSequence() {
    Console.TitleLine1 = std::string(" LVLORDER version 0.51") + static_cast<char>(225) +
                         "eta, for Wildcat 4.x BBS data files ";
    Console.TitleLine2 = " Puts the security levels of SECLEVEL.DAT in the order you choose ";
    Console.TitleLine3 = " Written by the lvlorder developers";
    DrawFrame();

    std::uint16_t version = 0;
    DosVersion(version);
    if (version > 299) Run.ShareFlag = 64;

    ReadWildcatConfig();
    Errors.ErrorText = "";

    if (Wildcat.ConfigVersion != 4) WarnAndExit("Unsupported Wildcat! version - works with Wildcat! 4.x ONLY!");

    Run.DatPath = Wildcat.DataDir + "SECLEVEL.DAT";
    Run.OldPath = Wildcat.DataDir + "SECLEVEL.OLD";

    if (FileIsPresent(ListFileName)) {
        AskYesNo(10, std::string(ListFileName) + " found ... Sort SECLEVEL.DAT to match it? [Y/N]: ");
        if (Prompt.LastKey == "Y")
            Run.ListMode = true;
        else
            CheckFileOperation(platform::DeleteFile(ListFileName));
    }

    if (!FileIsPresent(Run.DatPath)) WarnAndExit("Unable to locate: " + Run.DatPath + " -- nothing done.");

    if (FileIsPresent(Run.OldPath)) {
        if (!Run.ListMode) {
            ScreenColors(15, 0);
            AskYesNo(12, Run.OldPath + " already exists, OK to delete? [Y/N]: ");
            if (Prompt.LastKey != "Y") ExitProgram();
        }
        CheckFileOperation(platform::DeleteFile(Run.OldPath));
    }

    CheckFileOperation(platform::RenameFile(Run.DatPath, Run.OldPath));
    Run.LevelsAtRisk = true;
    OpenRecordChannels();

    LoadLevels();

    if (!Run.ListMode) ChooseReorder();

    RewriteFromList();
    if (Run.FormatError) {
        ScreenColors(15, 0);
        MessageOnRow(12, std::string(ListFileName) + " file is NOT in the correct format - nothing done.");
        MessageOnRow(14, Run.FormatFault);
    }
    CloseRecordChannels();
    // The list has been followed and the new file is on disk: the list has done its work.
    if (!Run.FormatError) CheckFileOperation(platform::DeleteFile(ListFileName));
    ExitProgram();
}
