#pragma once
// Single-key answers, timed pauses and beeps.

#include <cstdint>
#include <string>

struct PromptState {
    std::string AllowedKeys;        // upper case; empty accepts any key
    std::string LastKey;            // the key KeyPrompt returned
    std::int16_t WaitSeconds = 0;   // length of a TimedPause
    std::int16_t BeepFrequency = 0; // tone of a Beep, in Hz
};
extern PromptState Prompt;

constexpr int EscapeKey = 27;
constexpr int CtrlCKey = 3;

void KeyPrompt();
void TimedPause();
void Beep();
int ReadKeystroke();

// The warning signal: beeps at 660, 550 and 440 Hz.
void ThreeToneWarning();
// The failure signal: beeps at 660 and 550 Hz.
void TwoToneFailure();
// A pause of so many seconds (WaitSeconds set, TimedPause).
void PauseSeconds(int seconds);
