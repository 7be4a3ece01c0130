// The plain POSIX system calls under the DOS file layer. Calls that a signal
// can interrupt are retried; close is not (Linux has released the descriptor
// by then, and a second close could hit a descriptor opened meanwhile).

#include "platform/host_calls.h"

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
    ssize_t n;
    do n = ::copy_file_range(fromFd, fromOffset, toFd, toOffset, count, 0);
    while (n < 0 && errno == EINTR);
    return n;
}

int OpenPipe(int fds[2], int bytes) {
    if (::pipe2(fds, O_CLOEXEC | O_NONBLOCK) < 0) return -1;
    ::fcntl(fds[1], F_SETPIPE_SZ, bytes); // refused above the host's limit: the pipe keeps its room
    int room = ::fcntl(fds[1], F_GETPIPE_SZ);
    if (room < 0) {
        int err = errno;
        ::close(fds[0]);
        ::close(fds[1]);
        errno = err;
    }
    return room;
}

ssize_t Splice(int fromFd, off_t* fromOffset, int toFd, off_t* toOffset, size_t count) {
    ssize_t n;
    do n = ::splice(fromFd, fromOffset, toFd, toOffset, count, SPLICE_F_MOVE | SPLICE_F_NONBLOCK);
    while (n < 0 && errno == EINTR);
    return n;
}

off_t Seek(int fd, off_t offset, int whence) { return ::lseek(fd, offset, whence); }

int Fsync(int fd) {
    int rc;
    do rc = ::fsync(fd);
    while (rc < 0 && errno == EINTR);
    return rc;
}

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

int LockRecords(int fd) {
    int flags = ::fcntl(fd, F_GETFL);
    if (flags < 0) return -1;
    struct flock lock = {};
    lock.l_type = (flags & O_ACCMODE) == O_RDONLY ? F_RDLCK : F_WRLCK;
    lock.l_whence = SEEK_SET;
    lock.l_start = 0;
    lock.l_len = 0; // to the end, wherever that comes to be
    int rc;
    do rc = ::fcntl(fd, F_OFD_SETLK, &lock);
    while (rc < 0 && errno == EINTR);
    return rc;
}

int Link(int fromDir, const char* from, int toDir, const char* to) { return ::linkat(fromDir, from, toDir, to, 0); }

int RenameReplace(int fromDir, const char* from, int toDir, const char* to) {
    return ::renameat(fromDir, from, toDir, to);
}

int RenameExchange(int dir, const char* a, const char* b) {
#ifdef RENAME_EXCHANGE
    return ::renameat2(dir, a, dir, b, RENAME_EXCHANGE);
#else
    errno = ENOSYS;
    return -1;
#endif
}

// renameat2 with RENAME_NOREPLACE is atomic. Where the kernel or the file
// system does not offer it, a hard link gives the same guarantee (it fails when
// the new name exists) and the old name is then removed; where hard links are
// not possible either, the new name is checked first and a plain rename done.
int RenameNoReplace(int fromDir, const char* from, int toDir, const char* to) {
#ifdef RENAME_NOREPLACE
    if (::renameat2(fromDir, from, toDir, to, RENAME_NOREPLACE) == 0) return 0;
    if (errno != EINVAL && errno != ENOSYS) return -1;
#endif
    if (::linkat(fromDir, from, toDir, to, 0) == 0) {
        if (::unlinkat(fromDir, from, 0) == 0) return 0;
        int saved = errno;
        ::unlinkat(toDir, to, 0);
        errno = saved;
        return -1;
    }
    if (errno == EEXIST || errno == ENOENT || errno == ENOTDIR || errno == EXDEV || errno == EACCES || errno == EROFS ||
        errno == ENOSPC || errno == ENAMETOOLONG || errno == ELOOP)
        return -1;
    struct stat st;
    if (::fstatat(toDir, to, &st, AT_SYMLINK_NOFOLLOW) == 0) {
        errno = EEXIST;
        return -1;
    }
    return ::renameat(fromDir, from, toDir, to);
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
