// The clock, the pauses and the tone on Windows (see windows_console.cpp):
// the local time of day, a pause that a stop ends at once, and the console's
// bell for a tone. The pause and the tone's wait look after the screen as the
// key reads do.

#include "platform/terminal/console_clock.h"
#include "platform/terminal/windows_console_state.h"

namespace platform {

using namespace windows_console;

namespace {

constexpr double TicksPerSecond = 18.2;

} // namespace

void PlayTone(int /*frequency*/, int ticks) {
    if (ticks <= 0) return;
    ServiceScreen();
    auto now = Clock::now();
    while (StopNumber == 0 && Clock::now() < Con.ToneEnds) {
        ServiceScreen();
        Sleep(20);
    }
    if (now < Con.ToneEnds) now = Clock::now();
    Flush();
    if (Con.OutputIsConsole && !OutputGone) WriteTo(Con.Out, "\a", false);
    Con.ToneEnds =
        now + std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(ticks / TicksPerSecond));
}

double ClockSeconds() {
    SYSTEMTIME t{};
    GetLocalTime(&t);
    return t.wHour * 3600 + t.wMinute * 60 + t.wSecond + (t.wMilliseconds / 10) / 100.0;
}

void WaitSeconds(double seconds) {
    ServiceScreen();
    Flush();
    if (!(seconds > 0)) return;
    const DWORD ms = static_cast<DWORD>(seconds * 1000 + 0.5);
    if (StopEvent)
        WaitForSingleObject(StopEvent, ms); // a stop ends it early
    else
        Sleep(ms);
}

DateTime LocalDateTime() {
    SYSTEMTIME t{};
    GetLocalTime(&t);
    DateTime dt;
    dt.Year = t.wYear;
    dt.Month = t.wMonth;
    dt.Day = t.wDay;
    dt.Hour = t.wHour;
    dt.Minute = t.wMinute;
    dt.Second = t.wSecond;
    dt.Hundredths = t.wMilliseconds / 10;
    return dt;
}

} // namespace platform
