#pragma once
// The system calls under the DOS file layer, one function each, with the
// POSIX contract: -1 (or nullptr) and errno on failure. Calls that a signal
// can interrupt are retried on EINTR. The program links the plain POSIX set
// (host_calls_posix.cpp); tests link a set that can fail on demand and records
// what was opened, read, written, linked, renamed and removed.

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
// EOPNOTSUPP or ENOSYS where the file systems or the kernel cannot.
ssize_t CopyRange(int fromFd, off_t* fromOffset, int toFd, off_t* toOffset, size_t count);
// A pipe for moving pages of files without copying them: both ends
// close-on-exec and non-blocking, given room for up to bytes where the host
// allows. Returns its room in bytes, or -1.
int OpenPipe(int fds[2], int bytes);
// Moves up to count bytes between a file and a pipe (splice) without waiting:
// the file's side at *offset, which moves on; the pipe's side with nullptr.
// -1 with EAGAIN when the pipe has no room (or, read, nothing) for it; EINVAL
// where the file system cannot.
ssize_t Splice(int fromFd, off_t* fromOffset, int toFd, off_t* toOffset, size_t count);
off_t Seek(int fd, off_t offset, int whence);
int Fsync(int fd);
int Close(int fd);
int Fstat(int fd, struct stat* st);
int Stat(const char* path, struct stat* st);
// Stat of the entry itself: a symbolic link is not followed.
int Lstat(const char* path, struct stat* st);
// Where a symbolic link points; the text is not NUL-terminated.
ssize_t ReadLink(const char* path, char* buffer, size_t size);
int Fchmod(int fd, mode_t mode);
int Fchown(int fd, uid_t owner, gid_t group);
int Ftruncate(int fd, off_t length);
// Clears O_NONBLOCK on an open descriptor.
int ClearNonBlocking(int fd);
// flock(LOCK_EX | LOCK_NB): -1 with EWOULDBLOCK when another holds it.
int LockExclusive(int fd);
// A second name for a file (link(2)); fails where the file system has no
// hard links (EPERM, EOPNOTSUPP, ...).
int Link(const char* from, const char* to);
// Renames without replacing an existing file (EEXIST then).
int RenameNoReplace(const char* from, const char* to);
// Renames, replacing an existing file at the new name in one step (rename(2)).
int RenameReplace(const char* from, const char* to);
// Trades two names in one step (renameat2 RENAME_EXCHANGE); EINVAL or ENOSYS
// where the file system or the kernel cannot.
int RenameExchange(const char* a, const char* b);
int Unlink(const char* path);
DIR* OpenDir(const char* path);
struct dirent* ReadDir(DIR* dir);
int CloseDir(DIR* dir);
// Working directory into buffer; nullptr and errno on failure.
char* GetCwd(char* buffer, size_t size);

} // namespace host
