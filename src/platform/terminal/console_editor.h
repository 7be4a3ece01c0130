#pragma once
// The terminal for a run without a screen, in the modes the shell gave it:
// handed to the operator's editor and taken back, and a line typed at it.
// The POSIX terminal runs the editor through /bin/sh
// (posix_console_editor.cpp), the Windows console through cmd
// (windows_console_editor.cpp), the tests through a function of their own
// (tests/fakes/fake_console_editor.cpp). None of these calls throws.

#include <string>

namespace platform {

// Standard input and standard output are both a terminal.
bool TerminalOnInputAndOutput();

// How the operator's editor ended.
enum class EditorEnding {
    Exited,     // it exited, with Status
    Killed,     // a signal ended it, Signal
    NotStarted, // no process could be started
};
struct EditorEnd {
    EditorEnding How = EditorEnding::NotStarted;
    int Status = 0; // Exited: its exit status (127 when the shell found no such command)
    int Signal = 0; // Killed: the number of the signal that ended it
};

// Hands the terminal to the operator's editor on the file at hostPath, waits
// for it and takes the terminal back: the command is $VISUAL, else $EDITOR,
// else editor or sensible-editor where one is on PATH, else vi, run through
// /bin/sh -c with the file as its argument (so that a value with arguments
// of its own, "code --wait", works) and exec before it, so that no shell
// stands between the editor and the terminal. The terminal is the editor's
// while it runs, in the modes it had before the call; they are put back
// afterwards, whatever the editor left. While it runs the program ignores
// the terminal's interrupt and quit keys (SIGINT, SIGQUIT), which are the
// editor's to handle (the editor has them as the program was given them);
// any other stop is noted as ever (PendingStop, console_stops.h) and the
// editor waited for. (At a Windows console: %VISUAL%, else %EDITOR%, else
// notepad, run through cmd /c with the file in its Windows spelling; cmd's
// "not recognized" is status 127 too, and no signal ends an editor there.)
EditorEnd RunEditor(const std::string& hostPath);

// One line typed at the terminal (standard input), without its end; false
// at end of input, or when a stop arrived meanwhile (see PendingStop).
bool ReadTypedLine(std::string& line);

} // namespace platform
