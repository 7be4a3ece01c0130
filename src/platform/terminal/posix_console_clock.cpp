// The clock, the pauses and the tone on POSIX (see posix_console.cpp): the
// time of day from the system's clock in the local time zone, a pause that a
// stop signal ends early, and the terminal's bell for a tone. The pause and
// the tone's wait look after the screen as the key reads do.

#include "platform/terminal/console_clock.h"
#include "platform/terminal/posix_console_state.h"

#include <algorithm>
#include <ctime>
#include <thread>

namespace platform {

using namespace posix_terminal;

namespace {

constexpr double TicksPerSecond = 18.2;

} // namespace

void PlayTone(int /*frequency*/, int ticks) {
    if (ticks <= 0) return;
    ServiceScreen();
    auto now = Clock::now();
    if (now < Term.ToneEnds) {
        // The tone before is still sounding; a stop signal cuts the wait.
        while (StopSignal == 0 && Clock::now() < Term.ToneEnds) {
            ServiceScreen();
            std::this_thread::sleep_for(
                std::min<Clock::duration>(Term.ToneEnds - Clock::now(), std::chrono::milliseconds(20)));
        }
        now = Clock::now();
    }
    Term.Out += "\a"; // heard even while the screen waits for a bigger terminal
    Flush();
    Term.ToneEnds =
        now + std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(ticks / TicksPerSecond));
}

double ClockSeconds() {
    timespec ts{};
    clock_gettime(CLOCK_REALTIME, &ts);
    std::tm local{};
    localtime_r(&ts.tv_sec, &local);
    int hundredths = static_cast<int>(ts.tv_nsec / 10'000'000);
    return local.tm_hour * 3600 + local.tm_min * 60 + local.tm_sec + hundredths / 100.0;
}

void WaitSeconds(double seconds) {
    ServiceScreen();
    Flush();
    if (!(seconds > 0)) return;
    auto nanoseconds = static_cast<long long>(seconds * 1e9);
    timespec pause{static_cast<time_t>(nanoseconds / 1'000'000'000), static_cast<long>(nanoseconds % 1'000'000'000)};
    nanosleep(&pause, nullptr); // a stop signal ends it early, which is what the caller wants
}

DateTime LocalDateTime() {
    timespec ts{};
    clock_gettime(CLOCK_REALTIME, &ts);
    std::tm local{};
    localtime_r(&ts.tv_sec, &local);
    DateTime dt;
    dt.Year = local.tm_year + 1900;
    dt.Month = local.tm_mon + 1;
    dt.Day = local.tm_mday;
    dt.Hour = local.tm_hour;
    dt.Minute = local.tm_min;
    dt.Second = local.tm_sec;
    dt.Hundredths = static_cast<int>(ts.tv_nsec / 10'000'000);
    return dt;
}

} // namespace platform
