#pragma once
// The host calls that Linux has and other POSIX hosts (macOS, the BSDs) do
// not, each beside its portable form, shared by the program's host calls
// (host_calls_posix.cpp) and the tests' (which log and fail them on demand
// over these). Internal to the platform's host calls.
//
// LVLORDER_FALLBACKS chooses the portable forms: set by the build where the
// host is not Linux, or on Linux with LVLORDER_FORCE_FALLBACKS, so that the
// test command runs the whole suite through them. Each portable form reports
// what the DOS file view already takes as "not here" (ENOSYS, EINVAL) where
// it has no form of its own, so that the view's own portable path runs:
//   copy_file_range  ENOSYS: the view copies through a buffer;
//   pipe2            pipe, then close-on-exec and non-blocking set by fcntl;
//   pipe sizes       none: the pipe keeps the room the host gives it;
//   splice           EINVAL: the view writes what it holds with pwrite;
//   renameat2        no exchange (ENOSYS: the view trades by a synced copy);
//                    no replace by a hard link and an unlink;
//   F_OFD_SETLK      a POSIX record lock (F_SETLK), held by the process;
//   fsync            F_FULLFSYNC where the host has it (macOS), which
//                    makes the disk itself write its cache out.

#include <cerrno>
#include <climits>
#include <cstddef>
#include <cstdio> // renameat (and Linux's renameat2)

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <unistd.h>

#if !defined(LVLORDER_FALLBACKS) && !defined(__linux__)
#define LVLORDER_FALLBACKS 1
#endif

namespace host::posix {

inline ssize_t CopyFileRange(int fromFd, off_t* fromOffset, int toFd, off_t* toOffset, size_t count) {
#ifndef LVLORDER_FALLBACKS
    ssize_t n;
    do n = ::copy_file_range(fromFd, fromOffset, toFd, toOffset, count, 0);
    while (n < 0 && errno == EINTR);
    return n;
#else
    (void)fromFd, (void)fromOffset, (void)toFd, (void)toOffset, (void)count;
    errno = ENOSYS;
    return -1;
#endif
}

// A pipe with both ends close-on-exec and non-blocking, with room for bytes
// where the host lets it be sized: its room in bytes, or -1. Without sizes
// its room is taken as the page POSIX promises (PIPE_BUF); nothing here
// depends on more.
inline int OpenPipe(int fds[2], int bytes) {
#ifndef LVLORDER_FALLBACKS
    if (::pipe2(fds, O_CLOEXEC | O_NONBLOCK) < 0) return -1;
    ::fcntl(fds[1], F_SETPIPE_SZ, bytes); // refused above the host's limit: the pipe keeps its room
    int room = ::fcntl(fds[1], F_GETPIPE_SZ);
#else
    (void)bytes;
    if (::pipe(fds) < 0) return -1;
    int room = PIPE_BUF;
    for (int end = 0; end < 2; ++end) {
        const int fd = fds[end];
        int status = ::fcntl(fd, F_GETFL);
        if (::fcntl(fd, F_SETFD, FD_CLOEXEC) < 0 || status < 0 || ::fcntl(fd, F_SETFL, status | O_NONBLOCK) < 0)
            room = -1;
    }
#endif
    if (room < 0) {
        int err = errno;
        ::close(fds[0]);
        ::close(fds[1]);
        errno = err;
    }
    return room;
}

inline ssize_t Splice(int fromFd, off_t* fromOffset, int toFd, off_t* toOffset, size_t count) {
#ifndef LVLORDER_FALLBACKS
    ssize_t n;
    do n = ::splice(fromFd, fromOffset, toFd, toOffset, count, SPLICE_F_MOVE | SPLICE_F_NONBLOCK);
    while (n < 0 && errno == EINTR);
    return n;
#else
    (void)fromFd, (void)fromOffset, (void)toFd, (void)toOffset, (void)count;
    errno = EINVAL;
    return -1;
#endif
}

// The file's data and what is needed to find it on the disk. On macOS fsync
// leaves them in the disk's own cache; F_FULLFSYNC has the disk write it
// out, and where the file system refuses that, fsync is what there is.
inline int Fsync(int fd) {
    int rc;
#ifdef F_FULLFSYNC
    do rc = ::fcntl(fd, F_FULLFSYNC);
    while (rc < 0 && errno == EINTR);
    if (rc == 0) return 0;
#endif
    do rc = ::fsync(fd);
    while (rc < 0 && errno == EINTR);
    return rc;
}

// The whole file locked, without waiting; held by the open file description
// (F_OFD_SETLK) on Linux, so that it lasts as long as the descriptor. The
// portable lock (F_SETLK) is held by the process, and the process loses it
// when it closes any descriptor of the file: the DOS file view opens no
// second descriptor of a file it has locked (see ExchangeFiles).
inline int LockRecords(int fd) {
    int flags = ::fcntl(fd, F_GETFL);
    if (flags < 0) return -1;
    struct flock lock = {};
    lock.l_type = (flags & O_ACCMODE) == O_RDONLY ? F_RDLCK : F_WRLCK;
    lock.l_whence = SEEK_SET;
    lock.l_start = 0;
    lock.l_len = 0; // to the end, wherever that comes to be
#ifndef LVLORDER_FALLBACKS
    const int command = F_OFD_SETLK;
#else
    const int command = F_SETLK;
#endif
    int rc;
    do rc = ::fcntl(fd, command, &lock);
    while (rc < 0 && errno == EINTR);
    return rc;
}

inline int RenameExchange(int dir, const char* a, const char* b) {
#if !defined(LVLORDER_FALLBACKS) && defined(RENAME_EXCHANGE)
    return ::renameat2(dir, a, dir, b, RENAME_EXCHANGE);
#else
    (void)dir, (void)a, (void)b;
    errno = ENOSYS;
    return -1;
#endif
}

// renameat2 with RENAME_NOREPLACE is atomic. Where the kernel or the file
// system does not offer it, a hard link gives the same guarantee (it fails when
// the new name exists) and the old name is then removed; where hard links are
// not possible either, the new name is checked first and a plain rename done.
inline int RenameNoReplace(int fromDir, const char* from, int toDir, const char* to) {
#if !defined(LVLORDER_FALLBACKS) && defined(RENAME_NOREPLACE)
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

} // namespace host::posix
