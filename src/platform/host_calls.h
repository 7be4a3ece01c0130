#pragma once
// The system calls under the DOS file layer, one function each, with the
// POSIX contract: -1 (or nullptr) and errno on failure. Calls that a signal
// can interrupt are retried on EINTR. The program links the plain POSIX set
// (host_calls_posix.cpp); tests link a set that can fail on demand and records
// what was opened, read, written, linked, renamed and removed.
//
// The calls that only Linux has are named below; where the build chooses
// their portable forms (LVLORDER_FALLBACKS: on macOS and the BSDs, or forced
// with LVLORDER_FORCE_FALLBACKS), each keeps its contract by reporting the
// "cannot here" its caller already takes (see host_posix_calls.h).

#include <sys/stat.h>
#include <sys/types.h>

#include <dirent.h>

#ifdef _WIN32
#include "platform/host_types_windows.h"
#endif

namespace host {

int Open(const char* path, int flags, mode_t mode);
ssize_t Read(int fd, void* buffer, size_t count);
ssize_t Write(int fd, const void* buffer, size_t count);
// Read or write at a position from the start, the descriptor's own position
// left where it is (pread, pwrite).
ssize_t ReadAt(int fd, void* buffer, size_t count, off_t offset);
ssize_t WriteAt(int fd, const void* buffer, size_t count, off_t offset);
// Copies up to count bytes from *fromOffset of one file to *toOffset of
// another inside the kernel (copy_file_range), moving both offsets on by the
// bytes copied: 0 at the end of the source. Fails with EXDEV, EINVAL,
// EOPNOTSUPP or ENOSYS where the file systems or the kernel cannot (always
// ENOSYS with the portable forms).
ssize_t CopyRange(int fromFd, off_t* fromOffset, int toFd, off_t* toOffset, size_t count);
// A pipe for moving pages of files without copying them: both ends
// close-on-exec and non-blocking (pipe2; with the portable forms pipe and
// fcntl), given room for up to bytes where the host allows (F_SETPIPE_SZ;
// the portable forms leave it as the host makes it and report PIPE_BUF).
// Returns its room in bytes, or -1.
int OpenPipe(int fds[2], int bytes);
// Moves up to count bytes between a file and a pipe (splice) without waiting:
// the file's side at *offset, which moves on; the pipe's side with nullptr.
// -1 with EAGAIN when the pipe has no room (or, read, nothing) for it; EINVAL
// where the file system cannot (always, with the portable forms).
ssize_t Splice(int fromFd, off_t* fromOffset, int toFd, off_t* toOffset, size_t count);
off_t Seek(int fd, off_t offset, int whence);
// The file's data (or a directory's entries) on the disk: fsync, or on macOS
// F_FULLFSYNC, which also has the disk write its own cache out (fsync where
// the file system refuses it).
int Fsync(int fd);
int Close(int fd);
int Fstat(int fd, struct stat* st);
int Stat(const char* path, struct stat* st);
// Calls on an entry of a directory: dirFd an open directory (the name taken
// inside it, whatever has become of the path it was opened by), or AT_FDCWD
// (the name taken from the working directory, or a whole path).
//
// openat(2); the flags and mode as for Open.
int OpenAt(int dirFd, const char* name, int flags, mode_t mode);
// Stat of the entry itself: a symbolic link is not followed (fstatat with
// AT_SYMLINK_NOFOLLOW).
int StatAt(int dirFd, const char* name, struct stat* st);
// Where a symbolic link points (readlinkat); the text is not NUL-terminated.
ssize_t ReadLinkAt(int dirFd, const char* name, char* buffer, size_t size);
int Fchmod(int fd, mode_t mode);
int Fchown(int fd, uid_t owner, gid_t group);
int Ftruncate(int fd, off_t length);
// The size past which the process may not make a file grow (RLIMIT_FSIZE),
// or -1 where there is no such limit.
long long FileSizeLimit();
// Clears O_NONBLOCK on an open descriptor.
int ClearNonBlocking(int fd);
// flock(LOCK_EX | LOCK_NB): -1 with EWOULDBLOCK when another holds it.
int LockExclusive(int fd);
// A lock of the whole file, held by the open file description (fcntl
// F_OFD_SETLK, l_start 0, l_len 0, so whatever length the file comes to
// have), without waiting: a write lock where fd is open for writing, else a
// read lock. -1 with EAGAIN (or EACCES) when another holds a lock that
// conflicts; EINVAL, ENOLCK or EOPNOTSUPP where the file system has no locks.
// With the portable forms it is a POSIX record lock (F_SETLK), held by the
// process: the process loses it when it closes any descriptor of the file,
// so the caller opens no second one while it holds the lock.
int LockRecords(int fd);
// A second name for a file (linkat, a symbolic link at from not followed);
// fails where the file system has no hard links (EPERM, EOPNOTSUPP, ...).
int Link(int fromDir, const char* from, int toDir, const char* to);
// Renames without replacing an existing file (EEXIST then): renameat2
// RENAME_NOREPLACE, else (and with the portable forms) a hard link and an
// unlink, else a check of the new name and a rename.
int RenameNoReplace(int fromDir, const char* from, int toDir, const char* to);
// Renames, replacing an existing file at the new name in one step (renameat).
int RenameReplace(int fromDir, const char* from, int toDir, const char* to);
// Trades two names in one step (renameat2 RENAME_EXCHANGE); EINVAL or ENOSYS
// where the file system or the kernel cannot (always ENOSYS with the
// portable forms).
int RenameExchange(int dir, const char* a, const char* b);
int Unlink(int dirFd, const char* name);
// Gives the file open at toFd every extended attribute of the file open at
// fromFd that the process may read and set there: the POSIX access ACL
// (system.posix_acl_access), user.* and security.* (those the host marks as
// not to be copied left out). 0 where either file system has none (ENOTSUP,
// ENOSYS); an attribute the process may not set (EPERM, EACCES) is left out.
// -1 and errno on any other failure.
int CopyAttributes(int fromFd, int toFd);
// The effective user of the process.
uid_t EffectiveUser();
// The login name of a user into buffer (NUL-terminated); -1 where the user
// database has none (the caller then shows the number).
int UserName(uid_t user, char* buffer, size_t size);
DIR* OpenDir(const char* path);
struct dirent* ReadDir(DIR* dir);
int CloseDir(DIR* dir);
// Working directory into buffer; nullptr and errno on failure.
char* GetCwd(char* buffer, size_t size);

} // namespace host
