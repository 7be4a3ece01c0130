#pragma once
// Single-key answers, timed pauses and beeps.

#include <string>

constexpr int EscapeKey = 27;
constexpr int CtrlCKey = 3;

// Waits for a key of allowed (upper case; empty takes any key) and returns
// it, echoed at the cursor: a letter in upper case, any other key of an
// empty set as typed. Escape returns at once, unechoed ("\x1B"); keys outside
// the set leave no trace. Ctrl-C is no answer: the run stops (RunStopped 0);
// the end of standard input is run-time error 62.
std::string AskKey(const std::string& allowed);

// One keystroke of a screen that the operator moves about in, or the word
// that the screen has taken the window's new size (after FollowWindow).
struct ListKey {
    int Code = 0;         // the character code; 0 for a key without one
    int Scan = 0;         // for Code 0: the key's platform::KeyScan, 0 for one not told apart
    bool Shift = false;   // for Code 0: pressed with Shift, where the terminal reports it
    bool Resized = false; // no key: the screen is blank in its new rows, to be drawn anew
};
// Waits for the next keystroke or resize. A stop raises RunStopped; the end
// of standard input is run-time error 62. Ctrl-C comes as the key it is.
ListKey ReadListKey();
// From now on the screen takes the window's rows at a resize (see
// platform::FollowWindowSize); ReadListKey says when.
void FollowWindow();

// The warning signal: beeps at 660, 550 and 440 Hz.
void ThreeToneWarning();
// The failure signal: beeps at 660 and 550 Hz.
void TwoToneFailure();
// A pause of so many whole seconds by the clock's tenths, ended within a
// tenth by a key (which is dropped) or a stop signal. Without a screen: none,
// but a stop signal is seen.
void PauseSeconds(int seconds);
