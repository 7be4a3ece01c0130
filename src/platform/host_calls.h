#pragma once
// The system calls under the DOS file layer, one function each, with the
// POSIX contract: -1 and errno on failure. The program links the plain POSIX
// set (host_calls_posix.cpp); tests link a set that can fail on demand and
// records what was opened, read, written, renamed and removed.

#include <sys/stat.h>
#include <sys/types.h>

#include <dirent.h>

namespace host {

int Open(const char* path, int flags, mode_t mode);
ssize_t Read(int fd, void* buffer, size_t count);
ssize_t Write(int fd, const void* buffer, size_t count);
off_t Seek(int fd, off_t offset, int whence);
int Fsync(int fd);
int Close(int fd);
int Fstat(int fd, struct stat* st);
int Stat(const char* path, struct stat* st);
int Fchmod(int fd, mode_t mode);
// Renames without replacing an existing file (EEXIST then).
int RenameNoReplace(const char* from, const char* to);
int Unlink(const char* path);
DIR* OpenDir(const char* path);
struct dirent* ReadDir(DIR* dir);
int CloseDir(DIR* dir);
// Working directory into buffer; nullptr and errno on failure.
char* GetCwd(char* buffer, size_t size);

} // namespace host
