// The locks of the Windows host calls (see host_calls_windows.cpp): the
// board lock, and the locks on a file, by LockFileEx on bytes far past any
// end the file will have.

#include "platform/host/host_windows_internal.h"

#include <vector>

namespace host {

using namespace windows;

namespace {

// The board locks the run holds: the board's directory held open, and the
// handle of its configuration file that carries the lock, kept until the
// lock is let go or the directory closed (one board a run; a list, not a
// table of handles).
struct BoardLock {
    HANDLE Directory = INVALID_HANDLE_VALUE;
    HANDLE File = INVALID_HANDLE_VALUE;
};
std::vector<BoardLock> BoardLocks;

BoardLock* BoardLockOf(HANDLE dir) {
    for (BoardLock& lock : BoardLocks)
        if (lock.Directory == dir) return &lock;
    return nullptr;
}

// The board's configuration file, opened in the held directory to carry the
// lock: for writing as well where the process may write it, so that a host
// that keeps the lock as a POSIX record lock too (Wine, a Samba server)
// keeps it as a write lock, which every other process there sees; else for
// reading.
HANDLE OpenForBoardLock(Handle dir, const char* configName) {
    NameIn where;
    if (!NameOf(dir, configName, where)) return INVALID_HANDLE_VALUE;
    const ULONG options = FILE_NON_DIRECTORY_FILE;
    HANDLE h = OpenName(where, GENERIC_READ | GENERIC_WRITE, ShareAll, FILE_OPEN, options);
    if (h != INVALID_HANDLE_VALUE) return h;
    const int error = Last.Code;
    if (error != static_cast<int>(ERROR_ACCESS_DENIED) && error != static_cast<int>(ERROR_WRITE_PROTECT) &&
        error != static_cast<int>(ERROR_SHARING_VIOLATION))
        return INVALID_HANDLE_VALUE;
    return OpenName(where, GENERIC_READ, ShareAll, FILE_OPEN, options);
}

// Takes the byte one lock is on, without waiting.
bool Lock(HANDLE h, DWORD how, DWORD offset, DWORD offsetHigh, DWORD bytes, DWORD bytesHigh) {
    OVERLAPPED at{};
    at.Offset = offset;
    at.OffsetHigh = offsetHigh;
    return LockFileEx(h, how | LOCKFILE_FAIL_IMMEDIATELY, 0, bytes, bytesHigh, &at) != 0;
}

// Lets go of the byte one lock is on: 0, or -1 failed.
int Unlock(HANDLE h, DWORD offset, DWORD offsetHigh, DWORD bytes, DWORD bytesHigh) {
    OVERLAPPED at{};
    at.Offset = offset;
    at.OffsetHigh = offsetHigh;
    return UnlockFileEx(h, 0, bytes, bytesHigh, &at) ? 0 : Fail(GetLastError());
}

// The lock's byte let go and its file closed; the first failure, or 0.
int Release(const BoardLock& lock) {
    int rc = Unlock(lock.File, BoardByte, PastEndHigh, 1, 0);
    if (!CloseHandle(lock.File) && rc == 0) rc = Fail(GetLastError());
    return rc;
}

// A lock refused: WouldBlock where another holds it.
int Refused(DWORD error) { return error == ERROR_LOCK_VIOLATION ? FailWith(ErrorKind::WouldBlock) : Fail(error); }

} // namespace

namespace windows {

int LetGoOfBoardLock(HANDLE dir) {
    for (std::size_t i = 0; i < BoardLocks.size(); ++i) {
        if (BoardLocks[i].Directory != dir) continue;
        const BoardLock lock = BoardLocks[i];
        BoardLocks.erase(BoardLocks.begin() + static_cast<std::ptrdiff_t>(i));
        return Release(lock);
    }
    return 0;
}

} // namespace windows

// A byte far past the end of the board's configuration file, opened in the
// board's directory through its handle, the lock's handle kept for the run:
// the file system's lock, seen by every process that locks the same byte of
// the same file, on this machine or, through a network share, on another;
// the system lets go of it when the handle is closed or the process ends,
// however it ends.
int LockBoard(Handle dir, const char* configName) {
    HANDLE held = FileOf(dir);
    if (held == INVALID_HANDLE_VALUE) return -1;
    if (BoardLockOf(held)) return 0;
    HANDLE file = OpenForBoardLock(dir, configName);
    if (file == INVALID_HANDLE_VALUE) return -1;
    if (!Lock(file, LOCKFILE_EXCLUSIVE_LOCK, BoardByte, PastEndHigh, 1, 0)) {
        const DWORD error = GetLastError(); // ERROR_LOCK_VIOLATION (WouldBlock) where another holds it
        CloseHandle(file);                  // what failed is the lock, and that is said
        return Fail(error);
    }
    BoardLocks.push_back({held, file});
    return 0;
}

int UnlockBoard(Handle dir) {
    HANDLE held = FileOf(dir);
    if (held == INVALID_HANDLE_VALUE) return -1;
    if (!BoardLockOf(held)) return FailWith(ErrorKind::Invalid); // none taken
    return LetGoOfBoardLock(held);
}

// A file's: a byte far past any end it will have.
int LockExclusive(Handle file) {
    HANDLE h = FileOf(file);
    if (h == INVALID_HANDLE_VALUE) return -1;
    if (!Lock(h, LOCKFILE_EXCLUSIVE_LOCK, ExclusiveByte, PastEndHigh, 1, 0)) return Fail(GetLastError());
    return 0;
}

// A lock another program holds on any of the file's bytes (up to the bytes
// the lvlorder locks are on) is looked for and let go at once; then the
// byte past the end is held, shared where the handle only reads, so that a
// second lvlorder taking it is refused. Held until the handle is closed.
int LockRecords(Handle file) {
    HANDLE h = FileOf(file);
    if (h == INVALID_HANDLE_VALUE) return -1;
    const int directory = IsDirectory(h), writable = directory == 0 ? MayWrite(h) : 0;
    if (directory < 0 || writable < 0) return -1;
    if (directory) return FailWith(ErrorKind::Invalid);
    const DWORD how = writable ? LOCKFILE_EXCLUSIVE_LOCK : 0;
    if (!Lock(h, how, RecordsByte, PastEndHigh, 1, 0)) return Refused(GetLastError());
    if (!Lock(h, how, 0, 0, 0xFFFFFFFF, PastEndHigh - 1)) {
        const DWORD error = GetLastError();
        if (Unlock(h, RecordsByte, PastEndHigh, 1, 0) < 0) return -1;
        return Refused(error);
    }
    return Unlock(h, 0, 0, 0xFFFFFFFF, PastEndHigh - 1);
}

// The byte LockExclusive holds let go.
int UnlockExclusive(Handle file) {
    HANDLE h = FileOf(file);
    if (h == INVALID_HANDLE_VALUE) return -1;
    return Unlock(h, ExclusiveByte, PastEndHigh, 1, 0);
}

// LockRecords' two ranges taken exclusively, as a handle open for writing
// takes them, and let go at once.
int TestRecordLock(Handle file) {
    HANDLE h = FileOf(file);
    if (h == INVALID_HANDLE_VALUE) return -1;
    const int directory = IsDirectory(h);
    if (directory != 0) return directory < 0 ? -1 : FailWith(ErrorKind::Invalid);
    if (!Lock(h, LOCKFILE_EXCLUSIVE_LOCK, RecordsByte, PastEndHigh, 1, 0)) return Refused(GetLastError());
    const bool free = Lock(h, LOCKFILE_EXCLUSIVE_LOCK, 0, 0, 0xFFFFFFFF, PastEndHigh - 1);
    const DWORD error = GetLastError();
    if (free && Unlock(h, 0, 0, 0xFFFFFFFF, PastEndHigh - 1) < 0) return -1;
    if (Unlock(h, RecordsByte, PastEndHigh, 1, 0) < 0) return -1;
    return free ? 0 : Refused(error);
}

} // namespace host
