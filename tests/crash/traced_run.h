#pragma once
// Runs a program on a pseudo-terminal under ptrace, counts the system calls it
// enters, and at a chosen entry sends it a signal: SIGKILL to end it there, or
// any other signal, after which it runs on to its own end.
//
//   TraceOptions o{.Program = LVLORDER_BINARY, .Cwd = dir, .TypedKeys = "A   "};
//   o.StopAt = 1234;          // the 1234th system call the program enters
//   o.Signal = SIGKILL;
//   TracedRun run = RunTraced(o);
//
// Only the program's own process is traced, from its first system call after
// the exec. The keys are typed at the terminal as soon as the program has put
// it in raw mode (it discards what was typed before). Every run has a time
// limit, after which the program is killed.

#include <sys/types.h>
#include <termios.h>

#include <chrono>
#include <cstdint>
#include <functional>
#include <string>
#include <utility>
#include <vector>

namespace crash {

struct TraceOptions {
    std::string Program;
    std::string Cwd;
    // The child's environment is this process's with these changes on top.
    std::vector<std::pair<std::string, std::string>> SetEnv;
    std::string TypedKeys;
    // Where Signal is sent: at the StopAt-th system call entry (1-based), or,
    // with StopAtChange, at the entry of the StopAtChange-th call that changes
    // the files (see ChangesFiles) or, with StopAfterChange, at the entry that
    // follows it. The calls of a run vary a little from run to run (its timed
    // waits), the order of the calls that change the files does not.
    long StopAt = 0;
    long StopAtChange = 0;
    bool StopAfterChange = false;
    int Signal = 0;
    // Instead of the signal, a fault of the processor there: the program's
    // next instruction is made an address where nothing is mapped, so that
    // the call returns into a SIGSEGV of the kind a stray pointer gives
    // (SEGV_MAPERR, not one sent or raised).
    bool Fault = false;
    // Instead of either, something done to the program's world there (its
    // board's directory swapped for another, say), the program stopped at
    // the call's entry; the call then goes ahead.
    std::function<void()> AtStop;
    int Rows = 25, Columns = 80;
    std::chrono::milliseconds Timeout{30000};
};

struct SyscallEntry {
    long Number = -1;
    std::uint64_t Args[6] = {};
};

struct TracedRun {
    bool Started = false;              // the program was started and traced
    std::string StartFault;            // why not
    bool TimedOut = false;             // killed at the time limit
    bool KeysTyped = false;            // the program set raw mode and got the keys
    bool SignalSent = false;           // the chosen entry was reached
    long SignalledAt = 0;              // its number (1-based)
    bool FaultMade = false;            // with Fault: the instruction pointer was set there
    std::vector<SyscallEntry> Entries; // every entry, in order (entry n at [n-1])
    bool Exited = false;               // ended by exit; else by a signal
    int ExitCode = -1;
    int TermSignal = 0;
    termios Modes{};    // the terminal's modes as the program left them
    std::string Output; // every byte the program wrote
    double Seconds = 0;

    bool ModesCooked() const { return (Modes.c_lflag & (ICANON | ECHO | ISIG)) == (ICANON | ECHO | ISIG); }
    // "exit 0", "exit 130", "killed by SIGKILL", "timed out".
    std::string Ending() const;
};

TracedRun RunTraced(const TraceOptions& options);

// "renameat2", or "syscall 333" for one this table does not know.
std::string SyscallName(long number);
// "SIGINT", or "signal 40".
std::string SignalName(int sig);

// A call that changes which names a file has, how long it is, or what is on
// the disk: renames, links, unlinks, syncs, truncations, and opens that create
// or truncate.
bool ChangesFiles(const SyscallEntry& entry);

} // namespace crash
