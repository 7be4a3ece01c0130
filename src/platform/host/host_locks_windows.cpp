// The locks of the Windows host calls (see host_calls_windows.cpp): the
// board lock on a directory, and the locks on a file, by LockFileEx on bytes
// far past any end the file will have.

#include "platform/host/host_windows_internal.h"

#include <string>

namespace host {

using namespace windows;

namespace {

// The file in a board directory that carries its lock: the DOS file layer
// holds the directory for its MAKEWILD.DAT, which is there for the whole run
// and never replaced by it. A lock file of its own would be one more file in
// the board directory for the board's programs to see.
constexpr const char* BoardLockFile = "MAKEWILD.DAT";

// The board's file, opened in the held directory to carry the lock: for
// writing as well where the process may write it, so that a host that keeps
// the lock as a POSIX record lock too (Wine, a Samba server) keeps it as a
// write lock, which every other process there sees; else for reading.
HANDLE OpenForBoardLock(int dirFd) {
    NameIn where;
    if (!NameOf(dirFd, BoardLockFile, where)) return INVALID_HANDLE_VALUE;
    const ULONG options = FILE_NON_DIRECTORY_FILE;
    HANDLE h = OpenName(where, GENERIC_READ | GENERIC_WRITE, ShareAll, FILE_OPEN, options);
    if (h != INVALID_HANDLE_VALUE) return h;
    const int error = Last.Code;
    if (error != static_cast<int>(ERROR_ACCESS_DENIED) && error != static_cast<int>(ERROR_WRITE_PROTECT) &&
        error != static_cast<int>(ERROR_SHARING_VIOLATION))
        return INVALID_HANDLE_VALUE;
    return OpenName(where, GENERIC_READ, ShareAll, FILE_OPEN, options);
}

// Lets go of the byte one lock is on: 0, or -1 failed.
int Unlock(HANDLE h, DWORD offset, DWORD offsetHigh, DWORD bytes, DWORD bytesHigh) {
    OVERLAPPED at{};
    at.Offset = offset;
    at.OffsetHigh = offsetHigh;
    return UnlockFileEx(h, 0, bytes, bytesHigh, &at) ? 0 : Fail(GetLastError());
}

} // namespace

// A regular file: a lock on a byte far past any end it will have. A
// directory (the board's), which takes no byte-range lock: a lock on a byte
// far past the end of its MAKEWILD.DAT, held through a handle of that file
// that the descriptor keeps. Either is the file system's lock, seen by every
// process that locks the same byte of the same file, on this machine or,
// through a network share, on another; the system lets go of it when the
// descriptor is closed or the process ends, however it ends.
int LockExclusive(int fd) {
    Descriptor* d = DescriptorOf(fd);
    if (!d) return -1;
    if (d->Device) return FailWith(ErrorKind::Invalid);
    if (!d->Directory) {
        OVERLAPPED pastEnd{};
        pastEnd.Offset = ExclusiveByte;
        pastEnd.OffsetHigh = PastEndHigh;
        if (!LockFileEx(d->Handle, LOCKFILE_EXCLUSIVE_LOCK | LOCKFILE_FAIL_IMMEDIATELY, 0, 1, 0, &pastEnd))
            return Fail(GetLastError());
        return 0;
    }
    if (d->BoardFile != INVALID_HANDLE_VALUE) return 0;
    HANDLE file = OpenForBoardLock(fd);
    if (file == INVALID_HANDLE_VALUE) return -1;
    OVERLAPPED pastEnd{};
    pastEnd.Offset = BoardByte;
    pastEnd.OffsetHigh = PastEndHigh;
    if (!LockFileEx(file, LOCKFILE_EXCLUSIVE_LOCK | LOCKFILE_FAIL_IMMEDIATELY, 0, 1, 0, &pastEnd)) {
        const DWORD error = GetLastError(); // ERROR_LOCK_VIOLATION (WouldBlock) where another holds it
        CloseHandle(file);                  // what failed is the lock, and that is said
        return Fail(error);
    }
    d->BoardFile = file;
    return 0;
}

// A lock another program holds on any of the file's bytes (up to the bytes
// the lvlorder locks are on) is looked for and let go at once; then the
// byte past the end is held, shared where the descriptor only reads, so
// that a second lvlorder taking it is refused. Held until the descriptor is
// closed.
int LockRecords(int fd) {
    Descriptor* d = DescriptorOf(fd);
    if (!d) return -1;
    if (d->Device || d->Directory) return FailWith(ErrorKind::Invalid);
    const DWORD how = (d->Writable ? LOCKFILE_EXCLUSIVE_LOCK : 0) | LOCKFILE_FAIL_IMMEDIATELY;
    OVERLAPPED held{};
    held.Offset = RecordsByte;
    held.OffsetHigh = PastEndHigh;
    if (!LockFileEx(d->Handle, how, 0, 1, 0, &held)) {
        const DWORD error = GetLastError();
        return error == ERROR_LOCK_VIOLATION ? FailWith(ErrorKind::WouldBlock) : Fail(error);
    }
    OVERLAPPED whole{};
    if (!LockFileEx(d->Handle, how, 0, 0xFFFFFFFF, PastEndHigh - 1, &whole)) {
        const DWORD error = GetLastError();
        if (Unlock(d->Handle, RecordsByte, PastEndHigh, 1, 0) < 0) return -1;
        return error == ERROR_LOCK_VIOLATION ? FailWith(ErrorKind::WouldBlock) : Fail(error);
    }
    if (Unlock(d->Handle, 0, 0, 0xFFFFFFFF, PastEndHigh - 1) < 0) return -1;
    return 0;
}

// The byte LockExclusive holds let go; a directory's board lock closed with
// the handle it was held through.
int UnlockExclusive(int fd) {
    Descriptor* d = DescriptorOf(fd);
    if (!d) return -1;
    if (d->Device) return FailWith(ErrorKind::Invalid);
    if (!d->Directory) return Unlock(d->Handle, ExclusiveByte, PastEndHigh, 1, 0);
    if (d->BoardFile == INVALID_HANDLE_VALUE) return FailWith(ErrorKind::Invalid); // none taken
    HANDLE file = d->BoardFile;
    d->BoardFile = INVALID_HANDLE_VALUE;
    int rc = Unlock(file, BoardByte, PastEndHigh, 1, 0);
    if (!CloseHandle(file) && rc == 0) rc = Fail(GetLastError());
    return rc;
}

// LockRecords' two ranges taken exclusively, as a handle open for writing
// takes them, and let go at once.
int TestRecordLock(int fd) {
    Descriptor* d = DescriptorOf(fd);
    if (!d) return -1;
    if (d->Device || d->Directory) return FailWith(ErrorKind::Invalid);
    const DWORD how = LOCKFILE_EXCLUSIVE_LOCK | LOCKFILE_FAIL_IMMEDIATELY;
    OVERLAPPED held{};
    held.Offset = RecordsByte;
    held.OffsetHigh = PastEndHigh;
    OVERLAPPED whole{};
    if (!LockFileEx(d->Handle, how, 0, 1, 0, &held)) {
        const DWORD error = GetLastError();
        return error == ERROR_LOCK_VIOLATION ? FailWith(ErrorKind::WouldBlock) : Fail(error);
    }
    const bool free = LockFileEx(d->Handle, how, 0, 0xFFFFFFFF, PastEndHigh - 1, &whole);
    const DWORD error = GetLastError();
    if (free && Unlock(d->Handle, 0, 0, 0xFFFFFFFF, PastEndHigh - 1) < 0) return -1;
    if (Unlock(d->Handle, RecordsByte, PastEndHigh, 1, 0) < 0) return -1;
    if (free) return 0;
    return error == ERROR_LOCK_VIOLATION ? FailWith(ErrorKind::WouldBlock) : Fail(error);
}

} // namespace host
