#pragma once
// How a step of the run fails or is stopped: the two things that travel from
// the step that met them to the run driver (RunUnderTrap), and the helpers
// that raise them. Every folder above may raise them; only the run driver
// catches them (and the exit, which lets none stop it).

#include <cstdint>
#include <string>

#include "platform/terminal/console_stops.h"
#include "platform/failure.h"

// The kinds of failure that a caller must tell apart from the rest.
enum class FailureKind {
    Other,
    NoConfiguration, // MAKEWILD.DAT was not found (or could not be read) where the run looked
};

// A failure in flight: thrown where a step fails, caught only by the run
// driver, which hands it to the error trap. It carries its own explanation
// (Why: what failed, with the host's words), from which the trap works out
// the run-time error number it shows; a direct entry shows number 0.
struct RunTimeError {
    platform::Failure Why; // what failed; no failure where the step's own words (Text) say it all
    bool Direct = false;   // a direct entry: a result word that was not 0, or a check that failed
    std::string Text;      // the failure's own words, shown above the trap's lines; "" for none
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

// The ways a step ends the run with a failure (those that warn and end are
// the run's own: run/board_steps.h). Each throws; only the run driver
// catches.

// A run-time error: the step failed as why says (the trap shows its
// run-time number), with text, the failure's own words, where it has any.
[[noreturn]] inline void Fail(platform::Failure why, std::string text = {}) {
    throw RunTimeError{std::move(why), false, std::move(text)};
}

// Fail, when there is a failure.
inline void Check(const platform::Failure& why) {
    if (why) Fail(why);
}

// A direct entry (number 0) with the run's own words: the run will not go on,
// and text says why (a check that failed, a board file it cannot work on).
[[noreturn]] inline void Refuse(std::string text) { throw RunTimeError{{}, true, std::move(text)}; }

// A result word of a file or table service: anything but 0 is a direct entry,
// explained by what the service handed back with it (for the line of a run
// without a screen; the screen shows no words for it).
inline void CheckResult(std::uint16_t eCode, const platform::Failure& why = {}) {
    if (eCode != 0) throw RunTimeError{why, true, {}};
}

// The same for a call on the board's files that answers as a DOS service
// does (platform/dosview/dos_platform.h): a failure is a direct entry.
inline void CheckResult(const platform::Failure& why) {
    if (why) throw RunTimeError{why, true, {}};
}
