// The fake clock, which moves only when read or waited on, and the tones,
// kept for the test (Fake.Tones).

#include "fakes/fake_console.h"
#include "platform/terminal/console_clock.h"

namespace {

double ReadClock() {
    Fake.Now += Fake.ClockStep;
    if (Fake.Now >= 86400.0) Fake.Now -= 86400.0;
    return Fake.Now;
}

} // namespace

namespace platform {

void PlayTone(int frequency, int ticks) { Fake.Tones.push_back(FakeTone{frequency, ticks, Fake.Now}); }

double ClockSeconds() { return ReadClock(); }

void WaitSeconds(double seconds) {
    if (!(seconds > 0)) return;
    Fake.Now += seconds;
    if (Fake.Now >= 86400.0) Fake.Now -= 86400.0;
}

DateTime LocalDateTime() { return Fake.Date; }

} // namespace platform
