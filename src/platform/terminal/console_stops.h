#pragma once
// What ends a run from outside, in the program's own terms: a stop of a
// StopKind, with the exit status and the words that belong to it, never a
// signal or an error number. The POSIX terminal has them from its signals
// (posix_console_signals.cpp), the Windows console from the console's
// control events (windows_console_stops.cpp), the tests from a script
// (tests/fakes/fake_console_stops.cpp). None of these calls throws.

#include <string>

namespace platform {

// What ends a run from outside (see ConsoleStart), in the program's terms.
enum class StopKind {
    None,       // no stop
    Interrupt,  // the interrupt from the keyboard (SIGINT; Ctrl-C or Ctrl-Break at a Windows console)
    Quit,       // the quit from the keyboard (SIGQUIT)
    Terminate,  // asked to end (SIGTERM; on Windows, the user logs off or the system shuts down)
    HangUp,     // the terminal has gone: it hung up, a write to it failed, its window was closed
    ReaderGone, // the reader of standard output has gone (a pipe without reader)
    Other,      // any other stop (SIGUSR1, SIGALRM, the real-time signals, ...)
};

// A stop as the host reported it. The layers above ask its kind, and the two
// calls below for its exit status and its words; HostCode is the host's own
// number for it (on POSIX the signal's), for the platform alone.
struct Stop {
    StopKind Kind = StopKind::None;
    int HostCode = 0;
};

// For a run without a screen: the stop signals are caught as ConsoleStart
// (console_screen.h) catches them (PendingStop reports them), and the
// terminal is left as it is.
void CatchStopSignals();

// A stop (see ConsoleStart) that has arrived from outside and not yet been
// acted on, else one of kind None. An output that has gone away under a
// write counts as one too: ReaderGone when the reader of a pipe has gone
// (as SIGPIPE), HangUp when the terminal has (as SIGHUP: the write failed
// with EIO or ENXIO). Once output has failed so, nothing more is written.
Stop PendingStop();

// The exit status of a run that the stop ended: 128 + the signal's number, as
// a shell reports a process the signal ended (the Windows console gives its
// stops the same numbers).
int StopStatus(const Stop& stop);

// The stop named for a line about it: "signal 15 (Terminated)".
std::string StopText(const Stop& stop);

} // namespace platform
