// The POSIX console's keys (see posix_console.cpp): the keyboard read in
// raw mode from standard input, each keystroke decoded whole, Ctrl-Z a
// suspend of the job; every wait for a key first draws the screen again
// where it is due.

#include "platform/terminal/console_screen.h"
#include "platform/terminal/posix_console_state.h"

#include <poll.h>
#include <signal.h>
#include <unistd.h>

#include <cerrno>

namespace platform {

namespace posix_terminal {

namespace {

constexpr int EscapeWaitMs = 50; // how long an Escape waits for the rest of a sequence
constexpr int CtrlZ = 0x1A;

// Ctrl-Z at the keyboard: suspended as by SIGTSTP from outside (see
// SuspendHandler); what was typed with it is dropped.
void Suspend() {
    Flush();
    raise(SIGTSTP);
    Term.In.clear();
    ServiceScreen();
}

// Waits until a byte can be read or the time is up (a negative time: no
// limit) or a stop signal came; a wait without limit also ends when the
// screen is to be drawn again. True when reading will not block.
bool WaitForInput(int timeoutMs) {
    auto deadline = Clock::now() + std::chrono::milliseconds(timeoutMs);
    for (bool first = true;; first = false) {
        if (StopSignal != 0) return false;
        if (timeoutMs < 0 && RefreshPending) return false;
        int slice = 100; // a signal between the check and the poll is seen in this time
        if (timeoutMs >= 0) {
            auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
            if (left <= 0 && !first) return false;
            if (left < 0) left = 0;
            if (left < slice) slice = static_cast<int>(left);
        }
        pollfd p{InputFd, POLLIN, 0};
        int rc = ::poll(&p, 1, slice);
        if (rc > 0) return true; // data, or hang-up / error that read will report
        if (rc < 0 && errno != EINTR) return true;
        if (timeoutMs == 0) return false;
    }
}

// Reads what is there into the input buffer. False at end of input.
bool ReadAvailable() {
    char buf[256];
    for (;;) {
        ssize_t n = ::read(InputFd, buf, sizeof buf);
        if (n > 0) {
            Term.In.append(buf, static_cast<std::size_t>(n));
            return true;
        }
        if (n == 0) {
            Term.InputEnded = true;
            return false;
        }
        if (errno == EINTR) {
            if (StopSignal != 0) return true;
            continue;
        }
        if (errno == EAGAIN || errno == EWOULDBLOCK) return true;
        Term.InputEnded = true; // EIO on a terminal that has gone away
        return false;
    }
}

// One keystroke from the buffer, reading more where a sequence has begun.
// NoKey when the buffer is empty.
KeyResult TakeKey() {
    if (Term.In.empty()) return {KeyStatus::NoKey, 0, {}};
    auto key = posix_console::DecodeKey(Term.Chars, Term.In, Term.InputEnded);
    while (!key.Complete) {
        // The start of a longer keystroke: its rest follows at once when it is one.
        bool more = !Term.InputEnded && WaitForInput(EscapeWaitMs) && ReadAvailable();
        key = posix_console::DecodeKey(Term.Chars, Term.In, !more || Term.InputEnded);
    }
    Term.In.erase(0, key.Length);
    return {KeyStatus::Key, key.Code, {}, key.Scan, key.Shift};
}

// A keystroke that is an answer: Ctrl-Z at the terminal suspends the job
// instead, and while the terminal is too small no key is taken.
bool IsAnswer(const KeyResult& key) {
    if (key.Status != KeyStatus::Key) return false;
    if (key.Code == CtrlZ && Term.RawMode) {
        Suspend();
        return false;
    }
    return !Term.TooSmall;
}

} // namespace

} // namespace posix_terminal

using namespace posix_terminal;

KeyResult PollKey() {
    ServiceScreen();
    Flush();
    if (StopSignal != 0) return Stopped();
    if (TellResized()) return {KeyStatus::Resized, 0, {}};
    if (Term.In.empty() && !Term.InputEnded && WaitForInput(0)) ReadAvailable();
    if (StopSignal != 0) return Stopped();
    for (;;) {
        KeyResult key = TakeKey();
        if (key.Status == KeyStatus::NoKey) break;
        if (IsAnswer(key)) return key;
    }
    if (StopSignal != 0) return Stopped();
    if (Term.InputEnded) return {KeyStatus::EndOfInput, 0, {}};
    return {KeyStatus::NoKey, 0, {}};
}

KeyResult ReadKey() {
    for (;;) {
        ServiceScreen();
        Flush();
        if (StopSignal != 0) return Stopped();
        if (TellResized()) return {KeyStatus::Resized, 0, {}};
        KeyResult key = TakeKey();
        if (IsAnswer(key)) return key;
        if (key.Status == KeyStatus::Key) continue; // taken, but no answer
        if (Term.InputEnded) return {KeyStatus::EndOfInput, 0, {}};
        if (WaitForInput(-1)) ReadAvailable();
    }
}

} // namespace platform
