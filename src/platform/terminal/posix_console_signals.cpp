// The POSIX console's signals (see posix_console.cpp): every signal that
// would end the process raises the stop flag instead, the faults put the
// terminal back on their way out, and a suspend, a continue or a resize has
// the screen drawn again at the next wait.

#include "platform/terminal/console_stops.h"
#include "platform/terminal/posix_console_state.h"

#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace platform {

namespace posix_terminal {

volatile std::sig_atomic_t StopSignal = 0;
volatile std::sig_atomic_t RawModeSet = 0;     // the keyboard is in raw mode
volatile std::sig_atomic_t ScreenTaken = 0;    // the program's screen is on the terminal
volatile std::sig_atomic_t RefreshPending = 0; // resized or continued: draw the screen again
termios SavedForSignals{};
termios RawForSignals{};

// What puts the terminal's display back: scroll region reset (with the
// cursor kept where it is, since setting the region homes it), cursor shown,
// and last the terminal's own colours and attributes. What a suspend writes
// before the job stops: the same, with the cursor on the last row of the
// program's screen, where the shell's word about the stop goes on from
// (shells begin it on a new line). Both made at the start, read by the
// handlers.
char RestoreText[256];
std::size_t RestoreLength = 0;
char SuspendText[256];
std::size_t SuspendLength = 0;

namespace {

struct sigaction PreviousFatal[NSIG];

// Every signal whose default action ends the process, apart from the faults
// below: each one ends the run through the program's exit instead, with the
// board's files put right and the terminal restored. The real-time signals
// (SIGRTMIN..SIGRTMAX, known only at run time), where the host has them, are
// added to these.
constexpr int StopSignals[] = {
    SIGHUP,    SIGINT, SIGQUIT, SIGPIPE, SIGALRM, SIGTERM, SIGUSR1, SIGUSR2, SIGXCPU, SIGXFSZ, SIGVTALRM, SIGPROF,
#ifdef SIGIO
    SIGIO,
#endif
#if defined(SIGPOLL) && (!defined(SIGIO) || SIGPOLL != SIGIO)
    SIGPOLL,
#endif
#ifdef SIGPWR
    SIGPWR,
#endif
#ifdef SIGSTKFLT
    SIGSTKFLT,
#endif
};
// Faults of the program itself: the terminal is restored and the signal
// goes on to its default action (or to whoever had it before).
constexpr int FatalSignals[] = {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT, SIGTRAP, SIGSYS};

void StopHandler(int sig) { StopSignal = sig; }

// Async-signal-safe: write(2) only.
void WriteFromSignal(const char* p, std::size_t left) {
    while (left > 0) {
        ssize_t n = ::write(OutputFd, p, left);
        if (n < 0) {
            if (errno == EINTR) continue;
            break;
        }
        p += n;
        left -= static_cast<std::size_t>(n);
    }
}

// Async-signal-safe: write(2) and tcsetattr only.
void RestoreFromSignal() {
    // Only a screen that was taken is given back: a run without one writes no
    // control sequence into whatever its output is.
    if (ScreenTaken) WriteFromSignal(RestoreText, RestoreLength);
    if (RawModeSet) {
        ::tcsetattr(InputFd, TCSAFLUSH, &SavedForSignals);
        RawModeSet = 0;
    }
}

void FatalHandler(int sig, siginfo_t* info, void*) {
    RestoreFromSignal();
    // Hand the signal to whoever had it before (the default action, or a
    // sanitizer's report). A fault raised by the processor comes again when
    // the handler returns; one sent or raised is sent again, and so are a
    // trap and a refused system call, whose instruction is not run again.
    sigaction(sig, &PreviousFatal[sig], nullptr);
    if (info == nullptr || info->si_code <= 0 || sig == SIGABRT || sig == SIGTRAP || sig == SIGSYS) raise(sig);
}

// SIGTSTP, from the keyboard's Ctrl-Z (raised by the key read) or from
// outside: the terminal as the shell wants it, then the stop itself; when
// the job is continued, raw mode again and the screen drawn again at the
// next wait. The stop is SIGTSTP's own default action, which the system
// passes over when no shell could continue the job (an orphaned process
// group): the program then simply goes on. Async-signal-safe calls only.
void SuspendHandler(int) {
    int savedErrno = errno;
    bool raw = RawModeSet != 0;
    if (ScreenTaken) WriteFromSignal(SuspendText, SuspendLength);
    if (raw) ::tcsetattr(InputFd, TCSAFLUSH, &SavedForSignals);

    struct sigaction byDefault {
    }, ours{};
    byDefault.sa_handler = SIG_DFL;
    sigemptyset(&byDefault.sa_mask);
    sigaction(SIGTSTP, &byDefault, &ours);
    sigset_t tstp, before;
    sigemptyset(&tstp);
    sigaddset(&tstp, SIGTSTP);
    raise(SIGTSTP);                           // held back while this handler runs ...
    sigprocmask(SIG_UNBLOCK, &tstp, &before); // ... and taken here: the job stops
    sigprocmask(SIG_SETMASK, &before, nullptr);
    sigaction(SIGTSTP, &ours, nullptr);

    if (raw && RawModeSet) ::tcsetattr(InputFd, TCSANOW, &RawForSignals);
    if (ScreenTaken) RefreshPending = 1;
    errno = savedErrno;
}

// SIGCONT: after any stop (a suspend, SIGSTOP, SIGTTIN) the shell may have
// put its own modes on the terminal and drawn over the screen.
void ContinueHandler(int) {
    int savedErrno = errno;
    if (RawModeSet) ::tcsetattr(InputFd, TCSANOW, &RawForSignals);
    if (ScreenTaken) RefreshPending = 1;
    errno = savedErrno;
}

void ResizeHandler(int) {
    if (ScreenTaken) RefreshPending = 1;
}

// A signal that whoever started the program set to be ignored (nohup's
// SIGHUP, a background job's SIGINT and SIGQUIT, SIGTSTP under a shell
// without job control) stays ignored. One call a signal: the action is set
// and, where the signal was ignored, put back (the caller holds the signals
// back meanwhile; one that came is dropped with the ignored action).
void Take(int sig, const struct sigaction& action, struct sigaction* previous = nullptr) {
    struct sigaction was {};
    if (sigaction(sig, &action, &was) != 0) return; // not a signal this host has
    if (previous != nullptr) *previous = was;
    if ((was.sa_flags & SA_SIGINFO) == 0 && was.sa_handler == SIG_IGN) sigaction(sig, &was, nullptr);
}

} // namespace

// A stop signal's number as the stop the program is told of.
Stop StopOf(int sig) {
    if (sig == 0) return {};
    StopKind kind = StopKind::Other;
    if (sig == SIGINT)
        kind = StopKind::Interrupt;
    else if (sig == SIGQUIT)
        kind = StopKind::Quit;
    else if (sig == SIGTERM)
        kind = StopKind::Terminate;
    else if (sig == SIGHUP)
        kind = StopKind::HangUp;
    else if (sig == SIGPIPE)
        kind = StopKind::ReaderGone;
    return {kind, sig};
}

// What a key read gives once a stop has arrived.
KeyResult Stopped() { return {KeyStatus::Stopped, 0, StopOf(StopSignal)}; }

void InstallSignals() {
    sigset_t all, before;
    sigfillset(&all);
    sigprocmask(SIG_BLOCK, &all, &before);

    struct sigaction sa {};
    sa.sa_handler = StopHandler;
    sigemptyset(&sa.sa_mask);
    sa.sa_flags = 0; // no SA_RESTART: a wait is cut short and sees the flag
    for (int sig : StopSignals) Take(sig, sa);
#if defined(SIGRTMIN) && defined(SIGRTMAX) // not on macOS
    for (int sig = SIGRTMIN; sig <= SIGRTMAX; ++sig) Take(sig, sa);
#endif

    struct sigaction fatal {};
    fatal.sa_sigaction = FatalHandler;
    sigemptyset(&fatal.sa_mask);
    fatal.sa_flags = SA_SIGINFO;
    for (int sig : FatalSignals) Take(sig, fatal, &PreviousFatal[sig]);

    // These end no wait (poll and sleeps come back early whatever the flags
    // say); a file read or write in progress just goes on.
    struct sigaction screen {};
    sigemptyset(&screen.sa_mask);
    screen.sa_flags = SA_RESTART;
    screen.sa_handler = ResizeHandler;
    sigaction(SIGWINCH, &screen, nullptr);
    screen.sa_handler = ContinueHandler;
    sigaction(SIGCONT, &screen, nullptr);
    screen.sa_handler = SuspendHandler;
    Take(SIGTSTP, screen);

    sigprocmask(SIG_SETMASK, &before, nullptr);
}

} // namespace posix_terminal

using namespace posix_terminal;

void CatchStopSignals() { InstallSignals(); }

int StopStatus(const Stop& stop) { return 128 + stop.HostCode; }

std::string StopText(const Stop& stop) {
    const char* text = strsignal(stop.HostCode);
    return "signal " + std::to_string(stop.HostCode) + " (" +
           (text != nullptr ? text : "signal " + std::to_string(stop.HostCode)) + ")";
}

Stop PendingStop() { return StopOf(StopSignal); }

} // namespace platform
