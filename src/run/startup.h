#pragma once
// The run's shared state and its start.

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "run/list_match.h"

#include "platform/terminal/console_platform.h"
#include "platform/dosview/dos_platform.h"

// Where the board's files stand in the run. The board's SECLEVEL.DAT is whole
// at every instant: the original up to the one rename that puts the new file
// in its place, the finished new file from then on.
// The previous SECLEVEL.OLD stays as it was until the job stands.
enum class BoardStage {
    Untouched,    // nothing of the board's level files has been changed
    OriginalKept, // KeepPath holds the original (a second name of it, or a whole copy);
                  // the new file is being built under NewPath; SECLEVEL.DAT is the original
    Replaced,     // the new file has taken SECLEVEL.DAT's name; the directory is not yet synced
    Standing,     // the new SECLEVEL.DAT is on disk: the job stands; the original under
                  // KeepPath is still to take SECLEVEL.OLD's name
    Finished,     // the new SECLEVEL.DAT and SECLEVEL.OLD are on disk
};

struct RunState {
    std::string DatPath;               // DataDir + SECLEVEL.DAT: the board's level file
    std::string OldPath;               // DataDir + SECLEVEL.OLD: the levels as they were before the run
    std::string NewPath;               // DataDir + SECLEVEL.$$$: the new SECLEVEL.DAT while it is built
    std::string KeepPath;              // DataDir + SECLEVEL.OL$: the original, until the new file stands
    platform::FileFacts LevelFacts;    // SECLEVEL.DAT as the run opened and loaded it
    bool OldWasThere = false;          // a SECLEVEL.OLD stood before the run (replaced only by a job that stands)
    bool ListMode = false;             // the run follows the edited SECLEVEL.LST
    std::uint16_t OldChannel = 0;      // SECLEVEL.DAT, every record is read from here; 0 when closed
    std::uint16_t DatChannel = 0;      // the new file under NewPath, every record is written here; 0 when closed
    bool NewFileFilled = false;        // a rewrite has put every loaded record into the new file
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
    BoardStage Stage = BoardStage::Untouched; // moved only by the board's job (run/board_job.h)
    int ExitStatus = 0;       // the process's exit status: 0 done or stopped by the operator, 1 a failure
                              // or a warning that nothing was done, 2 no usable command line or terminal,
                              // or what the host gives for the stop that ended the run (128 + its signal)
    platform::Stop StoppedBy; // the stop from outside that ended the run, kind None when none did
    std::string ClosingNote;  // a last line for standard error, after the failure's and the stop's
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
