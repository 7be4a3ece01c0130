#pragma once
// The process's standard streams as the program sees them: descriptors 0, 1
// and 2 kept in their places from the start, text written to standard output
// and standard error, the first write that failed, and the end of the
// process, which closes standard output last.
//
// One realisation is linked in: the POSIX terminal's (posix_console_streams.cpp),
// the Windows console's (windows_console_streams.cpp), the fake's of the tests
// (tests/fakes/fake_console_streams.cpp). None of these calls throws.

#include <string>
#include <string_view>

namespace platform {

// Makes sure descriptors 0, 1 and 2 are open: each one that is closed gets
// /dev/null (read and write), so that no file the program opens later can
// take the place of standard input, output or error. Call first of all,
// before anything opens a file.
void GuardStandardDescriptors();

// Writes text as it stands to standard output, or with toError to standard
// error (the runs without a screen report this way). A reader that has gone
// is a stop (StopKind::ReaderGone, console_stops.h), as for the screen.
// Any other failure of the write (a full disk, an I/O error) is kept for
// OutputFailure; the rest of the text is not written.
void PrintText(std::string_view text, bool toError);
// PrintText to standard output, and to standard error.
inline void PrintOutput(std::string_view text) { PrintText(text, false); }
inline void PrintError(std::string_view text) { PrintText(text, true); }

// The host's text for the first failed write to standard output or standard
// error (PrintText, or the close in CloseStandardOutput), "" when none failed.
std::string OutputFailure();

// Closes standard output, the last thing done with it before the process
// ends (what is buffered is written first), so that a write the system put
// off and then could not do is known: a failure goes to OutputFailure.
// Nothing is written to standard output afterwards.
void CloseStandardOutput();

// Writes what is buffered, restores the console (ConsoleStop,
// console_screen.h) and ends the process with the status. The fake ends the
// run by throwing instead.
[[noreturn]] void EndProcess(int status);

} // namespace platform
