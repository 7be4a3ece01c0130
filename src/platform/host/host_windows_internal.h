#pragma once
// The Windows host calls' own helpers and state, shared by their files
// (host_*_windows.cpp alone): the descriptor table (host_calls_windows.cpp),
// the Win32 errors as the program's kinds (host_errors_windows.cpp), the
// locks (host_locks_windows.cpp), the renames and links
// (host_renames_windows.cpp) and the owners and ACLs
// (host_security_windows.cpp).

#include "platform/host/host_calls.h"

#include <windows.h>

#include <string>
#include <vector>

namespace host::windows {

// A path in UTF-8, for the W calls; and back.
std::wstring Wide(const char* utf8);
std::string Utf8(const wchar_t* wide);

// A directory held open whose path has come to name another directory (or
// none): a call on a name in it is refused with this (see PathAt).
constexpr DWORD DirectoryReplaced = ERROR_FILE_INVALID;

// The last failure (LastError()).
extern Error Last;
// Keeps a Win32 error as the last; the value of a failed call.
int Fail(DWORD error);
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
    std::string Path;                        // the path it was opened by
    // For opening it again (see RenameReplace): the access and flags it was
    // opened with, the names it is known to have, the locks it holds, and
    // whether it is let go (no handle: its file has no name left).
    DWORD Access = 0, Flags = 0;
    std::vector<std::string> Names;
    bool HoldsRecords = false, HoldsExclusive = false;
    bool Gone = false;
    FileFacts LastFacts{};
    DWORD Volume = 0;                  // the volume's serial number, as found at the opening
    DWORD IndexHigh = 0, IndexLow = 0; // a directory's file index, as found at the opening
};
extern std::vector<Descriptor> Descriptors;

// The bytes the lvlorder locks are on: far past any end a file here will
// have, apart, so that one descriptor holds both of a file's (LockExclusive's
// and LockRecords') and none keeps a reader or writer of the data out
// (Windows' byte-range locks are mandatory).
constexpr DWORD PastEndHigh = 0x7FFFFFFF;
constexpr DWORD ExclusiveByte = 0, RecordsByte = 1, BoardByte = 2;
constexpr int FirstDescriptor = 3; // never one of the standard ones

// The descriptor of a number, or nullptr (failed: BadDescriptor). A Handle
// of these calls carries the descriptor's number.
Descriptor* DescriptorOf(int fd);
inline Descriptor* DescriptorOf(Handle file) { return DescriptorOf(static_cast<int>(file.Native)); }
// A descriptor with a file behind it (not a device name).
HANDLE HandleOf(int fd);
inline HANDLE HandleOf(Handle file) { return HandleOf(static_cast<int>(file.Native)); }
// The facts of an open handle (see host_calls_windows.cpp).
int FactsOf(HANDLE h, FileFacts& facts, bool noFollow, DWORD knownVolume = 0);
// The path of an entry of a directory held open, checked to be the
// directory's still (see host_calls_windows.cpp).
bool PathAt(Handle dirFd, const char* name, std::string& path);
// Sets the attributes given in which to those in wanted; the others stay.
int SetAttributes(HANDLE h, DWORD which, DWORD wanted);

} // namespace host::windows
