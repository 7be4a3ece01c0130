#include "console/prompt.h"

#include <algorithm>

#include "console/screen.h"
#include "platform/ascii_case.h"
#include "platform/console_platform.h"
#include "platform/run_failure.h"

PromptState Prompt;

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

} // namespace

int ReadKeystroke() {
    platform::KeyResult key = platform::ReadKey();
    switch (key.Status) {
    case platform::KeyStatus::Key:
        return key.Code;
    case platform::KeyStatus::Stopped:
        throw RunStopped{key.Code};
    case platform::KeyStatus::EndOfInput:
    case platform::KeyStatus::NoKey:
        break;
    }
    RaiseRunTimeError(62, EndOfInputText);
}

void KeyPrompt() {
    for (;;) {
        SetCursorVisible(true);
        int code = ReadKeystroke();
        // Ctrl-C is no answer: the run ends here, nothing more is done.
        if (code == CtrlCKey) throw RunStopped{0};
        Prompt.LastKey = std::string(1, static_cast<char>(code));
        if (code == EscapeKey) break;
        if (!Prompt.AllowedKeys.empty()) {
            Prompt.LastKey[0] = UpperCase(Prompt.LastKey[0]);
            if (Prompt.AllowedKeys.find(Prompt.LastKey[0]) == std::string::npos) continue;
            Prompt.AllowedKeys.clear();
        }
        WriteText(Prompt.LastKey);
        break;
    }
    SetCursorVisible(false);
}

void TimedPause() {
    if (Console.Silent) {
        CheckForStop();
        return;
    }
    int count = Prompt.WaitSeconds * 10;
    while (count >= 1) {
        int reading = TenthsReading(platform::ClockSeconds());
        for (double now; TenthsReading(now = platform::ClockSeconds()) == reading;) {
            CheckForStop();
            platform::WaitSeconds(UntilNextTenth(now));
        }
        --count;
        platform::KeyResult key = platform::PollKey();
        if (key.Status == platform::KeyStatus::Key) count = 0;
        if (key.Status == platform::KeyStatus::Stopped) throw RunStopped{key.Code};
    }
}

void Beep() {
    if (!Console.Silent) platform::PlayTone(Prompt.BeepFrequency, BeepTicks);
}

void ThreeToneWarning() {
    for (int frequency : {660, 550, 440}) {
        Prompt.BeepFrequency = static_cast<std::int16_t>(frequency);
        Beep();
    }
}

void TwoToneFailure() {
    for (int frequency : {660, 550}) {
        Prompt.BeepFrequency = static_cast<std::int16_t>(frequency);
        Beep();
    }
}

void PauseSeconds(int seconds) {
    Prompt.WaitSeconds = static_cast<std::int16_t>(seconds);
    TimedPause();
}
