#pragma once
// The run's shared state and its start.

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "run/list_match.h"

#include "platform/terminal/console_stops.h"
#include "platform/dosview/dos_platform.h"

// What belongs to the whole run; the board's files, their channels and
// their stage are the board's own record (Board, run/board_job.h).
struct RunState {
    bool ListMode = false;             // the run follows the edited SECLEVEL.LST
    std::uint16_t TableNumber = 0;     // the level key table, 1 once it exists
    std::int32_t TableBytes = 0;       // the table's byte budget at creation
    std::uint16_t KeyCount = 0;        // keys put (the records of SECLEVEL.OLD)
    std::uint16_t MaxKeyLen = 0;       // longest key put, the width keys are fetched at
    bool FormatError = false;          // the edited list broke its rules
    std::string FormatFault;           // which list line is at fault, and why
    std::vector<ListFault> ListFaults; // every fault of a refused list, in line order
    std::string ListName;              // how the faults name the list
    std::string RecordBuffer;          // the load's record buffer: a record's name
    int ListChannel = 0;               // SECLEVEL.LST while open, else 0
    bool ListUnfinished = false;       // a fresh list stands under ListWorkName, not yet put in place
    int ExitStatus = 0;                // the process's exit status: 0 done or stopped by the operator, 1 a failure
                                       // or a warning that nothing was done, 2 no usable command line or terminal,
                                       // or what the host gives for the stop that ended the run (128 + its signal)
    platform::Stop StoppedBy;          // the stop from outside that ended the run, kind None when none did
    std::string ClosingNote;           // a last line for standard error, after the failure's and the stop's
                                       // (where an edit of the order was kept); "" none
};
extern RunState Run;

extern const char* const ListFileName; // "SECLEVEL.LST", in the current directory
extern const char* const ListWorkName; // "SECLEVEL.LS$": a fresh list while it is written, beside it

// The program's entry: the command line, start-up, the main sequence or a run
// without a screen, the exit. Returns only when no run starts (--help,
// --version, a command line not understood, no terminal for the screen),
// with the exit status.
int StartUp(int argc, char** argv);

// Where the terminal cannot take the program's screen (standard output no
// terminal, a type that cannot draw it, a size below 80x24): says why in one
// line on standard error and returns the exit status, 2. Returns 0 where it
// can. Nothing is written to the terminal itself.
int RefuseScreenTerminal();

// Arms the trap and runs the steps; a failure in them goes to ErrorTrap, a
// stop to ExitProgram, and their end to ExitProgram. Never returns.
[[noreturn]] void RunUnderTrap(const std::function<void()>& steps);
