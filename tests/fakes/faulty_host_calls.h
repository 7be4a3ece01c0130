#pragma once
// Host calls that work on the real file system and fail on demand. Every call
// is recorded in HostLog; a fault armed in HostFaults makes the chosen call fail
// with its errno (or, for a write, move fewer bytes) instead of running.
//
// They can also simulate a power cut (PowerCutStart below).
//
// Faults name the errno the call fails with; the DOS file layer sees it as
// the program's own error (host::LastError), as the program's host calls
// give it.
//
// A call on a name inside an open directory (openat, fstatat, linkat,
// renameat, unlinkat, a listing) is logged and matched with the directory's
// path, a slash and the name: an OpenEntry is an Open, an EntryFacts an Lstat,
// an EntryFactsFollowing a Stat, a ListDirectory an OpenDir (of "DIR/." for the
// open directory itself). The board's lock (LockBoard) is a Lock of the
// directory's path, refused unless the name it is given is that of a regular
// file in the directory, spelt as it is there.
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
//
// Beneath the log and the faults, the calls only Linux has run through the
// program's own forms (platform/host/host_posix_calls.h): in a build with the
// portable forms (LVLORDER_FALLBACKS) the tests run through those.

#include <sys/types.h>

#include <functional>
#include <map>
#include <string>
#include <vector>

enum class HostCall {
    Open,
    Read,
    Write,
    Seek,
    Fsync,
    Close,
    Fstat,
    Stat,
    Lstat,
    ReadLink,
    Fchmod,
    Fchown,
    Ftruncate,
    Lock,
    RecordLock,
    Unlock,
    Link,
    Rename,
    RenameReplace,
    Exchange,
    ReplaceKeeping,
    Unlink,
    OpenDir,
    GetCwd,
    Copy,
    Pipe
};

struct HostFault {
    HostCall Call = HostCall::Open;
    std::string PathPart;    // the call's path (for fd calls: the path it was opened as) must contain this; "" any
    int Nth = 1;             // fail the nth matching call, counted from when it was armed
    int Errno = 5;           // EIO by default
    bool ShortWrite = false; // a write: move half the bytes and report success; later writes to the file: ENOSPC
    int Seen = 0;            // matching calls so far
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
// The user the process is taken to run as (host::EffectiveUser); -1 its own.
extern long PlayedUser;
// The renames a Windows host has, in place of Linux's: no trade of two names
// in one step (RenameExchange fails with EINVAL), and ReplaceKeeping made as
// ReplaceFileW makes it (what stood at the replaced name renamed to the
// backup name, then the replacement renamed to the replaced name; the first
// put back if the second fails). Off, ReplaceKeeping is refused (ENOSYS) as
// on POSIX. A ReplaceKeeping is logged and matched as "from -> to keeping
// backup".
extern bool HostHasWindowsRenames;

void HostCallsReset(); // no faults, empty log, the host's own renames
const char* HostCallName(HostCall call);

// How many times each directory was opened for listing in HostLog, by device
// and inode (a directory may be named by several paths; a relative one is
// taken from the working directory).
std::map<std::pair<dev_t, ino_t>, int> ListingsByDirectory();

// --- A simulated power cut.
//
// From PowerCutStart on, the host calls keep track of what the disk would hold
// if the power went, the way a file system that keeps only synced data does:
//  - a file's durable content is its content at its last fsync; a file never
//    synced holds nothing;
//  - a directory's durable entries (names -> files) are its entries at the
//    last fsync of the directory itself; entries made, renamed, linked or
//    removed since are not durable.
// The directory named at the start, and every file in it, start out durable.
// Every host call is counted (ClearNonBlocking too; a directory's listing is one);
// the call numbered cutAt does not run but throws PowerCut, and from then on
// the calls run as ever, untracked and uncounted, so that the test can tidy
// up. Faults in HostFaults keep working alongside.

// Thrown by the host call at which the power goes.
struct PowerCut {
    long Call = 0;    // its number, counted from 1
    std::string What; // the call and its path
};

// Starts tracking with directory (a host path) as it stands; cutAt 0 never cuts.
void PowerCutStart(const std::string& directory, long cutAt);
// Host calls counted since the start (up to and with the cut one).
long PowerCutCalls();
// The regular files of the directory as the disk would hold them after the
// cut (or now, if no cut has come): name -> bytes.
std::map<std::string, std::string> DurableFiles(const std::string& directory);
// Ends the mode (the calls run uncounted from here) and lets go of what it
// held.
void PowerCutStop();
// Closes the descriptors opened through the host calls
// since the start and still open: those a cut left behind it. (Close what the
// program keeps in its own records first.)
void PowerCutCloseLeftovers();
