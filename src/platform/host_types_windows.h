#pragma once
// What the POSIX-shaped host calls (host_calls.h) need on Windows that the
// MinGW-w64 run-time does not give: owner types, the open flags and error
// numbers the DOS file view passes through, and the file types beside the
// regular file and the directory. The Windows host calls
// (host_calls_windows.cpp) give these their Win32 meaning. Included by
// host_calls.h alone, and only when building for Windows.

#include <cerrno>

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/types.h>

// Windows has no owners in this sense: every file is the caller's, 0.
using uid_t = int;
using gid_t = int;

// Bits above the run-time's own _O_ flags, read by host::Open only.
#define O_CLOEXEC _O_NOINHERIT // handles are never inherited anyway
#define O_NOCTTY 0
#define O_NONBLOCK 0x00100000 // opens never block on Windows: accepted and ignored
#define O_NOFOLLOW 0x00200000 // a symbolic link (a reparse point) at the name is refused
#define O_DIRECTORY 0x00400000

// The working directory (or a whole path) for the calls on a directory's entry.
#ifndef AT_FDCWD
#define AT_FDCWD (-100)
#endif

// Error numbers the run-time lacks, each apart from all the others.
#ifndef ENOMEDIUM
#define ENOMEDIUM 2001 // a drive with no disk in it
#endif
#ifndef EDQUOT
#define EDQUOT 2002 // a quota exceeded
#endif

#ifndef S_IFLNK
#define S_IFLNK 0xA000
#endif
#ifndef S_IFSOCK
#define S_IFSOCK 0xC000
#endif
#ifndef S_ISLNK
#define S_ISLNK(m) (((m)&S_IFMT) == S_IFLNK)
#endif
#ifndef S_ISSOCK
#define S_ISSOCK(m) (((m)&S_IFMT) == S_IFSOCK)
#endif
