#pragma once
// How a step of the run fails or is stopped: the two things that travel from
// the step that met them to the run driver (RunUnderTrap), and the helpers
// that raise them. Every folder above may raise them; only the run driver
// catches them (and the exit, which lets none stop it).

#include <cstdint>
#include <string>

#include "platform/console_platform.h"
#include "platform/dos_platform.h"

// The kinds of failure that a caller must tell apart from the rest.
enum class FailureKind {
    Other,
    NoConfiguration, // MAKEWILD.DAT was not found (or could not be read) where the run looked
};

// A run-time failure in flight: thrown where an operation fails. Number 0 is
// a direct entry into the error trap (a result word that was not 0, or a
// check that failed, with Text telling what).
struct RunTimeError {
    int Number = 0;
    std::string Detail; // what the host said, shown for numbers without a text of their own
    std::string Text;   // the failure's own words, shown above the trap's lines; "" for none
    FailureKind Kind = FailureKind::Other;
};

// The run is to end at once through the orderly exit: Ctrl-C at a key prompt
// (By of kind None; the exit status stays) or a stop from outside (the
// status platform::StopStatus gives for it).
struct RunStopped {
    platform::Stop By;
};

// What a key read that meets the end of standard input fails with (run-time
// error 62): the keyboard has nothing left to answer with.
inline constexpr const char* EndOfInputText = "End of input where a key was wanted";

// Armed by start-up, disarmed when the exit begins: while it is armed a
// failure enters the error trap and a stop signal ends the run.
struct TrapState {
    bool Armed = false;
};
inline TrapState Trap;

// Abandons the running step with a run-time error; text: the failure's own
// words, where it has any.
[[noreturn]] inline void RaiseRunTimeError(int number, std::string detail = {}, std::string text = {}) {
    throw RunTimeError{number, std::move(detail), std::move(text)};
}

// Raises the run-time error when number is not 0.
inline void CheckRunTime(int number) {
    if (number != 0) RaiseRunTimeError(number);
}

// Raises the run-time error when number is not 0, with what the host said
// about the failure of the file operation that gave it.
inline void CheckFileOperation(int number) {
    if (number != 0) RaiseRunTimeError(number, platform::LastFailureText());
}

// Direct entry: abandons the running step and enters the trap with ErrorNumber 0,
// and with text, where the failure has words of its own.
[[noreturn]] inline void EnterErrorTrap(std::string text = {}) { throw RunTimeError{0, {}, std::move(text)}; }

// A result word of a file or table service: anything but 0 is a direct entry.
inline void CheckResult(std::uint16_t eCode) {
    if (eCode != 0) EnterErrorTrap();
}
