#pragma once
// Host calls that work on the real file system and fail on demand. Every call
// is recorded in HostLog; a fault armed in HostFaults makes the chosen call fail
// with its errno (or, for a write, move fewer bytes) instead of running.
//
// A read or write at a position (pread, pwrite) is a Read or Write. A copy
// from file to file (copy_file_range) is logged as Copy, "from -> to", and
// reads the one file and writes the other: a fault armed on a Copy, on a Read
// of its source or on a Write of its destination takes it (it counts for
// each; where two come due at it, the first takes it and the other is spent).
// A fault of errno 0 on a copy makes it copy nothing and report 0, as a file
// system that gives up on copying does. A short write on a copy moves half
// the bytes and leaves the disk full, as a real one stays: every later copy
// or write into that file fails with ENOSPC. A pipe is logged as Pipe; a
// splice between a file and a pipe is a Read of the file it takes from, or a
// Write of the file it puts into (a short one moves half).

#include <functional>
#include <string>
#include <vector>

enum class HostCall {
    Open, Read, Write, Seek, Fsync, Close, Fstat, Stat, Lstat, ReadLink, Fchmod, Fchown, Ftruncate,
    Lock, Link, Rename, RenameReplace, Exchange, Unlink, OpenDir, GetCwd, Copy, Pipe
};

struct HostFault {
    HostCall Call = HostCall::Open;
    std::string PathPart;  // the call's path (for fd calls: the path it was opened as) must contain this; "" any
    int Nth = 1;           // fail the nth matching call, counted from when it was armed
    int Errno = 5;         // EIO by default
    bool ShortWrite = false; // a write: move half the bytes and report success
    int Seen = 0;          // matching calls so far
    bool Fired = false;
    // With an action the call does not fail: the action runs just before it
    // goes ahead (to change a file under the program, say).
    std::function<void()> Before = {};
};

struct HostLogEntry {
    HostCall Call;
    std::string Path;
    bool Failed = false;
};

extern std::vector<HostFault> HostFaults;
extern std::vector<HostLogEntry> HostLog;

void HostCallsReset();   // no faults, empty log
const char* HostCallName(HostCall call);
