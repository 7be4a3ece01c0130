#pragma once
// Host calls that work on the real file system and fail on demand. Every call
// is recorded in HostLog; a fault armed in HostFaults makes the chosen call fail
// with its errno (or, for a write, move fewer bytes) instead of running.
//
// A read or write at a position (pread, pwrite) is a Read or Write.

#include <string>
#include <vector>

enum class HostCall {
    Open, Read, Write, Seek, Fsync, Close, Fstat, Stat, Lstat, ReadLink, Fchmod, Fchown, Ftruncate,
    Lock, Link, Rename, RenameReplace, Exchange, Unlink, OpenDir, GetCwd
};

struct HostFault {
    HostCall Call = HostCall::Open;
    std::string PathPart;  // the call's path (for fd calls: the path it was opened as) must contain this; "" any
    int Nth = 1;           // fail the nth matching call, counted from when it was armed
    int Errno = 5;         // EIO by default
    bool ShortWrite = false; // a write: move half the bytes and report success
    int Seen = 0;          // matching calls so far
    bool Fired = false;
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
