#include "run/startup.h"

#include <new>

#include "console/screen.h"
#include "dosservices/key_table.h"
#include "errors/error_trap.h"
#include "platform/terminal/console_editor.h"
#include "platform/terminal/console_screen.h"
#include "platform/terminal/console_stops.h"
#include "platform/terminal/console_streams.h"
#include "platform/host/host_errors.h"
#include "platform/memory_platform.h"
#include "platform/visible_text.h"
#include "run/exit.h"
#include "run/command_line.h"
#include "run/main_sequence.h"
#include "run/modes.h"
#include "wildcat/makewild_reader.h"
#include "platform/result_codes.h"
#include "run/board_job.h"

RunState Run;

const char* const ListFileName = "SECLEVEL.LST";
const char* const ListWorkName = "SECLEVEL.LS$";

namespace {

constexpr int NeededColumns = 80;
constexpr int NeededRows = 24;

// The table's budget: the index of 1001 descriptors and the reserve take 5,264
// bytes, the heap the rest. 65,536 bytes leave a heap of 60,262 free bytes,
// room for 4,017 twelve-byte keys with their 3-byte headers: four times the
// 1000 levels a board can have.
constexpr std::int32_t KeyTableBytes = 65536;
constexpr std::uint16_t KeyTableCapacity = MaxLevels;

constexpr unsigned long StartMemory = 128UL * 1024;
const char* const NoMemoryLine = "lvlorder: Cannot allocate memory\n";

} // namespace

// The command line, then a run or its refusal.
static int StartUpSteps(int argc, char** argv);

// The level key table, made once for the run with its fixed budget.
static void PrepareKeyTable() {
    // The table's memory is taken from the allocator, so there is no far heap to
    // measure and give back first: the budget is fixed.
    Run.TableBytes = KeyTableBytes;
    Run.TableNumber = 1;
    std::uint16_t eCode = 0;
    ManageTable(CreateTable, Run.TableNumber, Run.TableBytes, KeyTableCapacity, eCode);
    if (eCode != 0) Refuse(std::string("The level table: ") + platform::HostErrorText(platform::HostError::NoMemory));
}

int RefuseScreenTerminal() {
    platform::TerminalInfo terminal = platform::ProbeTerminal();
    if (!terminal.IsTerminal) {
        platform::PrintError("lvlorder: standard output is not a terminal; use " + ModeOptionList(false) +
                             "\nTry 'lvlorder --help'.\n");
        return StatusAfterOutput(2);
    }
    // Nothing is written to a terminal that cannot show the screen.
    if (!terminal.ScreenFault.empty()) {
        platform::PrintError("lvlorder: " + terminal.ScreenFault + "; use " + ModeOptionList(true) + "\n");
        return 2;
    }
    // A size of 0 is a terminal that does not say; it is taken to be big enough.
    bool tooNarrow = terminal.Columns > 0 && terminal.Columns < NeededColumns;
    bool tooShort = terminal.Rows > 0 && terminal.Rows < NeededRows;
    if (tooNarrow || tooShort) {
        // In the words of the console's notice for a terminal made too small.
        platform::PrintError("lvlorder: the terminal is " + std::to_string(terminal.Columns) + "x" +
                             std::to_string(terminal.Rows) + "; the screen needs at least " +
                             std::to_string(NeededColumns) + "x" + std::to_string(NeededRows) + "\n");
        return 2;
    }

    return 0;
}

