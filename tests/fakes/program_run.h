#pragma once
// Runs the program inside the test process, on the fake console.

#include <string>
#include <vector>

#include "errors/error_trap.h"
#include "fakes/fake_console.h"
#include "run/startup.h"

// Closes what the last run left open and clears every shared record of the
// program, as at the start of a process.
void ResetProgramState();

// ResetProgramState, then the program's entry, as if started with no
// arguments; returns the exit status it ended with.
int RunProgram();

// The same, as if started with these arguments after the program's name.
int RunProgramWith(const std::vector<std::string>& args);

// Runs one step as inside a run, with the trap armed, through to the exit;
// returns the exit status.
template <typename Step>
int RunStep(Step step) {
    try {
        RunUnderTrap(step);
    } catch (const FakeProcessEnd& end) {
        return end.Status;
    }
}
