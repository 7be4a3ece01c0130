#pragma once
// The host calls that Linux has and other POSIX hosts (macOS, the BSDs) do
// not, each beside its portable form, shared by the program's host calls
// (host_calls_posix.cpp) and the tests' (which log and fail them on demand
// over these), and the program's own terms of host_calls.h made from
// POSIX's and back: the open flags, the permission bits, the file facts from
// a struct stat, the error kinds from errno (the text strerror's). Internal
// to the platform's host calls: the only header above them that names POSIX's
// file types.
//
// LVLORDER_FALLBACKS chooses the portable forms: set by the build where the
// host is not Linux, or on Linux with LVLORDER_FORCE_FALLBACKS, so that the
// test command runs the whole suite through them. Each portable form reports
// what the DOS file view already takes as "not here" (ENOSYS, EINVAL: the
// kinds NotSupported and Invalid) where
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

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstdio> // renameat (and Linux's renameat2)
#include <cstring>
#include <memory>
#include <new>
#include <string>
#include <vector>

#include <dirent.h>
#include <fcntl.h>
#include <grp.h>
#include <pwd.h>
#include <stdlib.h>
#include <sys/file.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <unistd.h>

#if !defined(LVLORDER_FALLBACKS) && !defined(__linux__)
#define LVLORDER_FALLBACKS 1
#endif

#include "platform/host/host_calls.h"
#include "platform/host/host_error_numbers.h"