int StartUpSteps(int argc, char** argv) {
    // Before anything opens a file: no board file may become standard input,
    // output or error.
    platform::GuardStandardDescriptors();

    CommandLine line = ReadCommandLine(argc, argv);
    if (!line.Fault.empty()) {
        platform::PrintError("lvlorder: " + platform::VisibleText(line.Fault) + "\nTry 'lvlorder --help'.\n");
        return StatusAfterOutput(2);
    }
    if (line.Help) {
        platform::PrintOutput(UsageText());
        return StatusAfterOutput(0);
    }
    if (line.Version) {
        platform::PrintOutput(VersionText());
        return StatusAfterOutput(0);
    }
    Wildcat.BoardDirectory = line.BoardDirectory;

    if (line.Mode != nullptr && line.Mode->Terminal != nullptr && !platform::TerminalOnInputAndOutput()) {
        platform::PrintError(std::string("lvlorder: --") + line.Mode->Name +
                             " needs a terminal on standard input and output; without one use " + line.Mode->Terminal +
                             "\nTry 'lvlorder --help'.\n");
        return 2;
    }
    if (line.Mode != nullptr && (line.Mode->Takes & TakesScreen) != 0)
        if (int refused = RefuseScreenTerminal()) return refused;
    if (line.Mode != nullptr) {
        // The same steps as the screen run, with nothing drawn (a mode that
        // draws the screen takes the console once it has found the board).
        Console.Silent = true;
        platform::CatchStopSignals();
        RunUnderTrap([&] {
            PrepareKeyTable();
            line.Mode->Run(line);
        });
    }

    if (int refused = RefuseScreenTerminal()) return refused;

    platform::ConsoleStart();
    RunUnderTrap([] {
        PrepareKeyTable();
        RunMainSequence();
    });
}

int StartUp(int argc, char** argv) {
    // The least memory a run takes, tried before anything is begun: without
    // it even a failure could not be reported in due form (the C++ run-time
    // sets its reserve for exceptions aside before the program starts, out
    // of the same memory).
    if (!platform::MemoryAvailable(StartMemory)) {
        platform::PrintError(NoMemoryLine);
        return 1;
    }
    try {
        return StartUpSteps(argc, argv);
    } catch (const std::bad_alloc&) {
        // Before any run began: nothing of the board has been touched.
        platform::PrintError(NoMemoryLine);
        return 1;
    }
}

// The failure reported, exit status 1: without a screen one line on standard
// error; with one, before anything else the board keeps its original
// records, then the failure screen (a stop signal that cuts it short gives
// its own status). Its run-time number is worked out here, and only here.
static void ReportFailure(const RunTimeError& failure) {
    Errors.ErrorNumber = static_cast<std::int16_t>(failure.Direct ? 0 : platform::RunTimeNumberOf(failure.Why));
    Errors.ErrorDetail = failure.Why.Text();
    Errors.ErrorText = failure.Text;
    Errors.Kind = failure.Kind;
    Run.ExitStatus = 1;
    if (Console.Silent) {
        ReportFailureWithoutScreen();
        return;
    }
    RestoreOriginalLevels();
    const platform::Stop stop = ErrorTrap();
    if (stop.Kind != platform::StopKind::None) {
        Run.ExitStatus = platform::StopStatus(stop);
        Run.StoppedBy = stop;
    }
}

void RunUnderTrap(const std::function<void()>& steps) {
    Trap.Armed = true;
    try {
        steps();
        // A stop that came at the very end still sets the exit status.
        CheckForStop();
    } catch (const RunTimeError& failure) {
        ReportFailure(failure);
    } catch (const std::bad_alloc&) {
        // Out of memory is a failure like any other: run-time error 7, the
        // board put back as it was, the failure screen or its line.
        ReportFailure(RunTimeError{platform::FailureOf(platform::ErrorKind::NoMemory), false, {}});
    } catch (const RunStopped& stop) {
        // A stop signal gives its status, also once the job is finished (the
        // stop's line then says SECLEVEL.DAT is the finished result); a
        // reader of standard output gone after the job adds nothing to it.
        // A stop by the operator (Ctrl-C at a key) keeps the status the run had.
        const bool readerGoneAfterJob =
            Board.Stage == BoardStage::Finished && stop.By.Kind == platform::StopKind::ReaderGone;
        if (stop.By.Kind != platform::StopKind::None && !readerGoneAfterJob)
            Run.ExitStatus = platform::StopStatus(stop.By);
        Run.StoppedBy = stop.By;
    }
    ExitProgram();
}
