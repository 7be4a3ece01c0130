#include "console/prompt.h"

#include <algorithm>

#include "console/screen.h"
#include "platform/ascii_case.h"
#include "platform/terminal/console_clock.h"
#include "platform/terminal/console_screen.h"
#include "platform/run_failure.h"
#include "platform/result_codes.h"

namespace {

constexpr int BeepTicks = 2;

// A clock reading (never negative) in whole tenths, halves rounded up.
long RoundedTenths(double seconds) {
    double tenths = seconds * 10.0;
    long whole = static_cast<long>(tenths);
    return tenths - static_cast<double>(whole) >= 0.5 ? whole + 1 : whole;
}

// The clock in tenths of a second, 0-999.
int TenthsReading(double seconds) { return static_cast<int>(RoundedTenths(seconds) % 1000); }

// How long from a clock reading of seconds until the tenths reading changes:
// it rounds, so it moves on at every .05. The clock keeps hundredths and the
// time is somewhere in the hundredth it shows, so waiting this long never
// wakes before the change, and at most a hundredth after it.
double UntilNextTenth(double seconds) {
    double next = (static_cast<double>(RoundedTenths(seconds)) + 0.5) / 10.0;
    return std::clamp(next - seconds, 0.001, 0.1);
}

// No key to answer with: run-time error 62, said in words, not only as a number.
[[noreturn]] void EndOfInput() {
    Fail(platform::OwnFailure(platform::ErrorKind::InputPastEnd, EndOfInputText), EndOfInputText);
}

// The next key's code: a stop raises RunStopped, the end of standard
// input run-time error 62.
int ReadKeystroke() {
    for (;;) {
        platform::KeyResult key = platform::ReadKey();
        switch (key.Status) {
        case platform::KeyStatus::Key:
            return key.Code;
        case platform::KeyStatus::Stopped:
            throw RunStopped{key.StoppedBy};
        case platform::KeyStatus::Resized: // a screen that follows the window draws itself anew, not here
            continue;
        case platform::KeyStatus::EndOfInput:
        case platform::KeyStatus::NoKey:
            break;
        }
        EndOfInput();
    }
}

} // namespace

std::string AskKey(const std::string& allowed) {
    std::string key;
    for (;;) {
        ShowCursor();
        int code = ReadKeystroke();
        // Ctrl-C is no answer: the run ends here, nothing more is done.
        if (code == CtrlCKey) throw RunStopped{};
        key = std::string(1, static_cast<char>(code));
        if (code == EscapeKey) break;
        if (!allowed.empty()) {
            key[0] = UpperCase(key[0]);
            if (allowed.find(key[0]) == std::string::npos) continue;
        }
        ShowText(key);
        break;
    }
    HideCursor();
    return key;
}

namespace {

void TimedPause(int seconds) {
    if (Console.Silent) {
        CheckForStop();
        return;
    }
    int count = seconds * 10;
    while (count >= 1) {
        int reading = TenthsReading(platform::ClockSeconds());
        for (double now; TenthsReading(now = platform::ClockSeconds()) == reading;) {
            CheckForStop();
            platform::WaitSeconds(UntilNextTenth(now));
        }
        --count;
        platform::KeyResult key = platform::PollKey();
        if (key.Status == platform::KeyStatus::Key) count = 0;
        if (key.Status == platform::KeyStatus::Stopped) throw RunStopped{key.StoppedBy};
    }
}

void Beep(int frequency) {
    if (!Console.Silent) platform::PlayTone(frequency, BeepTicks);
}

} // namespace

void ThreeToneWarning() {
    for (int frequency : {660, 550, 440}) Beep(frequency);
}

void TwoToneFailure() {
    for (int frequency : {660, 550}) Beep(frequency);
}

ListKey ReadListKey() {
    platform::KeyResult key = platform::ReadKey();
    switch (key.Status) {
    case platform::KeyStatus::Key:
        return ListKey{key.Code, key.Code == 0 ? key.Scan : 0, key.Code == 0 && key.Shift, false};
    case platform::KeyStatus::Resized:
        return ListKey{0, 0, false, true};
    case platform::KeyStatus::Stopped:
        throw RunStopped{key.StoppedBy};
    case platform::KeyStatus::EndOfInput:
    case platform::KeyStatus::NoKey:
        break;
    }
    EndOfInput();
}

void FollowWindow() {
    if (!Console.Silent) platform::FollowWindowSize();
}

void PauseSeconds(int seconds) { TimedPause(static_cast<std::int16_t>(seconds)); }
