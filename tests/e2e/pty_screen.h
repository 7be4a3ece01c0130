#pragma once
// Runs a program on a pseudo-terminal and reads its screen through libvterm,
// cell by cell, the way a person at the terminal would see it.
//
//   PtyScreen s({.Program = LVLORDER_BINARY, .Cwd = dir});
//   ASSERT_TRUE(s.WaitForText(20, "Unable to locate"));
//   s.Send("x");
//   ASSERT_TRUE(s.WaitForExit());
//   EXPECT_EQ(s.ExitCode(), 0);
//
// Every wait has a time limit; a child still running at a timeout or at
// destruction is killed, so no test hangs.

#include <vterm.h>

#include <sys/types.h>
#include <termios.h>

#include <chrono>
#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace e2e {

using Millis = std::chrono::milliseconds;

struct PtyOptions {
    std::string Program;
    std::vector<std::string> Args;
    // The child's environment is this process's, with TERM=xterm, LANG=C.UTF-8,
    // the LC_ variables, NO_COLOR, COLUMNS and LINES removed; then these
    // changes on top.
    std::vector<std::pair<std::string, std::string>> SetEnv;
    std::vector<std::string> UnsetEnv;
    std::string Cwd; // empty: the current directory
    int Rows = 25, Columns = 80;
    // Standard input a pipe fed with these bytes and then closed, instead of
    // the terminal; standard output and error stay on the terminal.
    std::optional<std::string> PipedInput;
    // The program runs as a job under a small job-control shell: in a process
    // group of its own, in the terminal's foreground, with the shell (its
    // parent) in the same session, as under an interactive shell. Without
    // it the program leads its own session, and the system passes over a
    // SIGTSTP for it (no shell could continue it).
    bool JobControl = false;
};

// A colour as a test reads it.
struct CellColor {
    bool Default = true;              // the terminal's default foreground or background
    int Index = -1;                   // palette index 0-255 when indexed, else -1
    int Red = 0, Green = 0, Blue = 0; // always filled in
};

class PtyScreen {
public:
    explicit PtyScreen(const PtyOptions& options);
    ~PtyScreen();
    PtyScreen(const PtyScreen&) = delete;
    PtyScreen& operator=(const PtyScreen&) = delete;

    bool Started() const { return pid_ > 0; }

    // Bytes typed at the terminal.
    void Send(const std::string& bytes);
    // A signal to the child.
    void Signal(int sig);
    // The terminal's window resized: the pty's size set (the system tells
    // the foreground job with SIGWINCH; the child is sent one as well) and
    // the emulator's screen resized with it.
    void Resize(int rows, int columns);
    // The emulator's screen blanked (pen and cursor kept), as by a terminal
    // that does not keep its picture over a resize, or a shell that has
    // written over it: only what the child draws afterwards shows.
    void LoseContents();
    // The terminal's modes set from outside, as a shell does when a job stops.
    void SetModes(const termios& modes);

    // Reads output until the predicate holds (true), or the time is up or the
    // child has ended with the predicate still false (false).
    bool WaitUntil(const std::function<bool(const PtyScreen&)>& done, Millis timeout = Millis(5000));
    // Row (1-based) contains text (UTF-8).
    bool WaitForText(int row, const std::string& text, Millis timeout = Millis(5000));
    // Waits for the child to end and reads what it left; false (and the
    // child killed) when it did not end in time.
    bool WaitForExit(Millis timeout = Millis(5000));
    // Reads whatever output arrives during this time.
    void Settle(Millis time = Millis(100));

    // Waits until the child is stopped (true), or running again (Continued).
    bool WaitForStopped(Millis timeout = Millis(5000));
    bool WaitForContinued(Millis timeout = Millis(5000));
    bool Stopped() const { return stopped_; }

    bool Exited() const { return exited_; }
    int ExitCode() const;   // the exit status; -1 unless it exited normally
    int TermSignal() const; // the signal that ended it, else 0
    double SecondsToExit() const { return secondsToExit_; }

    // The screen, rows and columns counted from 1.
    std::string CellText(int row, int column) const; // UTF-8; "" for an empty cell
    std::string RowText(int row) const;              // every cell, empty ones as blanks
    std::string RowTextTrimmed(int row) const;       // without the blanks at the end
    std::string ScreenText() const;                  // every row, numbered, trimmed: for failure messages
    bool CellEmpty(int row, int column) const;       // nothing was written there
    CellColor Foreground(int row, int column) const;
    CellColor Background(int row, int column) const;
    VTermScreenCell Cell(int row, int column) const;
    std::pair<int, int> Cursor() const; // row, column
    bool CursorVisible() const { return cursorVisible_; }
    bool AltScreenUsed() const { return altScreenUsed_; }
    int Bells() const { return bells_; }
    int Rows() const { return rows_; }
    int Columns() const { return columns_; }

    // The pen that output would now get, e.g. after the exit: whether the
    // attributes are all reset (no bold, blink, reverse; default colours).
    bool PenIsReset() const;
    // The last scroll region setting in the output reset it (or there was none).
    bool ScrollRegionReset() const;
    // The terminal's modes as the child left them.
    termios Modes() const;
    bool ModesCooked() const;                             // echo, line editing and signal keys on
    bool ModesRaw() const;                                // all three off
    const std::string& Output() const { return output_; } // every byte the child wrote

private:
    bool Pump(int waitMs);
    // Reads what the program has written until nothing more comes for 50 ms.
    void DrainOutput();
    bool Reap(bool wait);
    void Apply(int status);
    static CellColor Convert(const VTermScreen* screen, VTermColor color, bool foreground);
    static int OnSetTermProp(VTermProp prop, VTermValue* val, void* user);
    static int OnBell(void* user);
    static void OnOutput(const char* s, size_t len, void* user);

    int master_ = -1, slave_ = -1, pipe_ = -1;
    pid_t pid_ = -1;    // the program
    pid_t shell_ = -1;  // with JobControl: the shell, the program's parent
    int statusFd_ = -1; // with JobControl: the program's wait statuses, from the shell
    bool exited_ = false;
    bool stopped_ = false;
    int status_ = 0;
    int rows_, columns_;
    VTerm* vt_ = nullptr;
    VTermScreen* screen_ = nullptr;
    VTermScreenCallbacks callbacks_{};
    std::string output_;
    bool cursorVisible_ = true;
    bool altScreenUsed_ = false;
    int bells_ = 0;
    std::chrono::steady_clock::time_point start_;
    double secondsToExit_ = 0;
};

// Runs a program with standard input and output both pipes (no terminal at
// all): what it wrote, and how it ended.
struct PipeRun {
    std::string Output;
    bool Exited = false; // false: killed at the timeout
    int ExitCode = -1;
};
PipeRun RunWithPipes(const PtyOptions& options, const std::string& input, Millis timeout = Millis(10000));

// A fresh empty directory under the temporary directory, removed with all it
// holds when the value goes.
class TempDir {
public:
    TempDir();
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;
    const std::string& Path() const { return path_; }
    // Names and contents of the regular files in it.
    std::vector<std::pair<std::string, std::string>> Files() const;

private:
    std::string path_;
};

} // namespace e2e
