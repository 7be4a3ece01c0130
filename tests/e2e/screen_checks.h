#pragma once
// Checks on a run of the program's screen, for ASSERT_TRUE and EXPECT_TRUE:
// each waits within a time limit and, when it fails, tells the screen as it
// stands.

#include "e2e/pty_screen.h"

#include <gtest/gtest.h>

#include <string>

namespace e2e {

// The row shows the text.
inline ::testing::AssertionResult Shows(PtyScreen& s, int row, const std::string& text,
                                        Millis timeout = Millis(10000)) {
    if (s.WaitForText(row, text, timeout)) return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "row " << row << " never showed \"" << text << "\"\n" << s.ScreenText();
}

// Waits for a pause's text, then ends the pause with a key.
inline ::testing::AssertionResult ShowsThenKey(PtyScreen& s, int row, const std::string& text) {
    ::testing::AssertionResult shown = Shows(s, row, text);
    if (shown) s.Send(" ");
    return shown;
}

// The program ends by its own exit, with the status: 0 when the job was done
// or the operator stopped it, 1 after a failure or a warning that nothing was done.
inline ::testing::AssertionResult EndsWithStatus(PtyScreen& s, int status, Millis timeout = Millis(10000)) {
    if (!s.WaitForExit(timeout)) return ::testing::AssertionFailure() << "still running\n" << s.ScreenText();
    if (s.ExitCode() != status)
        return ::testing::AssertionFailure() << "exit status " << s.ExitCode() << ", not " << status << "\n"
                                             << s.ScreenText();
    return ::testing::AssertionSuccess();
}

inline ::testing::AssertionResult EndsWithStatus0(PtyScreen& s, Millis timeout = Millis(10000)) {
    return EndsWithStatus(s, 0, timeout);
}

} // namespace e2e
