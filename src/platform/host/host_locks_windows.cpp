// The locks of the Windows host calls (see host_calls_windows.cpp): the
// board's lock, and the locks on a file, by LockFileEx on bytes far past any
// end the file will have.

#include "platform/host/host_windows_internal.h"

#include <string>

namespace host {

using namespace windows;

namespace {

// The board's file, opened to carry the lock: for writing as well where the
// process may write it, so that a host that keeps the lock as a POSIX record
// lock too (Wine, a Samba server) keeps it as a write lock, which every
// other process there sees; else for reading.
HANDLE OpenForBoardLock(const std::string& path) {
    const std::wstring wide = Wide(path.c_str());
    const DWORD sharing = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;
    HANDLE h = CreateFileW(wide.c_str(), GENERIC_READ | GENERIC_WRITE, sharing, nullptr, OPEN_EXISTING,
                           FILE_ATTRIBUTE_NORMAL, nullptr);
    if (h != INVALID_HANDLE_VALUE) return h;
    const DWORD error = GetLastError();
    if (error != ERROR_ACCESS_DENIED && error != ERROR_WRITE_PROTECT && error != ERROR_SHARING_VIOLATION)
        return INVALID_HANDLE_VALUE;
    return CreateFileW(wide.c_str(), GENERIC_READ, sharing, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
}

} // namespace

// A regular file: a lock on a byte far past any end it will have, seen by
// every process that locks the same byte of the same file, on this machine
// or, through a network share, on another; the system lets go of it when the
// descriptor is closed or the process ends, however it ends.
int LockExclusive(Handle fd) {
    Descriptor* d = DescriptorOf(fd);
    if (!d) return -1;
    if (d->Device || d->Directory) return FailWith(ErrorKind::Invalid);
    OVERLAPPED pastEnd{};
    pastEnd.Offset = ExclusiveByte;
    pastEnd.OffsetHigh = PastEndHigh;
    if (!LockFileEx(d->Handle, LOCKFILE_EXCLUSIVE_LOCK | LOCKFILE_FAIL_IMMEDIATELY, 0, 1, 0, &pastEnd))
        return Fail(GetLastError());
    d->HoldsExclusive = true;
    return 0;
}

// The board's directory takes no byte-range lock: the lock is on a byte far
// past the end of the board's configuration file in it (MAKEWILD.DAT, there
// for the whole run and never replaced by it; a lock file of its own would be
// one more file in the board directory for the board's programs to see),
// held through a handle of that file that the directory's descriptor keeps.
// It is the file system's lock, as LockExclusive's is, let go when the
// directory's descriptor is closed or the process ends.
int LockBoard(Handle fd, const char* configName) {
    Descriptor* d = DescriptorOf(fd);
    if (!d) return -1;
    if (d->Device || !d->Directory) return FailWith(ErrorKind::Invalid);
    if (d->BoardFile != INVALID_HANDLE_VALUE) return 0;
    std::string path;
    if (!PathAt(fd, configName, path)) return -1;
    HANDLE file = OpenForBoardLock(path);
    if (file == INVALID_HANDLE_VALUE) return Fail(GetLastError());
    OVERLAPPED pastEnd{};
    pastEnd.Offset = BoardByte;
    pastEnd.OffsetHigh = PastEndHigh;
    if (!LockFileEx(file, LOCKFILE_EXCLUSIVE_LOCK | LOCKFILE_FAIL_IMMEDIATELY, 0, 1, 0, &pastEnd)) {
        const DWORD error = GetLastError(); // ERROR_LOCK_VIOLATION (WouldBlock) where another holds it
        CloseHandle(file);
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
int LockRecords(Handle fd) {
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
        UnlockFileEx(d->Handle, 0, 1, 0, &held);
        return error == ERROR_LOCK_VIOLATION ? FailWith(ErrorKind::WouldBlock) : Fail(error);
    }
    UnlockFileEx(d->Handle, 0, 0xFFFFFFFF, PastEndHigh - 1, &whole);
    d->HoldsRecords = true;
    return 0;
}

// The byte LockExclusive holds let go; a directory's board lock closed with
// the handle it was held through.
int UnlockExclusive(Handle fd) {
    Descriptor* d = DescriptorOf(fd);
    if (!d) return -1;
    OVERLAPPED pastEnd{};
    pastEnd.OffsetHigh = PastEndHigh;
    if (d->BoardFile != INVALID_HANDLE_VALUE) {
        pastEnd.Offset = BoardByte;
        UnlockFileEx(d->BoardFile, 0, 1, 0, &pastEnd);
        CloseHandle(d->BoardFile);
        d->BoardFile = INVALID_HANDLE_VALUE;
    } else if (d->HoldsExclusive) {
        pastEnd.Offset = ExclusiveByte;
        UnlockFileEx(d->Handle, 0, 1, 0, &pastEnd);
        d->HoldsExclusive = false;
    }
    return 0;
}

// The board's lock let go, as UnlockExclusive lets it go.
int UnlockBoard(Handle fd) { return UnlockExclusive(fd); }

// LockRecords' two ranges taken exclusively, as a handle open for writing
// takes them, and let go at once.
int TestRecordLock(Handle fd) {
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
    if (free) UnlockFileEx(d->Handle, 0, 0xFFFFFFFF, PastEndHigh - 1, &whole);
    UnlockFileEx(d->Handle, 0, 1, 0, &held);
    if (free) return 0;
    return error == ERROR_LOCK_VIOLATION ? FailWith(ErrorKind::WouldBlock) : Fail(error);
}

} // namespace host
