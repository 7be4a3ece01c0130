#include "run/startup.h"

#include <cstdio>
#include <cstring>

#include "console/screen.h"
#include "dosservices/key_table.h"
#include "errors/error_trap.h"
#include "platform/console_platform.h"
#include "run/exit.h"
#include "run/main_sequence.h"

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

void ShowUsage() {
    std::printf("Usage: lvlorder\n"
                "\n"
                "Reorders the security levels in a Wildcat! 4.x board's SECLEVEL.DAT,\n"
                "alphabetically or in the order of an edited SECLEVEL.LST, and keeps the\n"
                "levels as they were in SECLEVEL.OLD. Run it in the board's directory, or\n"
                "with that directory on PATH (it looks for MAKEWILD.DAT). It takes no\n"
                "arguments; it asks its questions on the screen.\n"
                "\n"
                "  --help     show this text\n"
                "  --version  show the version\n");
}

} // namespace

void PrepareKeyTable() {
    // The table's memory is taken from the allocator, so there is no far heap to
    // measure and give back first: the budget is fixed.
    Run.TableBytes = KeyTableBytes;
    Run.TableNumber = 1;
    std::uint16_t eCode = 0;
    ManageTable(CreateTable, Run.TableNumber, Run.TableBytes, KeyTableCapacity, eCode);
    if (eCode != 0) EnterErrorTrap();
}

int StartUp(int argc, char** argv) {
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--help") == 0 || std::strcmp(argv[i], "-h") == 0) {
            ShowUsage();
            return 0;
        }
        if (std::strcmp(argv[i], "--version") == 0) {
            std::printf("lvlorder %s\n", LVLORDER_VERSION);
            return 0;
        }
    }

    // A size of 0 is a terminal that does not say; it is taken to be big enough.
    platform::TerminalInfo terminal = platform::ProbeTerminal();
    bool tooNarrow = terminal.Columns > 0 && terminal.Columns < NeededColumns;
    bool tooShort = terminal.Rows > 0 && terminal.Rows < NeededRows;
    if (terminal.IsTerminal && (tooNarrow || tooShort)) {
        std::printf("lvlorder needs a terminal of at least %d columns and %d rows; this one has %d columns and %d rows.\n",
                    NeededColumns, NeededRows, terminal.Columns, terminal.Rows);
        return 0;
    }

    platform::ConsoleStart();
    RunUnderTrap([] {
        PrepareKeyTable();
        RunMainSequence();
    });
}

void RunUnderTrap(const std::function<void()>& steps) {
    Errors.TrapArmed = true;
    try {
        steps();
    } catch (const RunTimeError& failure) {
        Errors.ErrorNumber = static_cast<std::int16_t>(failure.Number);
        Errors.ErrorDetail = failure.Detail;
        ErrorTrap();
    } catch (const RunStopped& stop) {
        Run.ExitStatus = stop.Signal != 0 ? 128 + stop.Signal : 0;
        ExitProgram();
    }
    ExitProgram();
}