namespace host::posix {

static_assert(sizeof(off_t) == sizeof(std::int64_t), "64-bit file offsets (_FILE_OFFSET_BITS=64)");

// --- The program's own terms, from and to POSIX's.

inline int Flags(unsigned flags) {
    int posix = (flags & AccessMask) == WriteOnly ? O_WRONLY : (flags & AccessMask) == ReadWrite ? O_RDWR : O_RDONLY;
    if (flags & Create) posix |= O_CREAT;
    if (flags & Exclusive) posix |= O_EXCL;
    if (flags & Truncate) posix |= O_TRUNC;
    if (flags & NoFollow) posix |= O_NOFOLLOW;
    if (flags & Directory) posix |= O_DIRECTORY;
    if (flags & NonBlocking) posix |= O_NONBLOCK;
    if (flags & NoTerminal) posix |= O_NOCTTY;
    if (flags & CloseOnExec) posix |= O_CLOEXEC;
    return posix;
}

// The permission bits are POSIX's own values.
static_assert(S_ISUID == Permission::SetUser && S_ISGID == Permission::SetGroup && S_ISVTX == Permission::Sticky &&
              S_IRUSR == Permission::OwnerRead && S_IWUSR == Permission::OwnerWrite && S_IXUSR == Permission::OwnerRun);
inline mode_t Mode(unsigned permissions) { return static_cast<mode_t>(permissions & Permission::All); }

// A handle is the descriptor itself; WorkingDir is AT_FDCWD.
inline int Fd(Handle file) { return static_cast<int>(file.Native); }
inline Handle HandleOf(int fd) { return fd < 0 ? NoHandle : Handle{fd}; }
inline int DirFd(Handle dir) { return dir == WorkingDir ? AT_FDCWD : Fd(dir); }

inline int Whence(SeekFrom from) {
    return from == SeekFrom::Start ? SEEK_SET : from == SeekFrom::Current ? SEEK_CUR : SEEK_END;
}

inline FileKind KindOfMode(mode_t mode) {
    if (S_ISREG(mode)) return FileKind::Regular;
    if (S_ISDIR(mode)) return FileKind::Directory;
    if (S_ISLNK(mode)) return FileKind::SymbolicLink;
    if (S_ISFIFO(mode)) return FileKind::Fifo;
    if (S_ISCHR(mode)) return FileKind::CharacterDevice;
    if (S_ISBLK(mode)) return FileKind::BlockDevice;
    if (S_ISSOCK(mode)) return FileKind::Socket;
    return FileKind::Other;
}

inline FileFacts FactsOf(const struct stat& st) {
    FileFacts facts;
    facts.Kind = KindOfMode(st.st_mode);
    facts.Links = static_cast<std::uint64_t>(st.st_nlink);
    facts.Device = static_cast<std::uint64_t>(st.st_dev);
    facts.Index = static_cast<std::uint64_t>(st.st_ino);
    facts.Bytes = static_cast<std::int64_t>(st.st_size);
    facts.Owner = static_cast<std::uint32_t>(st.st_uid);
    facts.Group = static_cast<std::uint32_t>(st.st_gid);
    facts.Permissions = static_cast<unsigned>(st.st_mode) & Permission::All;
#if defined(__APPLE__) // the times' names there
    const struct timespec &modified = st.st_mtimespec, &changed = st.st_ctimespec;
#else
    const struct timespec &modified = st.st_mtim, &changed = st.st_ctim;
#endif
    facts.Modified = static_cast<std::int64_t>(modified.tv_sec) * 1000000000LL + modified.tv_nsec;
    facts.Changed = static_cast<std::int64_t>(changed.tv_sec) * 1000000000LL + changed.tv_nsec;
    return facts;
}

inline ErrorKind KindOfErrno(int err) {
    switch (err) {
    case 0:
        return ErrorKind::None;
    case ENOENT:
        return ErrorKind::NotFound;
    case EEXIST:
        return ErrorKind::Exists;
    case ENOTDIR:
        return ErrorKind::NotADirectory;
    case EISDIR:
        return ErrorKind::IsADirectory;
    case EACCES:
        return ErrorKind::AccessDenied;
    case EPERM:
        return ErrorKind::NotPermitted;
    case EROFS:
        return ErrorKind::ReadOnly;
    case ENOSPC:
        return ErrorKind::NoSpace;
    case EDQUOT:
        return ErrorKind::Quota;
    case EFBIG:
        return ErrorKind::FileTooLarge;
    case ENAMETOOLONG:
        return ErrorKind::NameTooLong;
    case EMFILE:
    case ENFILE:
        return ErrorKind::TooManyOpen;
    case EMLINK:
        return ErrorKind::TooManyLinks;
    case ELOOP:
        return ErrorKind::SymbolicLink;
    case EAGAIN:
#if EWOULDBLOCK != EAGAIN
    case EWOULDBLOCK:
#endif
        return ErrorKind::WouldBlock;
    case ETXTBSY:
        return ErrorKind::InUse;
    case ENOSYS:
    case EOPNOTSUPP:
#if ENOTSUP != EOPNOTSUPP
    case ENOTSUP:
#endif
    case ENOLCK:
        return ErrorKind::NotSupported;
    case EXDEV:
        return ErrorKind::CrossDevice;
    case EINVAL:
        return ErrorKind::Invalid;
    case EBADF:
        return ErrorKind::BadDescriptor;
    case EINTR:
        return ErrorKind::Interrupted;
    case ENOMEM:
        return ErrorKind::NoMemory;
#ifdef ENOMEDIUM // Linux's: no disk in the drive
    case ENOMEDIUM:
        return ErrorKind::NoMedium;
#endif
    case ENXIO:
    case ENODEV:
        return ErrorKind::NoDevice;
    case ERANGE:
        return ErrorKind::BufferTooSmall;
    case EIO:
        return ErrorKind::InputOutput;
    default:
        return ErrorKind::Other;
    }
}

// The error errno holds: POSIX's LastError, read straight after the call.
inline Error ErrorOfErrno(int err) { return {KindOfErrno(err), err}; }
inline Error CurrentError() { return ErrorOfErrno(errno); }
inline void SetCurrentError(Error error) {
    errno = error.Code != 0 || error.Kind == ErrorKind::None ? error.Code : ErrnoOfKind(error.Kind);
}
inline Error ErrorOfKindHere(ErrorKind kind) { return ErrorOfErrno(ErrnoOfKind(kind)); }
inline std::string TextOf(Error error) { return std::strerror(error.Code != 0 ? error.Code : ErrnoOfKind(error.Kind)); }

// A call on off_t offsets (either may be nullptr) made with the program's
// 64-bit ones, which move on as the call moves them.
template <typename Call>
std::int64_t WithOffsets(std::int64_t* from, std::int64_t* to, Call call) {
    off_t fromAt = from ? static_cast<off_t>(*from) : 0, toAt = to ? static_cast<off_t>(*to) : 0;
    const std::int64_t n = call(from ? &fromAt : nullptr, to ? &toAt : nullptr);
    if (from) *from = fromAt;
    if (to) *to = toAt;
    return n;
}

// --- Calls the program's host calls and the tests' share.

inline long long FileSizeLimit() {
    rlimit limit{};
    if (getrlimit(RLIMIT_FSIZE, &limit) != 0 || limit.rlim_cur == RLIM_INFINITY) return -1;
    return static_cast<long long>(limit.rlim_cur);
}

// On a descriptor Open gave: of the status flags F_SETFL sets (O_APPEND,
// O_NONBLOCK, O_ASYNC, O_DIRECT, O_NOATIME) Open sets O_NONBLOCK alone, so
// the call clears it without asking for the others first.
inline int ClearNonBlocking(int fd) { return ::fcntl(fd, F_SETFL, 0); }

inline int UserName(std::uint32_t user, char* buffer, std::size_t size) {
    struct passwd entry;
    struct passwd* found = nullptr;
    std::string room(16384, '\0');
    if (::getpwuid_r(static_cast<uid_t>(user), &entry, room.data(), room.size(), &found) != 0 || !found) return -1;
    std::snprintf(buffer, size, "%s", found->pw_name);
    return 0;
}

inline bool InGroup(std::uint32_t group) {
    const auto wanted = static_cast<gid_t>(group);
    if (::getegid() == wanted) return true;
    const int count = ::getgroups(0, nullptr);
    if (count <= 0) return false;
    std::vector<gid_t> groups(static_cast<std::size_t>(count));
    const int n = ::getgroups(count, groups.data());
    return n > 0 && std::find(groups.begin(), groups.begin() + n, wanted) != groups.begin() + n;
}

inline int GroupName(std::uint32_t group, char* buffer, std::size_t size) {
    struct group entry;
    struct group* found = nullptr;
    std::string room(16384, '\0');
    if (::getgrgid_r(static_cast<gid_t>(group), &entry, room.data(), room.size(), &found) != 0 || !found) return -1;
    std::snprintf(buffer, size, "%s", found->gr_name);
    return 0;
}

// The names in the directory at name in dirFd (opened there, as openat
// opens it), "." and ".." left out, each with its NUL; a listing cut short
// by an error is none. On Linux the entries are read
// straight from the kernel (getdents64), a block of 32 KiB at a time, into
// names, which is given the directory's size as room first (on the common
// file systems no less than its names take); elsewhere through readdir.
namespace listing {
inline bool Dots(const char* name) { return name[0] == '.' && (name[1] == 0 || (name[1] == '.' && name[2] == 0)); }
} // namespace listing

inline int ListDirectory(int dirFd, const char* name, std::string& names) {
    names.clear();
    int err = 0;
    int fd;
    do fd = ::openat(dirFd, name, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    while (fd < 0 && errno == EINTR);
    if (fd < 0) return -1;
#ifndef LVLORDER_FALLBACKS
    constexpr std::size_t BlockBytes = 32768, MostRoom = std::size_t{64} << 20;
    const std::unique_ptr<char[]> block(new (std::nothrow) char[BlockBytes]);
    if (!block) {
        ::close(fd);
        errno = ENOMEM;
        return -1;
    }
    struct stat st;
    if (::fstat(fd, &st) == 0 && st.st_size > 0)
        names.reserve(std::min(static_cast<std::size_t>(st.st_size), MostRoom));
    for (;;) {
        const ssize_t n = ::getdents64(fd, block.get(), BlockBytes);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) err = errno;
        if (n <= 0) break;
        // The block's names, each with its NUL, moved to its front one
        // after the other (each entry is longer than its name), then added.
        char* out = block.get();
        for (ssize_t at = 0; at < n;) {
            const char* entry = block.get() + at;
            decltype(dirent64::d_ino) inode;
            decltype(dirent64::d_reclen) length;
            std::memcpy(&inode, entry + offsetof(struct dirent64, d_ino), sizeof inode);
            std::memcpy(&length, entry + offsetof(struct dirent64, d_reclen), sizeof length);
            const char* name = entry + offsetof(struct dirent64, d_name);
            if (inode != 0 && !listing::Dots(name)) { // inode 0: a deleted entry
                const std::size_t bytes = std::strlen(name) + 1;
                std::memmove(out, name, bytes);
                out += bytes;
            }
            at += length;
        }
        names.append(block.get(), static_cast<std::size_t>(out - block.get()));
    }
    ::close(fd);
#else
    DIR* dir = ::fdopendir(fd);
    if (!dir) {
        err = errno;
        ::close(fd);
        errno = err;
        return -1;
    }
    for (;;) {
        errno = 0;
        const struct dirent* e = ::readdir(dir);
        if (e == nullptr) break;
        if (!listing::Dots(e->d_name)) names.append(e->d_name, std::strlen(e->d_name) + 1);
    }
    err = errno;
    ::closedir(dir);
#endif
    if (err != 0) {
        names.clear();
        errno = err;
        return -1;
    }
    return 0;
}

// TMPDIR, else /tmp.
inline std::string TemporaryFolder() {
    const char* dir = std::getenv("TMPDIR");
    return dir != nullptr && *dir != '\0' ? dir : "/tmp";
}

// Another account than user may rename or remove what the directory holds:
// it is neither user's nor root's, or others than its owner may write it and
// it is not sticky.
inline bool OthersMayRename(const host::FileFacts& directory, std::uint32_t user) {
    const bool ownOrRoot = directory.Owner == 0 || directory.Owner == user;
    const bool othersWrite = (directory.Permissions & 0022) != 0;
    return !ownOrRoot || (othersWrite && (directory.Permissions & host::Permission::Sticky) == 0);
}

// mkdtemp makes the directory with mode 0700, exclusively, under a name of
// its own.
inline int MakePrivateDirectory(const std::string& folder, std::string& path) {
    path = folder + "/lvlorder-XXXXXX";
    return ::mkdtemp(path.data()) != nullptr ? 0 : -1;
}

inline int RemoveEmptyDirectory(Handle dir, const char* name) { return ::unlinkat(DirFd(dir), name, AT_REMOVEDIR); }

// --- The calls only Linux has.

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
inline int SyncToDisk(int fd) {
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

// flock(LOCK_EX | LOCK_NB) of fd: WouldBlock when another holds it.
inline int LockExclusive(int fd) {
    int rc;
    do rc = ::flock(fd, LOCK_EX | LOCK_NB);
    while (rc < 0 && errno == EINTR);
    return rc;
}

// The flock of fd let go.
inline int UnlockExclusive(int fd) {
    int rc;
    do rc = ::flock(fd, LOCK_UN);
    while (rc < 0 && errno == EINTR);
    return rc;
}

// The write lock LockRecords would take looked for, none taken: F_OFD_GETLK
// (F_GETLK with the portable forms, where the process's own locks meet none).
inline int TestRecordLock(int fd) {
    struct flock lock = {};
    lock.l_type = F_WRLCK;
    lock.l_whence = SEEK_SET;
    lock.l_start = 0;
    lock.l_len = 0;
#ifndef LVLORDER_FALLBACKS
    const int command = F_OFD_GETLK;
#else
    const int command = F_GETLK;
#endif
    int rc;
    do rc = ::fcntl(fd, command, &lock);
    while (rc < 0 && errno == EINTR);
    if (rc < 0) return rc;
    if (lock.l_type == F_UNLCK) return 0;
    errno = EWOULDBLOCK;
    return -1;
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
