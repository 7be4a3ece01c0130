#pragma once
// The one error trap. Every failure of the run ends here: two beeps, what went
// wrong on rows 20-23, a timed notice, and the orderly exit.

#include <cstdint>
#include <string>

struct ErrorState {
    std::string ErrorText;      // description set by a step before its failure can happen
    std::int16_t ErrorNumber = 0; // run-time error number that entered the trap, 0 for a direct entry
    std::string ErrorDetail;    // what the host said about the failure, for numbers above 72
    bool TrapArmed = false;     // armed by StartUp, disarmed by ExitProgram
    bool TrapRunning = false;   // a failure while the trap runs goes straight to the exit
};
extern ErrorState Errors;

// A run-time failure in flight: thrown where an operation fails, caught by
// StartUp, which hands it to ErrorTrap. Number 0 is a direct entry.
struct RunTimeError {
    int Number = 0;
    std::string Detail;
};

// The run is to end at once through the orderly exit: Ctrl-C at a key prompt
// (Signal 0, exit status 0) or a stop signal from outside (status 128 + Signal).
struct RunStopped {
    int Signal = 0;
};

// Abandons the running step with a run-time error.
[[noreturn]] void RaiseRunTimeError(int number, std::string detail = {});

// Raises the run-time error when number is not 0.
void CheckRunTime(int number);

// Raises the run-time error when number is not 0, with what the host said
// about the failure of the file operation that gave it.
void CheckFileOperation(int number);

// Direct entry, for a result word that is not 0: abandons the running step and
// enters the trap with ErrorNumber 0.
[[noreturn]] void EnterErrorTrap();

// The failure screen for Errors.ErrorNumber, then ExitProgram. Never returns.
[[noreturn]] void ErrorTrap();
