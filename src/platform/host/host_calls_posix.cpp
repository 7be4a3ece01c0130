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

Error LastError() { return posix::CurrentError(); }
void SetLastError(Error error) { posix::SetCurrentError(error); }
Error ErrorOf(ErrorKind kind) { return posix::ErrorOfKindHere(kind); }
std::string ErrorText(Error error) { return posix::TextOf(error); }

int Open(const char* path, unsigned flags, unsigned permissions) {
    int fd;
    do fd = ::open(path, posix::Flags(flags), posix::Mode(permissions));
    while (fd < 0 && errno == EINTR);
    return fd;
}

std::int64_t Read(int fd, void* buffer, std::size_t count) {
    ssize_t n;
    do n = ::read(fd, buffer, count);
    while (n < 0 && errno == EINTR);
    return n;
}

std::int64_t Write(int fd, const void* buffer, std::size_t count) {
    ssize_t n;
    do n = ::write(fd, buffer, count);
    while (n < 0 && errno == EINTR);
    return n;
}

std::int64_t ReadAt(int fd, void* buffer, std::size_t count, std::int64_t offset) {
    ssize_t n;
    do n = ::pread(fd, buffer, count, static_cast<off_t>(offset));
    while (n < 0 && errno == EINTR);
    return n;
}

std::int64_t WriteAt(int fd, const void* buffer, std::size_t count, std::int64_t offset) {
    ssize_t n;
    do n = ::pwrite(fd, buffer, count, static_cast<off_t>(offset));
    while (n < 0 && errno == EINTR);
    return n;
}

std::int64_t CopyRange(int fromFd, std::int64_t* fromOffset, int toFd, std::int64_t* toOffset, std::size_t count) {
    return posix::WithOffsets(fromOffset, toOffset, [&](off_t* from, off_t* to) {
        return posix::CopyFileRange(fromFd, from, toFd, to, count);
    });
}

int OpenPipe(int fds[2], int bytes) { return posix::OpenPipe(fds, bytes); }

std::int64_t Splice(int fromFd, std::int64_t* fromOffset, int toFd, std::int64_t* toOffset, std::size_t count) {
    return posix::WithOffsets(fromOffset, toOffset,
                              [&](off_t* from, off_t* to) { return posix::Splice(fromFd, from, toFd, to, count); });
}

std::int64_t Seek(int fd, std::int64_t offset, SeekFrom from) {
    return ::lseek(fd, static_cast<off_t>(offset), posix::Whence(from));
}

int Fsync(int fd) { return posix::Fsync(fd); }

int Close(int fd) {
    int rc = ::close(fd);
    if (rc < 0 && errno == EINTR) return 0; // the descriptor is gone all the same
    return rc;
}

int Fstat(int fd, FileFacts& facts) {
    struct stat st;
    if (::fstat(fd, &st) < 0) return -1;
    facts = posix::FactsOf(st);
    return 0;
}

int Stat(const char* path, FileFacts& facts) {
    struct stat st;
    if (::stat(path, &st) < 0) return -1;
    facts = posix::FactsOf(st);
    return 0;
}

int OpenAt(int dirFd, const char* name, unsigned flags, unsigned permissions) {
    int fd;
    do fd = ::openat(posix::DirFd(dirFd), name, posix::Flags(flags), posix::Mode(permissions));
    while (fd < 0 && errno == EINTR);
    return fd;
}

int StatAt(int dirFd, const char* name, FileFacts& facts) {
    struct stat st;
    if (::fstatat(posix::DirFd(dirFd), name, &st, AT_SYMLINK_NOFOLLOW) < 0) return -1;
    facts = posix::FactsOf(st);
    return 0;
}

int StatAtFollowing(int dirFd, const char* name, FileFacts& facts) {
    struct stat st;
    if (::fstatat(posix::DirFd(dirFd), name, &st, 0) < 0) return -1;
    facts = posix::FactsOf(st);
    return 0;
}

std::int64_t ReadLinkAt(int dirFd, const char* name, char* buffer, std::size_t size) {
    return ::readlinkat(posix::DirFd(dirFd), name, buffer, size);
}

int Fchmod(int fd, unsigned permissions) {
    int rc;
    do rc = ::fchmod(fd, posix::Mode(permissions));
    while (rc < 0 && errno == EINTR);
    return rc;
}

int Fchown(int fd, std::uint32_t owner, std::uint32_t group) {
    int rc;
    do rc = ::fchown(fd, static_cast<uid_t>(owner), static_cast<gid_t>(group));
    while (rc < 0 && errno == EINTR);
    return rc;
}

long long FileSizeLimit() { return posix::FileSizeLimit(); }

int Ftruncate(int fd, std::int64_t length) {
    int rc;
    do rc = ::ftruncate(fd, static_cast<off_t>(length));
    while (rc < 0 && errno == EINTR);
    return rc;
}

int ClearNonBlocking(int fd) { return posix::ClearNonBlocking(fd); }

int LockExclusive(int fd) {
    int rc;
    do rc = ::flock(fd, LOCK_EX | LOCK_NB);
    while (rc < 0 && errno == EINTR);
    return rc;
}

int LockRecords(int fd) { return posix::LockRecords(fd); }

int UnlockExclusive(int fd) { return posix::UnlockExclusive(fd); }

int TestRecordLock(int fd) { return posix::TestRecordLock(fd); }

int Link(int fromDir, const char* from, int toDir, const char* to) {
    return ::linkat(posix::DirFd(fromDir), from, posix::DirFd(toDir), to, 0);
}

int RenameReplace(int fromDir, const char* from, int toDir, const char* to) {
    return ::renameat(posix::DirFd(fromDir), from, posix::DirFd(toDir), to);
}

int RenameExchange(int dir, const char* a, const char* b) { return posix::RenameExchange(posix::DirFd(dir), a, b); }

int ReplaceKeeping(int, const char*, const char*, const char*) {
    errno = ENOSYS;
    return -1;
}

int RenameNoReplace(int fromDir, const char* from, int toDir, const char* to) {
    return posix::RenameNoReplace(posix::DirFd(fromDir), from, posix::DirFd(toDir), to);
}

int Unlink(int dirFd, const char* name) { return ::unlinkat(posix::DirFd(dirFd), name, 0); }

std::uint32_t EffectiveUser() { return static_cast<std::uint32_t>(::geteuid()); }

int UserName(std::uint32_t user, char* buffer, std::size_t size) { return posix::UserName(user, buffer, size); }

bool InGroup(std::uint32_t group) { return posix::InGroup(group); }

int GroupName(std::uint32_t group, char* buffer, std::size_t size) { return posix::GroupName(group, buffer, size); }

int ListDirectory(int dirFd, const char* name, std::string& names) {
    return posix::ListDirectory(posix::DirFd(dirFd), name, names);
}

char* GetCwd(char* buffer, std::size_t size) { return ::getcwd(buffer, size); }

std::string TemporaryFolder() { return posix::TemporaryFolder(); }

bool OthersMayRename(const FileFacts& directory) { return posix::OthersMayRename(directory, EffectiveUser()); }

int MakePrivateDirectory(const std::string& folder, std::string& path) {
    return posix::MakePrivateDirectory(folder, path);
}

int RemoveEmptyDirectory(int dirFd, const char* name) { return posix::RemoveEmptyDirectory(dirFd, name); }

const char* TextLineEnd() { return "\n"; }

} // namespace host
