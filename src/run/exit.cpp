#include "run/exit.h"

#include "console/screen.h"
#include "dosservices/key_table.h"
#include "dosservices/record_channels.h"
#include "errors/error_trap.h"
#include "platform/console_platform.h"
#include "platform/dos_platform.h"
#include "run/board_steps.h"
#include "run/startup.h"
#include "wildcat/makewild_reader.h"

namespace {

constexpr int RestoreRow = 19;

// Runs one step of the exit; a failure in it does not stop the exit.
template <typename Step>
void ExitStep(Step step) {
    try {
        step();
    } catch (const RunTimeError&) {
    } catch (const RunStopped&) {}
}

} // namespace

// Before the new file has taken SECLEVEL.DAT's name, SECLEVEL.DAT is the
// original: the new file and the original's second name made for the run go.
// After it, while the directory is not known to be on disk, the original
// takes the name back in one step. Once the new file stands, the run is
// finished: the original takes SECLEVEL.OLD's name. A previous SECLEVEL.OLD
// is left as it was whenever the job does not stand.
void RestoreOriginalLevels() {
    BoardStage stage = Run.Stage;
    if (stage != BoardStage::OriginalKept && stage != BoardStage::Replaced && stage != BoardStage::Standing) return;
    std::uint16_t eCode = 0;
    CloseChannel(Run.DatChannel, eCode);
    if (stage == BoardStage::Standing) {
        ExitStep([] { FinishBackup(); });
        return;
    }
    Run.Stage = BoardStage::Untouched;

    bool restored = true;
    if (stage == BoardStage::OriginalKept) {
        if (FileIsPresent(Run.NewPath)) platform::DeleteFile(Run.NewPath);
        if (FileIsPresent(Run.KeepPath)) platform::DeleteFile(Run.KeepPath);
    } else {
        restored = platform::ReplaceFile(Run.KeepPath, Run.DatPath) == 0;
    }
    platform::SyncDirectory(Run.DatPath);
    ExitStep([&] {
        ClearRows(RestoreRow, RestoreRow);
        MessageOnRow(RestoreRow, restored ? "SECLEVEL.DAT restored -- its levels are as they were before"
                                          : "SECLEVEL.DAT NOT restored -- the original levels are in SECLEVEL.OL$");
    });
}

void ExitProgram() {
    Trap.Armed = false;
    platform::CloseAllTextFiles();
    Run.ListChannel = 0;
    ExitStep([] { RestoreOriginalLevels(); });
    // SECLEVEL.DAT, open (and locked) from the check on.
    if (Run.OldChannel != 0) {
        std::uint16_t eCode = 0;
        CloseChannel(Run.OldChannel, eCode);
    }
    if (Run.TableNumber > 0) {
        std::int32_t unused = 0;
        std::uint16_t eCode = 0;
        ManageTable(ReleaseTable, Run.TableNumber, unused, 0, eCode);
        Run.TableNumber = 0;
    }
    if (Wildcat.MakewildHandle != 0) {
        std::uint16_t rc = 0;
        CloseHandle(Wildcat.MakewildHandle, rc);
        Wildcat.MakewildHandle = 0;
    }
    ExitStep([] {
        DisplayState display = DisplayProbe();
        Console.ScreenRows = static_cast<std::int16_t>(display.TextRows);
        if (Console.ScreenRows < 2) Console.ScreenRows = 24;
        SetTextWindow();
        MoveCursor(Console.ScreenRows, 79);
        SetColors(7, 0);
        WriteText("", true);
    });
    platform::EndProcess(Run.ExitStatus);
}
