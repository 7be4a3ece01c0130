#pragma once
// Runs the program inside the test process, on the fake console.

#include <string>

// Clears every shared record of the program, as at the start of a process.
void ResetProgramState();

// ResetProgramState, then the program's entry, as if started with no
// arguments; returns the exit status it ended with.
int RunProgram();

// Runs one step of the program with the trap armed, as inside a run, and
// returns how the run ended: the exit status when the step ended the run,
// or -1 when the step returned.
template <typename Step>
int RunStep(Step step);

// The exception types the program and the fake console throw.
#include "errors/error_trap.h"
#include "fakes/fake_console.h"

void ArmTrapForTest();
// Hands a failure in flight to the trap, as the program's entry does.
int FinishRunLikeStartUp(const RunTimeError* failure, const RunStopped* stop);

template <typename Step>
int RunStep(Step step) {
    ArmTrapForTest();
    try {
        try {
            step();
        } catch (const RunTimeError& failure) {
            return FinishRunLikeStartUp(&failure, nullptr);
        } catch (const RunStopped& stop) {
            return FinishRunLikeStartUp(nullptr, &stop);
        }
    } catch (const FakeProcessEnd& end) {
        return end.Status;
    }
    return -1;
}
