#pragma once
// The one error trap. Every failure of the run ends here: two beeps, what went
// wrong on rows 20-23, a timed notice. The run driver then ends the run through
// the orderly exit.

#include <cstdint>
#include <string>

#include "platform/run_failure.h"
#include "platform/terminal/console_stops.h"

struct ErrorState {
    std::string ErrorText;                 // the failure's own words (RunTimeError::Text), shown first
    std::int16_t ErrorNumber = 0;          // run-time error number that entered the trap, 0 for a direct entry
    std::string ErrorDetail;               // what the host said about the failure, for numbers above 72
    FailureKind Kind = FailureKind::Other; // the failure's kind (RunTimeError::Kind)
    bool TrapRunning = false;              // a failure while the trap runs goes straight to the exit
};
extern ErrorState Errors;

// The failure screen for Errors.ErrorNumber and its timed notice. Returns the
// stop that cut it short (kind None when none did); a failure of the screen
// itself ends it early. The caller goes on to the exit.
platform::Stop ErrorTrap();
