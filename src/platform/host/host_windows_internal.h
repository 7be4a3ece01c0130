#pragma once
// The Windows host calls' own helpers, shared by their files
// (host_*_windows.cpp alone): the handles and the names in a held
// directory (host_calls_windows.cpp), the Win32 and NT errors as the
// program's kinds (host_errors_windows.cpp), the locks
// (host_locks_windows.cpp), the renames and links (host_renames_windows.cpp)
// and the owners and ACLs (host_security_windows.cpp).

#include "platform/host/host_calls.h"

#include <windows.h>
#include <winternl.h>

#include <cstdint>
#include <string>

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

// --- Handles.
//
// A Handle carries the Win32 HANDLE itself (INVALID_HANDLE_VALUE is -1,
// NoHandle's value). What a handle is -- a file or a directory, open for
// writing or not -- is asked of the handle. A device name (CON, NUL, COM1,
// ...) is never opened: Open gives it DeviceName, which no call takes as a
// file.
constexpr std::intptr_t DeviceName = -1000;

inline HANDLE Native(Handle h) { return reinterpret_cast<HANDLE>(h.Native); }
inline Handle Wrap(HANDLE h) { return Handle{reinterpret_cast<std::intptr_t>(h)}; }

// The HANDLE of a file or directory the calls opened (or a standard one):
// INVALID_HANDLE_VALUE, failed, for none (BadDescriptor) or a device name
// (Invalid).
HANDLE FileOf(Handle file);
// Whether an open handle is a directory's; -1, failed, where it cannot say.
int IsDirectory(HANDLE h);
// Whether an open handle may write its file's data (as it was opened,
// FileAccessInformation); -1, failed, where it cannot say.
int MayWrite(HANDLE h);

// The bytes the lvlorder locks are on: far past any end a file here will
// have, apart, so that one handle holds both of a file's (LockExclusive's
// and LockRecords') and none keeps a reader or writer of the data out
// (Windows' byte-range locks are mandatory).
constexpr DWORD PastEndHigh = 0x7FFFFFFF;
constexpr DWORD ExclusiveByte = 0, RecordsByte = 1, BoardByte = 2;

// Every handle of a file shares its reading, writing and deletion, so that
// this program and another may each rename or remove a file the other holds
// open, as on POSIX. A directory the run holds shares all but its deletion:
// while the run holds it, no program can rename or remove it.
constexpr ULONG ShareAll = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;
constexpr ULONG ShareHeldDirectory = FILE_SHARE_READ | FILE_SHARE_WRITE;
// What a directory is held with: enough to list it, to open and rename the
// names in it and to know it.
constexpr ACCESS_MASK HeldDirectoryAccess = FILE_LIST_DIRECTORY | FILE_TRAVERSE | FILE_READ_ATTRIBUTES | SYNCHRONIZE;

// The facts of an open handle (see host_calls_windows.cpp).
int FactsOf(HANDLE h, FileFacts& facts, bool noFollow);
// Whether the last part of a path is one of the DOS device names.
bool IsDeviceName(const char* path);

// --- Names in a directory.
//
// A call on a name takes it in a directory the run holds open (its handle,
// whatever has become of the path it was opened by), or, for WorkingDir, as
// a path of its own. Either way the name reaches the system as the NT calls
// take it: relative to the directory's handle (OBJECT_ATTRIBUTES'
// RootDirectory), or as the path's NT form.
struct NameIn {
    HANDLE Directory = nullptr; // the held directory, or nullptr for a whole path
    std::wstring Name;          // the name in it, or the whole path's NT form
};
// The name of a call (name in the directory dir); false, failed, where dir
// is no directory or the path cannot be named.
bool NameOf(Handle dir, const char* name, NameIn& where);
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
bool NameToChange(Handle dir, const char* name, NameIn& where);
// The path of a name in a held directory, for a call that takes paths only
// (ReplaceFileW): the directory's path as its handle gives it, checked as
// NameToChange checks it, joined with the name; a WorkingDir name as it is.
bool PathToChange(Handle dir, const char* name, std::wstring& path);
// Opens what stands at a name (NtCreateFile): the access, sharing,
// disposition (FILE_OPEN, FILE_CREATE...) and options (FILE_DIRECTORY_FILE,
// FILE_OPEN_REPARSE_POINT...) as NtCreateFile takes them, always
// synchronous. INVALID_HANDLE_VALUE, failed, where it cannot be opened.
HANDLE OpenName(const NameIn& where, ACCESS_MASK access, ULONG share, ULONG disposition, ULONG options,
                ULONG attributes = FILE_ATTRIBUTE_NORMAL);

// Sets the attributes given in which to those in wanted; the others stay.
int SetAttributes(HANDLE h, DWORD which, DWORD wanted);

// A held directory closed: the board lock it kept let go with it (see
// host_locks_windows.cpp); the first failure, or 0.
int LetGoOfBoardLock(HANDLE dir);

} // namespace host::windows
