#include "run/startup.h"

#include "console/screen.h"
#include "dosservices/key_table.h"
#include "errors/error_trap.h"
#include "platform/console_platform.h"
#include "run/exit.h"
#include "run/command_line.h"
#include "run/edit.h"
#include "run/main_sequence.h"
#include "run/modes.h"
#include "wildcat/makewild_reader.h"

RunState Run;

const char* const ListFileName = "SECLEVEL.LST";

namespace {

constexpr int NeededColumns = 80;
constexpr int NeededRows = 24;

// The table's budget: the index of 1001 descriptors and the reserve take 5,264
// bytes, the heap the rest. 65,536 bytes leave a heap of 60,262 free bytes,
// room for 4,017 twelve-byte keys with their 3-byte headers: four times the
// 1000 levels a board can have.
constexpr std::int32_t KeyTableBytes = 65536;
constexpr std::uint16_t KeyTableCapacity = 1000;

} // namespace

void PrepareKeyTable() {
    // The table's memory is taken from the allocator, so there is no far heap to
    // measure and give back first: the budget is fixed.
    Run.TableBytes = KeyTableBytes;
    Run.TableNumber = 1;
    std::uint16_t eCode = 0;
    ManageTable(CreateTable, Run.TableNumber, Run.TableBytes, KeyTableCapacity, eCode);
    CheckResult(eCode);
}

int StartUp(int argc, char** argv) {
    // Before anything opens a file: no board file may become standard input,
    // output or error.
    platform::GuardStandardDescriptors();

    CommandLine line = ReadCommandLine(argc, argv);
    if (!line.Fault.empty()) {
        platform::PrintText("lvlorder: " + line.Fault + "\nTry 'lvlorder --help'.\n", true);
        return 2;
    }
    if (line.Help) {
        platform::PrintText(UsageText(), false);
        return 0;
    }
    if (line.Version) {
        platform::PrintText(VersionText(), false);
        return 0;
    }
    Wildcat.BoardDirectory = line.BoardDirectory;

    if (line.Mode == RunMode::Edit && !platform::TerminalOnInputAndOutput()) {
        platform::PrintText(
            "lvlorder: --edit needs a terminal on standard input and output; without one use "
            "--apply FILE\nTry 'lvlorder --help'.\n",
            true);
        return 2;
    }
    if (line.Mode != RunMode::Screen) {
        // The same steps as the screen run, with nothing drawn.
        Console.Silent = true;
        platform::CatchStopSignals();
        RunUnderTrap([&] {
            PrepareKeyTable();
            switch (line.Mode) {
            case RunMode::Show:
                ShowBoard(line.Json);
                break;
            case RunMode::Sort:
                SortWithoutScreen(line.ReplaceOld, line.DryRun);
                break;
            case RunMode::Apply:
                ApplyWithoutScreen(line.ListFile, line.ReplaceOld, line.DryRun);
                break;
            case RunMode::Undo:
                UndoLastRun(line.DryRun);
                break;
            case RunMode::Edit:
                EditOrder(line.ReplaceOld, line.DryRun);
                break;
            case RunMode::Screen:
                break;
            }
        });
    }

    platform::TerminalInfo terminal = platform::ProbeTerminal();
    if (!terminal.IsTerminal) {
        platform::PrintText(
            "lvlorder: standard output is not a terminal; without a screen use --show, --sort, "
            "--apply FILE or --undo\nTry 'lvlorder --help'.\n",
            true);
        return 2;
    }
    // A size of 0 is a terminal that does not say; it is taken to be big enough.
    bool tooNarrow = terminal.Columns > 0 && terminal.Columns < NeededColumns;
    bool tooShort = terminal.Rows > 0 && terminal.Rows < NeededRows;
    if (tooNarrow || tooShort) {
        platform::PrintText("lvlorder needs a terminal of at least " + std::to_string(NeededColumns) + " columns and " +
                                std::to_string(NeededRows) + " rows; this one has " + std::to_string(terminal.Columns) +
                                " columns and " + std::to_string(terminal.Rows) + " rows.\n",
                            false);
        return 0;
    }

    platform::ConsoleStart();
    RunUnderTrap([] {
        PrepareKeyTable();
        RunMainSequence();
    });
}

void RunUnderTrap(const std::function<void()>& steps) {
    Trap.Armed = true;
    try {
        steps();
        // A stop that came at the very end still sets the exit status.
        CheckForStop();
    } catch (const RunTimeError& failure) {
        Errors.ErrorNumber = static_cast<std::int16_t>(failure.Number);
        Errors.ErrorDetail = failure.Detail;
        if (Console.Silent) {
            ReportFailureWithoutScreen();
        } else {
            // Before anything else the board keeps its original records; then
            // the failure screen.
            RestoreOriginalLevels();
            if (int signal = ErrorTrap()) Run.ExitStatus = 128 + signal;
        }
    } catch (const RunStopped& stop) {
        // A job that stands is done: a stop that comes after it changes nothing,
        // the exit status included.
        if (Run.Stage != BoardStage::Finished) Run.ExitStatus = stop.Signal != 0 ? 128 + stop.Signal : 0;
    }
    ExitProgram();
}
