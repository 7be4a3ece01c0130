#pragma once
// The clock, the waits that are no key read, and the tone: the time of day
// and the date as the PC's clock gives them, a pause, a beep of so many
// clock ticks. The POSIX terminal's (posix_console_clock.cpp), the Windows
// console's (windows_console_clock.cpp), or the fake clock of the tests,
// which moves only when read (tests/fakes/fake_console_clock.cpp). None of
// these calls throws.
//
// On a terminal the waits (WaitSeconds, the wait of PlayTone) look after the
// screen as the key reads do (see console_screen.h).

namespace platform {

// Sounds a tone of frequency Hz for ticks clock ticks (18.2 a second): waits
// until the tone before it has ended, starts this one and returns while it sounds.
void PlayTone(int frequency, int ticks);

// Local time of day in seconds since midnight, with hundredths.
double ClockSeconds();

// Sleeps for so many seconds (output is flushed first; a stop signal ends the
// sleep early): what a pause does until the clock's next tenth, so that it
// neither spins nor wakes more often than the reading changes. (The fake
// clock moves on by that much instead.)
void WaitSeconds(double seconds);

struct DateTime {
    int Year = 0, Month = 0, Day = 0;
    int Hour = 0, Minute = 0, Second = 0, Hundredths = 0;
};
// Local date and time of day.
DateTime LocalDateTime();

} // namespace platform
