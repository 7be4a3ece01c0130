// The Windows console's stops (see windows_console.cpp): the console's
// control events become the stop numbers the program knows from POSIX.

#include "platform/terminal/console_stops.h"
#include "platform/terminal/windows_console_state.h"

#include <string>

namespace platform {

namespace windows_console {

std::atomic<int> StopNumber{0};
// The thread that reads a typed line, while it waits in the console's read
// (which a stop must end: Wine's console goes on waiting after a Ctrl-C).
std::atomic<HANDLE> LineReader{nullptr};
HANDLE StopEvent = nullptr; // set with every stop, so that waits end at once
HANDLE KeyEvent = nullptr;  // set with a Ctrl-C taken as a key
std::atomic<bool> KeysAreRaw{false};
std::atomic<int> CtrlCKeys{0};       // Ctrl-C keystrokes that came as events
std::atomic<bool> EditorRuns{false}; // Ctrl-C and Ctrl-Break are the operator's editor's

// The stop the program is told of for a number of StopNumber.
Stop StopOf(int number) {
    switch (number) {
    case 0:
        return {};
    case StopHangUp:
        return {StopKind::HangUp, number};
    case StopInterrupt:
        return {StopKind::Interrupt, number};
    case StopPipe:
        return {StopKind::ReaderGone, number};
    case StopTerminate:
        return {StopKind::Terminate, number};
    default:
        return {StopKind::Other, number};
    }
}

// What a key read gives once a stop has arrived.
KeyResult Stopped() { return {KeyStatus::Stopped, 0, StopOf(StopNumber)}; }

void RaiseStop(int number) {
    int expected = 0;
    StopNumber.compare_exchange_strong(expected, number);
    if (StopEvent) SetEvent(StopEvent);
    if (HANDLE reader = LineReader.load()) CancelSynchronousIo(reader);
}

namespace {

BOOL WINAPI ControlHandler(DWORD event) {
    if ((event == CTRL_C_EVENT || event == CTRL_BREAK_EVENT) && EditorRuns) return TRUE;
    switch (event) {
    case CTRL_C_EVENT:
        // While the keyboard is read raw, Ctrl-C is a keystroke, as at the
        // POSIX terminal; a console that still sends the event for it (Wine's
        // does) has it taken at the next key read.
        if (KeysAreRaw) {
            CtrlCKeys.fetch_add(1);
            if (KeyEvent) SetEvent(KeyEvent);
            return TRUE;
        }
        RaiseStop(StopInterrupt);
        return TRUE;
    case CTRL_BREAK_EVENT:
        RaiseStop(StopInterrupt);
        return TRUE;
    case CTRL_CLOSE_EVENT:
    case CTRL_LOGOFF_EVENT:
    case CTRL_SHUTDOWN_EVENT:
        RaiseStop(event == CTRL_CLOSE_EVENT ? StopHangUp : StopTerminate);
        // The process ends when this returns: the program's exit runs meanwhile.
        for (int i = 0; i < 100 && !Exiting; ++i) Sleep(50);
        return TRUE;
    default:
        return FALSE;
    }
}

} // namespace

} // namespace windows_console

using namespace windows_console;

void CatchStopSignals() {
    if (!StopEvent) StopEvent = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    if (!KeyEvent) KeyEvent = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    SetConsoleCtrlHandler(ControlHandler, TRUE);
}

int StopStatus(const Stop& stop) { return 128 + stop.HostCode; }

// The stops the console's events give, named as the C library on Linux
// names their signals.
std::string StopText(const Stop& stop) {
    std::string name;
    switch (stop.Kind) {
    case StopKind::HangUp:
        name = "Hangup";
        break;
    case StopKind::Interrupt:
        name = "Interrupt";
        break;
    case StopKind::ReaderGone:
        name = "Broken pipe";
        break;
    case StopKind::Terminate:
        name = "Terminated";
        break;
    default:
        name = "Signal " + std::to_string(stop.HostCode);
    }
    return "signal " + std::to_string(stop.HostCode) + " (" + name + ")";
}

Stop PendingStop() { return StopOf(StopNumber); }

} // namespace platform
