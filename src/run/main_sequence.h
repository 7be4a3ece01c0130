#pragma once
// The screen run: the frame and titles, MAKEWILD.DAT, the board's lock and
// checks, the list question, SECLEVEL.OLD's question, the job begun and the
// levels loaded; then the list followed (a list run) or the menu; the exit.
// Never returns.
[[noreturn]] void RunMainSequence();

// The three title lines of every screen of the program (DrawFrame draws them).
void SetTitleLines();
