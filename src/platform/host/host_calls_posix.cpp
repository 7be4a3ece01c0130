// The plain POSIX system calls under the DOS file layer. Calls that a signal
// can interrupt are retried; close is not (Linux has released the descriptor
// by then, and a second close could hit a descriptor opened meanwhile). The
// calls only Linux has, their portable forms, and the program's own terms
// made from POSIX's (flags, facts, errors) are in host_posix_calls.h.

#include "platform/host/host_calls.h"
#include "platform/host/host_posix_calls.h"

#include <cerrno>

#include <vector>

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

namespace host {

// Carries out the program's file, directory, lock and user calls by system calls, either made here
// or left to the posix:: helpers. On the way in, Fd or DirFd takes the descriptor out of a Handle,
// and Flags, Mode and Whence turn the program's values into the system's. On the way out, HandleOf
// wraps a new descriptor and FactsOf turns a stat result into FileFacts. Failure is mostly a
// negative result, with the reason left for LastError, so ask for it before another call can
// replace it.
Error LastError() { return posix::CurrentError(); }
void SetLastError(Error error) { posix::SetCurrentError(error); }
Error ErrorOf(ErrorKind kind) { return posix::ErrorOfKindHere(kind); }
std::string ErrorText(Error error) { return posix::TextOf(error); }

// These wrap the fixed descriptor numbers and open nothing. Close makes no exception for them, so
// closing one closes the process's own stream.
Handle StandardInput() { return Handle{STDIN_FILENO}; }
Handle StandardOutput() { return Handle{STDOUT_FILENO}; }
Handle StandardError() { return Handle{STDERR_FILENO}; }

using posix::DirFd;
using posix::Fd;

Handle Open(const char* path, unsigned flags, unsigned permissions) {
    int fd;
    do fd = ::open(path, posix::Flags(flags), posix::Mode(permissions));
    while (fd < 0 && errno == EINTR);
    return posix::HandleOf(fd);
}

// One transfer at most: the result may be less than count, and 0 means the end of the file. EINTR
// comes only when nothing was transferred, so the retry neither loses nor repeats bytes.
std::int64_t Read(Handle file, void* buffer, std::size_t count) {
    ssize_t n;
    do n = ::read(Fd(file), buffer, count);
    while (n < 0 && errno == EINTR);
    return n;
}

// A short write is a success: if 4096 of 8192 bytes are taken, the result is 4096 and the caller
// has to write the rest.
std::int64_t Write(Handle file, const void* buffer, std::size_t count) {
    ssize_t n;
    do n = ::write(Fd(file), buffer, count);
    while (n < 0 && errno == EINTR);
    return n;
}

// pread leaves the handle's own position alone, so this can be mixed with Read and Seek. It needs
// a seekable file and fails on a pipe.
std::int64_t ReadAt(Handle file, void* buffer, std::size_t count, std::int64_t offset) {
    ssize_t n;
    do n = ::pread(Fd(file), buffer, count, static_cast<off_t>(offset));
    while (n < 0 && errno == EINTR);
    return n;
}

std::int64_t WriteAt(Handle file, const void* buffer, std::size_t count, std::int64_t offset) {
    ssize_t n;
    do n = ::pwrite(Fd(file), buffer, count, static_cast<off_t>(offset));
    while (n < 0 && errno == EINTR);
    return n;
}

std::int64_t CopyRange(Handle from, std::int64_t* fromOffset, Handle to, std::int64_t* toOffset, std::size_t count) {
    // The system call wants off_t pointers, so WithOffsets stands between them and the caller's
    // std::int64_t ones.
    return posix::WithOffsets(fromOffset, toOffset, [&](off_t* in, off_t* out) {
        return posix::CopyFileRange(Fd(from), in, Fd(to), out, count);
    });
}

int OpenPipe(Handle ends[2], int bytes) {
    int fds[2];
    const int room = posix::OpenPipe(fds, bytes);
    // Success is any value from 0 up, so test for a negative result. On failure ends is left as it
    // was and holds nothing to close.
    if (room >= 0) {
        ends[0] = Handle{fds[0]};
        ends[1] = Handle{fds[1]};
    }
    return room;
}

std::int64_t Splice(Handle from, std::int64_t* fromOffset, Handle to, std::int64_t* toOffset, std::size_t count) {
    return posix::WithOffsets(fromOffset, toOffset,
                              [&](off_t* in, off_t* out) { return posix::Splice(Fd(from), in, Fd(to), out, count); });
}

std::int64_t Seek(Handle file, std::int64_t offset, SeekFrom from) {
    return ::lseek(Fd(file), static_cast<off_t>(offset), posix::Whence(from));
}

int SyncToDisk(Handle file) { return posix::SyncToDisk(Fd(file)); }

// Errors other than EINTR are still reported, since a delayed write error may first show here.
int Close(Handle file) {
    int rc = ::close(Fd(file));
    if (rc < 0 && errno == EINTR) return 0; // the descriptor is gone all the same
    return rc;
}

int OpenFileFacts(Handle file, FileFacts& facts) {
    struct stat st;
    // On failure facts keeps its old contents, here and in the three other facts calls, so check
    // the result before using it.
    if (::fstat(Fd(file), &st) < 0) return -1;
    facts = posix::FactsOf(st);
    return 0;
}

int PathFacts(const char* path, FileFacts& facts) {
    struct stat st;
    if (::stat(path, &st) < 0) return -1;
    facts = posix::FactsOf(st);
    return 0;
}

Handle OpenEntry(Handle dir, const char* name, unsigned flags, unsigned permissions) {
    int fd;
    // The name is looked up from the open directory, so renaming that directory meanwhile does no
    // harm. An absolute name would ignore dir.
    do fd = ::openat(DirFd(dir), name, posix::Flags(flags), posix::Mode(permissions));
    while (fd < 0 && errno == EINTR);
    return posix::HandleOf(fd);
}

int EntryFacts(Handle dir, const char* name, FileFacts& facts) {
    struct stat st;
    // AT_SYMLINK_NOFOLLOW gives the facts of a symbolic link itself, so a link whose target is
    // missing still succeeds here but fails in EntryFactsFollowing.
    if (::fstatat(DirFd(dir), name, &st, AT_SYMLINK_NOFOLLOW) < 0) return -1;
    facts = posix::FactsOf(st);
    return 0;
}

int EntryFactsFollowing(Handle dir, const char* name, FileFacts& facts) {
    struct stat st;
    if (::fstatat(DirFd(dir), name, &st, 0) < 0) return -1;
    facts = posix::FactsOf(st);
    return 0;
}

std::int64_t ReadLinkTarget(Handle dir, const char* name, char* buffer, std::size_t size) {
    // No NUL is added and a long target is cut without an error: 300 bytes into a buffer of 256
    // gives 256. A result equal to size may therefore be incomplete.
    return ::readlinkat(DirFd(dir), name, buffer, size);
}

int SetPermissions(Handle file, unsigned permissions) {
    int rc;
    do rc = ::fchmod(Fd(file), posix::Mode(permissions));
    while (rc < 0 && errno == EINTR);
    return rc;
}

int SetOwners(Handle file, std::uint32_t owner, std::uint32_t group) {
    int rc;
    // An id of 0xFFFFFFFF becomes -1, which leaves that owner or group unchanged.
    do rc = ::fchown(Fd(file), static_cast<uid_t>(owner), static_cast<gid_t>(group));
    while (rc < 0 && errno == EINTR);
    return rc;
}

long long FileSizeLimit() { return posix::FileSizeLimit(); }

int SetFileLength(Handle file, std::int64_t length) {
    int rc;
    // Growing the file fills it with zeros. The position does not move: cut to 40 bytes with the
    // position at 100, the next plain write leaves a gap of zeros from 40 to 99.
    do rc = ::ftruncate(Fd(file), static_cast<off_t>(length));
    while (rc < 0 && errno == EINTR);
    return rc;
}

int ClearNonBlocking(Handle file) { return posix::ClearNonBlocking(Fd(file)); }

// The board's lock is the flock of its directory: the board's programs see
// no file of the lock's own, and the lock stays with the directory the run
// holds whatever becomes of the names in it.
int LockBoard(Handle dir, const char*) { return posix::LockExclusive(Fd(dir)); }

int UnlockBoard(Handle dir) { return posix::UnlockExclusive(Fd(dir)); }

int LockExclusive(Handle file) { return posix::LockExclusive(Fd(file)); }

int LockRecords(Handle file) { return posix::LockRecords(Fd(file)); }

int UnlockExclusive(Handle file) { return posix::UnlockExclusive(Fd(file)); }

int TestRecordLock(Handle file) { return posix::TestRecordLock(Fd(file)); }

int Link(Handle fromDir, const char* from, Handle toDir, const char* to) {
    // Flag 0 links a symbolic link itself, not its target. An existing new name is never replaced;
    // the call fails.
    return ::linkat(DirFd(fromDir), from, DirFd(toDir), to, 0);
}

int RenameReplace(Handle fromDir, const char* from, Handle toDir, const char* to) {
    // An existing file at the new name is replaced in one step, so others see the old file or the
    // new one. Both names must be on the same file system.
    return ::renameat(DirFd(fromDir), from, DirFd(toDir), to);
}

int RenameExchange(Handle dir, const char* a, const char* b) { return posix::RenameExchange(DirFd(dir), a, b); }

int RenameNoReplace(Handle fromDir, const char* from, Handle toDir, const char* to) {
    return posix::RenameNoReplace(DirFd(fromDir), from, DirFd(toDir), to);
}

// Fails without touching any name, so a caller needs another way to replace the file.
int ReplaceKeeping(Handle, const char*, const char*, const char*) {
    errno = ENOSYS;
    return -1;
}

// Flag 0 refuses directories, which go through RemoveEmptyDirectory. A file still open keeps its
// data until its last handle is closed.
int RemoveEntry(Handle dir, const char* name) { return ::unlinkat(DirFd(dir), name, 0); }

std::uint32_t EffectiveUser() { return static_cast<std::uint32_t>(::geteuid()); }

int UserName(std::uint32_t user, char* buffer, std::size_t size) { return posix::UserName(user, buffer, size); }

bool InGroup(std::uint32_t group) { return posix::InGroup(group); }

int GroupName(std::uint32_t group, char* buffer, std::size_t size) { return posix::GroupName(group, buffer, size); }

int ListDirectory(Handle dir, const char* name, std::string& names) {
    return posix::ListDirectory(DirFd(dir), name, names);
}

// size must count the closing NUL: "/tmp" needs 5 bytes. Where it does not fit, the result is
// nullptr.
char* WorkingDirectoryPath(char* buffer, std::size_t size) { return ::getcwd(buffer, size); }

std::string TemporaryFolder() { return posix::TemporaryFolder(); }

bool OthersMayRename(const FileFacts& directory) { return posix::OthersMayRename(directory, EffectiveUser()); }

int MakePrivateDirectory(const std::string& folder, std::string& path) {
    return posix::MakePrivateDirectory(folder, path);
}

int RemoveEmptyDirectory(Handle dir, const char* name) { return posix::RemoveEmptyDirectory(dir, name); }

const char* TextLineEnd() { return "\n"; }

} // namespace host
