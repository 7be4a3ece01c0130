#pragma once
// The Windows host calls' own helpers and state, shared by their files
// (host_*_windows.cpp alone): the descriptors and the names in a held
// directory (host_calls_windows.cpp), the Win32 and NT errors as the
// program's kinds (host_errors_windows.cpp), the locks
// (host_locks_windows.cpp), the renames and links (host_renames_windows.cpp)
// and the owners and ACLs (host_security_windows.cpp).

#include "platform/host/host_calls.h"

#include <windows.h>
#include <winternl.h>

#include <string>
#include <vector>

namespace host::windows {

// A path in UTF-8, for the W calls; and back.
std::wstring Wide(const char* utf8);
std::string Utf8(const wchar_t* wide);

// A held directory moved, with a directory above it, where the host cannot
// follow it (see NameToChange): a call that changes a name in it is refused
// with this.
constexpr DWORD DirectoryMoved = ERROR_FILE_INVALID;

// The last failure (LastError()).
extern Error Last;
// Keeps a Win32 error as the last; the value of a failed call.
int Fail(DWORD error);
// Keeps an NT status as the last, by its Win32 error; the value of a failed
// call.
int FailStatus(NTSTATUS status);
// A failure these calls find for themselves.
int FailWith(ErrorKind kind);

// --- Descriptors.

struct Descriptor {
    bool InUse = false;
    HANDLE Handle = INVALID_HANDLE_VALUE;
    bool Device = false;                     // a device name: never opened
    bool Directory = false;                  // opened as a directory
    HANDLE BoardFile = INVALID_HANDLE_VALUE; // a directory's: the file its board lock is on
    bool Writable = false;                   // opened for writing
    DWORD Volume = 0;                        // the volume's serial number, as found at the opening
};
extern std::vector<Descriptor> Descriptors;

// The bytes the lvlorder locks are on: far past any end a file here will
// have, apart, so that one descriptor holds both of a file's (LockExclusive's
// and LockRecords') and none keeps a reader or writer of the data out
// (Windows' byte-range locks are mandatory).
constexpr DWORD PastEndHigh = 0x7FFFFFFF;
constexpr DWORD ExclusiveByte = 0, RecordsByte = 1, BoardByte = 2;
constexpr int FirstDescriptor = 3; // never one of the standard ones

// Every handle of a file shares its reading, writing and deletion, so that
// this program and another may each rename or remove a file the other holds
// open, as on POSIX. A directory the run holds shares all but its deletion:
// while the run holds it, no program can rename or remove it.
constexpr ULONG ShareAll = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;
constexpr ULONG ShareHeldDirectory = FILE_SHARE_READ | FILE_SHARE_WRITE;
// What a directory is held with: enough to list it, to open and rename the
// names in it and to know it.
constexpr ACCESS_MASK HeldDirectoryAccess = FILE_LIST_DIRECTORY | FILE_TRAVERSE | FILE_READ_ATTRIBUTES | SYNCHRONIZE;

// The descriptor of a number, or nullptr (failed: BadDescriptor).
Descriptor* DescriptorOf(int fd);
// A descriptor with a file behind it (not a device name).
HANDLE HandleOf(int fd);
// The facts of an open handle (see host_calls_windows.cpp).
int FactsOf(HANDLE h, FileFacts& facts, bool noFollow, DWORD knownVolume = 0);
// Whether the last part of a path is one of the DOS device names.
bool IsDeviceName(const char* path);

// --- Names in a directory.
//
// A call on a name takes it in a directory the run holds open (the handle
// of the descriptor, whatever has become of the path it was opened by), or,
// for WorkingDir, as a path of its own. Either way the name reaches the
// system as the NT calls take it: relative to the directory's handle
// (OBJECT_ATTRIBUTES' RootDirectory), or as the path's NT form.
struct NameIn {
    HANDLE Directory = nullptr; // the held directory, or nullptr for a whole path
    std::wstring Name;          // the name in it, or the whole path's NT form
    DWORD Volume = 0;           // the held directory's volume (see FactsOf), or 0
};
// The name of a call (name in the directory dirFd); false, failed, where
// dirFd is no directory or the path cannot be named.
bool NameOf(int dirFd, const char* name, NameIn& where);
// The same for a call that renames, links or removes the name. Wine keeps a
// path for every open file and directory, and makes those changes by the
// paths it keeps, not by the handles: once a directory above a held one has
// been renamed, Wine would rename or link in whatever directory has that
// path now (another board's, say) and delete nothing. So before such a
// call, the path the held directory's handle says it has
// (GetFinalPathNameByHandleW: Windows' the directory's own path wherever it
// is, Wine's the one it keeps) must name that very directory (its volume's
// serial number and file index); where it does not, the call is refused
// with DirectoryMoved.
bool NameToChange(int dirFd, const char* name, NameIn& where);
// Opens what stands at a name (NtCreateFile): the access, sharing,
// disposition (FILE_OPEN, FILE_CREATE...) and options (FILE_DIRECTORY_FILE,
// FILE_OPEN_REPARSE_POINT...) as NtCreateFile takes them, always
// synchronous. INVALID_HANDLE_VALUE, failed, where it cannot be opened.
HANDLE OpenName(const NameIn& where, ACCESS_MASK access, ULONG share, ULONG disposition, ULONG options,
                ULONG attributes = FILE_ATTRIBUTE_NORMAL);

// Sets the attributes given in which to those in wanted; the others stay.
int SetAttributes(HANDLE h, DWORD which, DWORD wanted);

} // namespace host::windows
