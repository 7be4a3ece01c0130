// The plain POSIX system calls under the DOS file layer. Calls that a signal
// can interrupt are retried; close is not (Linux has released the descriptor
// by then, and a second close could hit a descriptor opened meanwhile). The
// calls only Linux has, and their portable forms, are in host_posix_calls.h.

#include "platform/host_calls.h"
#include "platform/host_posix_calls.h"

#include <cerrno>
#include <cstdio>

#include <vector>

#include <fcntl.h>
#include <pwd.h>
#include <sys/resource.h>
#include <sys/file.h>
#include <unistd.h>

namespace host {

int Open(const char* path, int flags, mode_t mode) {
    int fd;
    do fd = ::open(path, flags, mode);
    while (fd < 0 && errno == EINTR);
    return fd;
}

ssize_t Read(int fd, void* buffer, size_t count) {
    ssize_t n;
    do n = ::read(fd, buffer, count);
    while (n < 0 && errno == EINTR);
    return n;
}

ssize_t Write(int fd, const void* buffer, size_t count) {
    ssize_t n;
    do n = ::write(fd, buffer, count);
    while (n < 0 && errno == EINTR);
    return n;
}

ssize_t ReadAt(int fd, void* buffer, size_t count, off_t offset) {
    ssize_t n;
    do n = ::pread(fd, buffer, count, offset);
    while (n < 0 && errno == EINTR);
    return n;
}

ssize_t WriteAt(int fd, const void* buffer, size_t count, off_t offset) {
    ssize_t n;
    do n = ::pwrite(fd, buffer, count, offset);
    while (n < 0 && errno == EINTR);
    return n;
}

ssize_t CopyRange(int fromFd, off_t* fromOffset, int toFd, off_t* toOffset, size_t count) {
    return posix::CopyFileRange(fromFd, fromOffset, toFd, toOffset, count);
}

int OpenPipe(int fds[2], int bytes) { return posix::OpenPipe(fds, bytes); }

ssize_t Splice(int fromFd, off_t* fromOffset, int toFd, off_t* toOffset, size_t count) {
    return posix::Splice(fromFd, fromOffset, toFd, toOffset, count);
}

off_t Seek(int fd, off_t offset, int whence) { return ::lseek(fd, offset, whence); }

int Fsync(int fd) { return posix::Fsync(fd); }

int Close(int fd) {
    int rc = ::close(fd);
    if (rc < 0 && errno == EINTR) return 0; // the descriptor is gone all the same
    return rc;
}

int Fstat(int fd, struct stat* st) { return ::fstat(fd, st); }

int Stat(const char* path, struct stat* st) { return ::stat(path, st); }

int OpenAt(int dirFd, const char* name, int flags, mode_t mode) {
    int fd;
    do fd = ::openat(dirFd, name, flags, mode);
    while (fd < 0 && errno == EINTR);
    return fd;
}

int StatAt(int dirFd, const char* name, struct stat* st) { return ::fstatat(dirFd, name, st, AT_SYMLINK_NOFOLLOW); }

ssize_t ReadLinkAt(int dirFd, const char* name, char* buffer, size_t size) {
    return ::readlinkat(dirFd, name, buffer, size);
}

int Fchmod(int fd, mode_t mode) {
    int rc;
    do rc = ::fchmod(fd, mode);
    while (rc < 0 && errno == EINTR);
    return rc;
}

int Fchown(int fd, uid_t owner, gid_t group) {
    int rc;
    do rc = ::fchown(fd, owner, group);
    while (rc < 0 && errno == EINTR);
    return rc;
}

long long FileSizeLimit() {
    rlimit limit{};
    if (getrlimit(RLIMIT_FSIZE, &limit) != 0 || limit.rlim_cur == RLIM_INFINITY) return -1;
    return static_cast<long long>(limit.rlim_cur);
}

int Ftruncate(int fd, off_t length) {
    int rc;
    do rc = ::ftruncate(fd, length);
    while (rc < 0 && errno == EINTR);
    return rc;
}

int ClearNonBlocking(int fd) {
    int flags = ::fcntl(fd, F_GETFL);
    if (flags < 0) return -1;
    return ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK);
}

int LockExclusive(int fd) {
    int rc;
    do rc = ::flock(fd, LOCK_EX | LOCK_NB);
    while (rc < 0 && errno == EINTR);
    return rc;
}

int LockRecords(int fd) { return posix::LockRecords(fd); }

int Link(int fromDir, const char* from, int toDir, const char* to) { return ::linkat(fromDir, from, toDir, to, 0); }

int RenameReplace(int fromDir, const char* from, int toDir, const char* to) {
    return ::renameat(fromDir, from, toDir, to);
}

int RenameExchange(int dir, const char* a, const char* b) { return posix::RenameExchange(dir, a, b); }

int RenameNoReplace(int fromDir, const char* from, int toDir, const char* to) {
    return posix::RenameNoReplace(fromDir, from, toDir, to);
}

int Unlink(int dirFd, const char* name) { return ::unlinkat(dirFd, name, 0); }

uid_t EffectiveUser() { return ::geteuid(); }

int UserName(uid_t user, char* buffer, size_t size) {
    struct passwd entry;
    struct passwd* found = nullptr;
    std::vector<char> room(16384);
    if (::getpwuid_r(user, &entry, room.data(), room.size(), &found) != 0 || !found) return -1;
    std::snprintf(buffer, size, "%s", found->pw_name);
    return 0;
}

DIR* OpenDir(const char* path) {
    DIR* dir;
    do dir = ::opendir(path);
    while (!dir && errno == EINTR);
    return dir;
}

struct dirent* ReadDir(DIR* dir) {
    return ::readdir(dir);
}

int CloseDir(DIR* dir) { return ::closedir(dir); }

char* GetCwd(char* buffer, size_t size) { return ::getcwd(buffer, size); }

} // namespace host
