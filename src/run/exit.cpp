#include "run/exit.h"

#include <new>

#include "console/screen.h"
#include "dosservices/key_table.h"
#include "dosservices/record_channels.h"
#include "errors/error_trap.h"
#include "platform/terminal/console_screen.h"
#include "platform/terminal/console_stops.h"
#include "platform/terminal/console_streams.h"
#include "platform/dosview/dos_platform.h"
#include "run/board_job.h"
#include "run/board_steps.h"
#include "run/startup.h"
#include "wildcat/makewild_reader.h"
#include "platform/result_codes.h"

namespace {

bool RestoreFailed = false; // the original could not take SECLEVEL.DAT's name back

// After a stop from outside has ended the run, one line once the terminal is
// restored: which stop, and what SECLEVEL.DAT now is. Not for a reader of
// standard output that has gone (as in "lvlorder --show | head"): the
// pipeline's end is no news, and the status tells. Nor when the stop came
// after the job stood and left the status as it was.
void SayWhatTheStopLeft() {
    const platform::Stop stop = Run.StoppedBy;
    if (stop.Kind == platform::StopKind::None || stop.Kind == platform::StopKind::ReaderGone ||
        Run.ExitStatus != platform::StopStatus(stop))
        return;
    std::string left;
    if (RestoreFailed)
        left = "the original is now SECLEVEL.OLD";
    else if (Board.Stage == BoardStage::Finished)
        left = "SECLEVEL.DAT is the finished result";
    else
        left = "SECLEVEL.DAT is the original";
    platform::PrintError("lvlorder: stopped by " + platform::StopText(stop) + ": " + left + "\n");
}

// Runs one step of the exit; a failure in it does not stop the exit.
template <typename Step>
void ExitStep(Step step) {
    try {
        step();
    } catch (const RunTimeError&) {
    } catch (const RunStopped&) {
    } catch (const std::bad_alloc&) {}
}

} // namespace

// The job rolled back (RollBackJob); where SECLEVEL.DAT had been replaced,
// the screen says whether the original took its name back.
void RestoreOriginalLevels() {
    const RollBack ending = RollBackJob();
    if (ending == RollBack::NoJob) return;
    RestoreFailed = ending == RollBack::NotPutBack;
    ExitStep([&] {
        ClearRows(ScreenRow::Restore, ScreenRow::Restore);
        MessageOnRow(ScreenRow::Restore, ending != RollBack::NotPutBack
                                             ? "SECLEVEL.DAT restored -- its levels are as they were before"
                                             : "SECLEVEL.DAT NOT restored -- the original levels are in SECLEVEL.OL$");
    });
}

void ExitProgram() {
    // A stop signal that came once the job was done, after the run's last
    // look for one (its last steps, a screen run's closing lines), still ends
    // the run with the stop's status and line; a reader of standard output
    // gone then adds nothing.
    if (Trap.Armed && Board.Stage == BoardStage::Finished && Run.StoppedBy.Kind == platform::StopKind::None) {
        const platform::Stop late = platform::PendingStop();
        if (late.Kind != platform::StopKind::None && late.Kind != platform::StopKind::ReaderGone) {
            Run.StoppedBy = late;
            Run.ExitStatus = platform::StopStatus(late);
        }
    }
    Trap.Armed = false;
    platform::CloseAllTextFiles();
    Run.ListChannel = 0;
    // A fresh list that was not written whole is not left behind.
    if (Run.ListUnfinished) {
        Run.ListUnfinished = false;
        platform::DeleteFile(ListWorkName);
    }
    ExitStep([] { RestoreOriginalLevels(); });
    // SECLEVEL.DAT, open (and locked) from the check on.
    CloseLevelFile();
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
        TextWindow();
        CursorTo(Console.ScreenRows, 79);
        TextColors(PcColor::LightGray, PcColor::Black);
        EndTextLine();
    });
    // What goes on standard error comes after the screen, on the restored terminal.
    platform::ConsoleStop();
    SayWhatTheStopLeft();
    if (!Run.ClosingNote.empty()) platform::PrintError(Run.ClosingNote);
    if (!Console.Silent && Errors.ErrorNumber == RunError::InputPastEnd && Errors.ErrorDetail == EndOfInputText)
        platform::PrintError("lvlorder: standard input: end of input where a key was wanted\n");
    Run.ExitStatus = StatusAfterOutput(Run.ExitStatus);
    platform::EndProcess(Run.ExitStatus);
}

int StatusAfterOutput(int status) {
    platform::CloseStandardOutput();
    std::string failure = platform::OutputFailure();
    if (failure.empty()) return status;
    std::string line = "lvlorder: write error: " + failure;
    if (Board.Stage == BoardStage::Finished) line += " (the job itself was done)";
    platform::PrintError(line + "\n");
    return status == 0 ? 1 : status;
}
