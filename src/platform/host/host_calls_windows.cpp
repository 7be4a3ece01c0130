// The host calls under the DOS file layer on Windows, by the Win32 and NT
// APIs, in the program's own terms of host_calls.h: -1 (or nullptr) on
// failure, with the error's kind and its Win32 code in LastError().
// Paths are UTF-8 with '/' or '\' between their parts ("C:/WC/SECLEVEL.DAT"),
// made wide for the W calls.
//
// What each POSIX call becomes here:
//  - a Handle carries the Win32 HANDLE itself, and what it is (a file or a
//    directory, open for writing or not) is asked of the handle; every file
//    is opened in binary (there is no text mode below this layer), sharing
//    read, write and delete, so that a file this program or another holds
//    open can still be renamed or removed as on POSIX;
//  - a directory is held sharing read and write but not its deletion, so
//    that nobody renames or removes it while the run holds it (a rename is
//    refused as a sharing violation), and the calls on an entry of a held
//    directory (OpenEntry, EntryFacts, Link, the renames, RemoveEntry, the removal of a
//    directory, its listing, the board lock) go through the directory's own
//    handle: NtCreateFile with the handle as OBJECT_ATTRIBUTES'
//    RootDirectory, NtSetInformationFile's FileRenameInformation and
//    FileLinkInformation with it as theirs, a removal by FileDispositionInfo
//    on a handle opened in it, and the listing by
//    GetFileInformationByHandleEx on the directory's handle. Whatever
//    becomes of the path the directory was found by (its parent renamed, say,
//    which Windows allows), no name is looked up by that path again;
//  - a file's identity and names (the volume's serial number, the 64-bit
//    file index, the number of links) and its times (to 100 ns) come from
//    GetFileInformationByHandle, so that a second hard link is seen and a
//    change within the second is too;
//  - the replacing rename is one step where nothing holds the new name's file
//    open; where something does (the run itself, holding SECLEVEL.DAT), which
//    Windows refuses to rename over, the file there is moved aside first (see
//    host_renames_windows.cpp); fsync is FlushFileBuffers;
//  - the board lock on a directory is LockFileEx on a byte far past the end
//    of the board's MAKEWILD.DAT in it (a directory takes no byte-range
//    lock): a lock of the file system's, which a second lvlorder on another
//    machine sees through a network share too; on a file it is LockFileEx
//    on a byte far past its end;
//  - Windows has no exchange of two names, no in-kernel copy and no splice:
//    those calls fail as not supported (the splice as invalid), so that the
//    DOS file layer takes its copying ways;
//  - the device names (CON, NUL, COM1, ...) name devices in every directory:
//    they are reported as character devices and never opened, nor made,
//    renamed to or removed, so that no board file can be one;
//  - the record lock on SECLEVEL.DAT (LockRecords) is LockFileEx: another
//    program's lock anywhere in the file is looked for, and held is a byte
//    past any end the file will have (Windows' byte-range locks are
//    mandatory: one over the data would keep the program's own other
//    handles out of it too);
//  - owners do not exist (0, and changing them does nothing); of the mode,
//    the owner's write bit is the read-only attribute; CopyAttributes copies
//    the DACL (GetSecurityInfo, SetSecurityInfo) and the hidden and system
//    attributes.
//
// Each call is one function, after the shared helpers; a call added to
// host_calls.h takes a function of the same shape (Fail(GetLastError()) on a
// failed Win32 call, FailStatus on a failed NT one) here or in the file of
// its concern: the errors (host_errors_windows.cpp), the locks
// (host_locks_windows.cpp), the renames and links
// (host_renames_windows.cpp), the owners and ACLs
// (host_security_windows.cpp), the drives (host_drives_windows.cpp), all on
// the helpers of host_windows_internal.h.

#include "platform/host/host_windows_internal.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <random>
#include <string>
#include <vector>

namespace host {

namespace windows {

std::wstring Wide(const char* utf8) {
    const int n = MultiByteToWideChar(CP_UTF8, 0, utf8, -1, nullptr, 0);
    if (n <= 0) return {};
    std::wstring w(static_cast<std::size_t>(n), L'\0');
    if (MultiByteToWideChar(CP_UTF8, 0, utf8, -1, w.data(), n) != n) return {};
    w.resize(static_cast<std::size_t>(n - 1));
    return w;
}

namespace {

std::string Utf8(const wchar_t* wide, int length) {
    const int n = WideCharToMultiByte(CP_UTF8, 0, wide, length, nullptr, 0, nullptr, nullptr);
    if (n <= 0) return {};
    std::string s(static_cast<std::size_t>(n), '\0');
    if (WideCharToMultiByte(CP_UTF8, 0, wide, length, s.data(), n, nullptr, nullptr) != n) return {};
    return s;
}

} // namespace

std::string Utf8(const wchar_t* wide) {
    std::string s = Utf8(wide, -1);
    if (!s.empty()) s.pop_back(); // its NUL
    return s;
}

// The last part of a path names a device when its name before any dot is
// one of the DOS device names, in any case (trailing spaces are dropped by
// Windows as well).
bool IsDeviceName(const char* path) {
    const char* name = path;
    for (const char* p = path; *p; ++p)
        if (*p == '/' || *p == '\\' || (*p == ':' && p == path + 1)) name = p + 1;
    std::string stem;
    for (const char* p = name; *p && *p != '.' && *p != ':'; ++p)
        stem += static_cast<char>(*p >= 'a' && *p <= 'z' ? *p - 32 : *p);
    while (!stem.empty() && stem.back() == ' ') stem.pop_back();
    static const char* const devices[] = {"CON", "PRN", "AUX", "NUL", "CONIN$", "CONOUT$", "CLOCK$"};
    for (const char* d : devices)
        if (stem == d) return true;
    return stem.size() == 4 && (stem.compare(0, 3, "COM") == 0 || stem.compare(0, 3, "LPT") == 0) && stem[3] >= '1' &&
           stem[3] <= '9';
}

// --- Handles.

HANDLE FileOf(Handle file) {
    if (file.Native == DeviceName) {
        FailWith(ErrorKind::Invalid);
        return INVALID_HANDLE_VALUE;
    }
    if (!file || file == WorkingDir || file.Native == 0) {
        FailWith(ErrorKind::BadDescriptor);
        return INVALID_HANDLE_VALUE;
    }
    return Native(file);
}

int MayWrite(HANDLE h) {
    FILE_ACCESS_INFORMATION access{};
    IO_STATUS_BLOCK io{};
    const NTSTATUS asked = NtQueryInformationFile(h, &io, &access, sizeof access, FileAccessInformation);
    if (!NT_SUCCESS(asked)) return FailStatus(asked);
    return (access.AccessFlags & (FILE_WRITE_DATA | FILE_APPEND_DATA)) != 0 ? 1 : 0;
}

int IsDirectory(HANDLE h) {
    FILE_BASIC_INFO basic{};
    if (!GetFileInformationByHandleEx(h, FileBasicInfo, &basic, sizeof basic)) return Fail(GetLastError());
    return (basic.FileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0 ? 1 : 0;
}

namespace {

// Whether a handle is one of the process's standard ones (never closed
// here).
bool IsStandard(HANDLE h) {
    for (const DWORD which : {STD_INPUT_HANDLE, STD_OUTPUT_HANDLE, STD_ERROR_HANDLE})
        if (GetStdHandle(which) == h) return true;
    return false;
}

} // namespace

// --- Names in a directory.

bool NameOf(Handle dir, const char* name, NameIn& where) {
    where = NameIn{};
    if (dir == WorkingDir) {
        // A whole path (or one relative to the working directory), in the NT
        // form Windows itself makes of it: "\??\C:\WC\SECLEVEL.DAT".
        std::wstring path = Wide(name);
        while (path.size() > 1 && (path.back() == L'/' || path.back() == L'\\') &&
               !(path.size() == 3 && path[1] == L':'))
            path.pop_back();
        UNICODE_STRING nt{};
        if (path.empty() || !RtlDosPathNameToNtPathName_U(path.c_str(), &nt, nullptr, nullptr)) {
            FailWith(ErrorKind::NotFound);
            return false;
        }
        where.Name.assign(nt.Buffer, nt.Length / sizeof(wchar_t));
        RtlFreeUnicodeString(&nt);
        return true;
    }
    HANDLE h = FileOf(dir);
    if (h == INVALID_HANDLE_VALUE) return false;
    const int directory = IsDirectory(h);
    if (directory < 0) return false;
    if (directory == 0) {
        FailWith(ErrorKind::NotADirectory);
        return false;
    }
    where.Directory = h;
    // "." is the directory itself: the empty name relative to its handle.
    if (std::strcmp(name, ".") != 0) where.Name = Wide(name);
    for (wchar_t& c : where.Name)
        if (c == L'/') c = L'\\';
    // As Windows reads a path: a name's trailing dots and spaces are none of
    // it.
    while (!where.Name.empty() && (where.Name.back() == L' ' || where.Name.back() == L'.') && where.Name != L"." &&
           where.Name != L"..")
        where.Name.pop_back();
    return true;
}

namespace {

// The path a handle says it has ("\\?\C:\WC"), or "" where it says none.
std::wstring PathOfHandle(HANDLE h) {
    std::wstring path(MAX_PATH, L'\0');
    for (;;) {
        const DWORD n = GetFinalPathNameByHandleW(h, path.data(), static_cast<DWORD>(path.size()),
                                                  FILE_NAME_NORMALIZED | VOLUME_NAME_DOS);
        if (n == 0) return {};
        if (n < path.size()) {
            path.resize(n);
            return path;
        }
        path.resize(n + 1);
    }
}

// The path a held directory's handle says it has, where it names that
// directory (its volume's serial number and file index are the handle's
// own); "" where it does not.
std::wstring CheckedPathOf(HANDLE dir) {
    std::wstring path = PathOfHandle(dir);
    if (path.empty()) return {};
    HANDLE there = CreateFileW(path.c_str(), FILE_READ_ATTRIBUTES, ShareAll, nullptr, OPEN_EXISTING,
                               FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (there == INVALID_HANDLE_VALUE) return {};
    FileFacts held, found;
    const bool known = FactsOf(dir, held, false) == 0 && FactsOf(there, found, false) == 0;
    const bool closed = CloseHandle(there) != 0;
    if (!known || !closed || held.Index != found.Index ||
        !(held.Device == found.Device || held.Device == 0 || found.Device == 0))
        return {};
    return path;
}

} // namespace

bool NameToChange(Handle dir, const char* name, NameIn& where) {
    if (!NameOf(dir, name, where)) return false;
    if (where.Directory != nullptr && CheckedPathOf(where.Directory).empty()) {
        Fail(DirectoryMoved);
        return false;
    }
    return true;
}

bool PathToChange(Handle dir, const char* name, std::wstring& path) {
    NameIn where;
    if (!NameOf(dir, name, where)) return false;
    if (where.Directory == nullptr) {
        path = Wide(name);
        return true;
    }
    path = CheckedPathOf(where.Directory);
    if (path.empty()) {
        Fail(DirectoryMoved);
        return false;
    }
    if (path.back() != L'\\') path += L'\\';
    path += where.Name;
    return true;
}

HANDLE OpenName(const NameIn& where, ACCESS_MASK access, ULONG share, ULONG disposition, ULONG options,
                ULONG attributes) {
    if (where.Name.size() * sizeof(wchar_t) > 0xFFF0) {
        FailWith(ErrorKind::NameTooLong);
        return INVALID_HANDLE_VALUE;
    }
    UNICODE_STRING name{};
    name.Buffer = const_cast<wchar_t*>(where.Name.c_str());
    name.Length = static_cast<USHORT>(where.Name.size() * sizeof(wchar_t));
    name.MaximumLength = name.Length;
    OBJECT_ATTRIBUTES object;
    InitializeObjectAttributes(&object, &name, OBJ_CASE_INSENSITIVE, where.Directory, nullptr);
    IO_STATUS_BLOCK status{};
    HANDLE h = INVALID_HANDLE_VALUE;
    const NTSTATUS opened = NtCreateFile(&h, access | SYNCHRONIZE, &object, &status, nullptr, attributes, share,
                                         disposition, options | FILE_SYNCHRONOUS_IO_NONALERT, nullptr, 0);
    if (!NT_SUCCESS(opened)) {
        FailStatus(opened);
        return INVALID_HANDLE_VALUE;
    }
    return h;
}

namespace {

// --- File facts.

constexpr long long FileTimeToUnixEpoch = 116444736000000000LL; // 100 ns from 1601 to 1970

// Nanoseconds since 1970, from the 100 ns since 1601 that Windows counts.
std::int64_t UnixNanoseconds(const LARGE_INTEGER& t) { return (t.QuadPart - FileTimeToUnixEpoch) * 100; }

bool IsLinkTag(DWORD tag) { return tag == IO_REPARSE_TAG_SYMLINK || tag == IO_REPARSE_TAG_MOUNT_POINT; }

// Whether an open file of these attributes is a symbolic link (or a
// junction); -1, failed, where its reparse tag cannot be read.
int IsSymbolicLink(HANDLE h, DWORD attributes) {
    if ((attributes & FILE_ATTRIBUTE_REPARSE_POINT) == 0) return 0;
    FILE_ATTRIBUTE_TAG_INFO tag{};
    if (!GetFileInformationByHandleEx(h, FileAttributeTagInfo, &tag, sizeof tag)) return Fail(GetLastError());
    return IsLinkTag(tag.ReparseTag) ? 1 : 0;
}

FileFacts DeviceFacts() {
    FileFacts facts;
    facts.Kind = FileKind::CharacterDevice;
    facts.Permissions = 0666;
    facts.Links = 1;
    return facts;
}

// The serial number of the volume an open file is on. Wine cannot say it
// for a handle whose file, or a directory above it, has been renamed since
// it was opened: then it is the serial number of the drive the path the
// handle gives lies on (a rename never leaves its volume). 0 where neither
// is known.
DWORD VolumeOf(HANDLE h) {
    DWORD serial = 0;
    if (GetVolumeInformationByHandleW(h, nullptr, 0, &serial, nullptr, nullptr, nullptr, 0)) return serial;
    std::wstring path = PathOfHandle(h);
    if (path.compare(0, 8, L"\\\\?\\UNC\\") == 0)
        path.replace(0, 8, L"\\\\"); // \\?\UNC\server\share: \\server\share
    else if (path.compare(0, 4, L"\\\\?\\") == 0)
        path.erase(0, 4);
    wchar_t root[MAX_PATH];
    if (path.empty() || !GetVolumePathNameW(path.c_str(), root, MAX_PATH) ||
        !GetVolumeInformationW(root, nullptr, 0, &serial, nullptr, nullptr, nullptr, 0))
        return 0;
    return serial;
}

} // namespace

// The facts of an open handle. The file's identity is its volume's serial
// number and its 64-bit file index. Of the mode, the read-only attribute is
// the lack of every write bit; the change time is the creation time (a
// file's data changes its write time, and every new file of the run is a
// new creation). Each fact is asked on its own (Wine refuses
// GetFileInformationByHandle on a handle opened in a directory whose parent
// has been renamed since, while it answers each of these).
int FactsOf(HANDLE h, FileFacts& facts, bool noFollow) {
    facts = FileFacts{};
    switch (GetFileType(h)) {
    case FILE_TYPE_CHAR:
        facts = DeviceFacts();
        return 0;
    case FILE_TYPE_PIPE:
        facts.Kind = FileKind::Fifo;
        facts.Permissions = 0666;
        facts.Links = 1;
        return 0;
    case FILE_TYPE_UNKNOWN:
        if (const DWORD error = GetLastError(); error != NO_ERROR) return Fail(error);
        break;
    default:
        break;
    }
    FILE_BASIC_INFO basic{};
    FILE_STANDARD_INFO standard{};
    if (!GetFileInformationByHandleEx(h, FileBasicInfo, &basic, sizeof basic) ||
        !GetFileInformationByHandleEx(h, FileStandardInfo, &standard, sizeof standard))
        return Fail(GetLastError());
    FILE_INTERNAL_INFORMATION internal{};
    IO_STATUS_BLOCK io{};
    const NTSTATUS indexed = NtQueryInformationFile(h, &io, &internal, sizeof internal, FileInternalInformation);
    if (!NT_SUCCESS(indexed)) return FailStatus(indexed);
    facts.Device = VolumeOf(h);
    facts.Index = static_cast<std::uint64_t>(internal.IndexNumber.QuadPart);
    facts.Links = standard.NumberOfLinks;
    const DWORD attributes = basic.FileAttributes;
    const bool readOnly = (attributes & FILE_ATTRIBUTE_READONLY) != 0;
    const int link = noFollow ? IsSymbolicLink(h, attributes) : 0;
    if (link < 0) return -1;
    if (link > 0) {
        facts.Kind = FileKind::SymbolicLink;
        facts.Permissions = 0777;
    } else if (attributes & FILE_ATTRIBUTE_DIRECTORY) {
        facts.Kind = FileKind::Directory;
        facts.Permissions = readOnly ? 0555 : 0777;
    } else {
        facts.Kind = FileKind::Regular;
        facts.Permissions = readOnly ? 0444 : 0666;
    }
    facts.Bytes = static_cast<std::int64_t>(standard.EndOfFile.QuadPart);
    facts.Modified = UnixNanoseconds(basic.LastWriteTime);
    facts.Changed = UnixNanoseconds(basic.CreationTime);
    return 0;
}

namespace {

// The facts of what stands at a name, opened only to read its attributes:
// with noFollow, a symbolic link there is the link itself.
int FactsAtName(const NameIn& where, FileFacts& facts, bool noFollow) {
    HANDLE h = OpenName(where, FILE_READ_ATTRIBUTES, ShareAll, FILE_OPEN,
                        FILE_OPEN_FOR_BACKUP_INTENT | (noFollow ? FILE_OPEN_REPARSE_POINT : 0));
    if (h == INVALID_HANDLE_VALUE) return -1;
    const int rc = FactsOf(h, facts, noFollow);
    const Error err = Last;
    if (!CloseHandle(h) && rc == 0) return Fail(GetLastError());
    Last = err;
    return rc;
}

int StatPath(const char* path, FileFacts& facts, bool noFollow) {
    if (IsDeviceName(path)) {
        facts = DeviceFacts();
        return 0;
    }
    const DWORD flags = FILE_FLAG_BACKUP_SEMANTICS | (noFollow ? FILE_FLAG_OPEN_REPARSE_POINT : 0);
    HANDLE h = CreateFileW(Wide(path).c_str(), FILE_READ_ATTRIBUTES, ShareAll, nullptr, OPEN_EXISTING, flags, nullptr);
    if (h == INVALID_HANDLE_VALUE) return Fail(GetLastError());
    const int rc = FactsOf(h, facts, noFollow);
    const Error err = Last;
    if (!CloseHandle(h) && rc == 0) return Fail(GetLastError());
    Last = err;
    return rc;
}

// The facts of an entry of a directory (a whole path for WorkingDir).
int StatIn(Handle dir, const char* name, FileFacts& facts, bool noFollow) {
    if (dir == WorkingDir) return StatPath(name, facts, noFollow);
    NameIn where;
    if (!NameOf(dir, name, where)) return -1;
    if (IsDeviceName(name)) {
        facts = DeviceFacts();
        return 0;
    }
    return FactsAtName(where, facts, noFollow);
}

// Reads or writes at an offset, the handle's own position kept: a
// synchronous handle moves its position to the end of a transfer made at
// an offset, so the position is put back.
template <typename Transfer>
std::int64_t AtOffset(Handle file, std::int64_t offset, Transfer transfer) {
    HANDLE h = FileOf(file);
    if (h == INVALID_HANDLE_VALUE) return -1;
    if (offset < 0) return FailWith(ErrorKind::Invalid);
    LARGE_INTEGER zero{}, kept{};
    if (!SetFilePointerEx(h, zero, &kept, FILE_CURRENT)) return Fail(GetLastError());
    OVERLAPPED at{};
    at.Offset = static_cast<DWORD>(static_cast<unsigned long long>(offset) & 0xFFFFFFFFu);
    at.OffsetHigh = static_cast<DWORD>(static_cast<unsigned long long>(offset) >> 32);
    DWORD moved = 0;
    const bool ok = transfer(h, &at, moved);
    const DWORD error = ok ? ERROR_SUCCESS : GetLastError();
    if (!SetFilePointerEx(h, kept, nullptr, FILE_BEGIN)) return Fail(GetLastError());
    if (!ok && error != ERROR_HANDLE_EOF) return Fail(error);
    return static_cast<std::int64_t>(moved);
}

constexpr size_t MostPerTransfer = size_t{1} << 30; // a DWORD count

DWORD Chunk(size_t count) { return static_cast<DWORD>(count > MostPerTransfer ? MostPerTransfer : count); }

// A handle just opened, checked against the flags it was opened with (a
// symbolic link refused where NoFollow says so, a directory wanted); closed
// and failed where it does not do.
Handle Opened(HANDLE h, unsigned flags) {
    FileFacts facts;
    ErrorKind refused = ErrorKind::None;
    if (FactsOf(h, facts, (flags & NoFollow) != 0) < 0) {
        const Error err = Last;
        CloseHandle(h); // what failed is said, not the close
        Last = err;
        return NoHandle;
    }
    if ((flags & NoFollow) && facts.Kind == FileKind::SymbolicLink)
        refused = ErrorKind::SymbolicLink;
    else if ((flags & Directory) && facts.Kind != FileKind::Directory)
        refused = ErrorKind::NotADirectory;
    if (refused != ErrorKind::None) {
        CloseHandle(h); // what failed is said, not the close
        FailWith(refused);
        return NoHandle;
    }
    return Wrap(h);
}

// The access a handle of these flags is opened with.
ACCESS_MASK AccessOf(unsigned flags) {
    if (flags & Directory) return HeldDirectoryAccess;
    switch (flags & AccessMask) {
    case ReadOnly:
        return GENERIC_READ;
    case WriteOnly:
        return GENERIC_WRITE;
    default:
        return GENERIC_READ | GENERIC_WRITE;
    }
}

// A new file without any write bit is made read-only.
DWORD AttributesOf(unsigned flags, unsigned permissions) {
    return ((flags & Create) && (permissions & Permission::AnyWrite) == 0) ? FILE_ATTRIBUTE_READONLY
                                                                           : FILE_ATTRIBUTE_NORMAL;
}

} // namespace

// Sets the attributes given in which to those in wanted; the others stay.
int SetAttributes(HANDLE h, DWORD which, DWORD wanted) {
    FILE_BASIC_INFO basic{};
    if (!GetFileInformationByHandleEx(h, FileBasicInfo, &basic, sizeof basic)) return Fail(GetLastError());
    DWORD attributes = (basic.FileAttributes & ~which) | (wanted & which);
    attributes &= ~static_cast<DWORD>(FILE_ATTRIBUTE_NORMAL);
    if (attributes == 0) attributes = FILE_ATTRIBUTE_NORMAL;
    if (attributes == basic.FileAttributes) return 0;
    basic.FileAttributes = attributes;
    if (!SetFileInformationByHandle(h, FileBasicInfo, &basic, sizeof basic)) return Fail(GetLastError());
    return 0;
}

} // namespace windows

using namespace windows;

// The process's standard handles as they are now; NoHandle where it has
// none.
Handle StandardInput() {
    HANDLE h = GetStdHandle(STD_INPUT_HANDLE);
    return h == nullptr ? NoHandle : Wrap(h);
}
Handle StandardOutput() {
    HANDLE h = GetStdHandle(STD_OUTPUT_HANDLE);
    return h == nullptr ? NoHandle : Wrap(h);
}
Handle StandardError() {
    HANDLE h = GetStdHandle(STD_ERROR_HANDLE);
    return h == nullptr ? NoHandle : Wrap(h);
}

Handle Open(const char* path, unsigned flags, unsigned permissions) {
    if (IsDeviceName(path)) return Handle{DeviceName};
    DWORD creation = OPEN_EXISTING;
    if ((flags & Create) && (flags & Exclusive))
        creation = CREATE_NEW;
    else if ((flags & Create) && (flags & Truncate))
        creation = CREATE_ALWAYS;
    else if (flags & Create)
        creation = OPEN_ALWAYS;
    else if (flags & Truncate)
        creation = TRUNCATE_EXISTING;
    // A directory opens too (and is then refused by its facts where a file
    // was wanted).
    DWORD attributes = FILE_FLAG_BACKUP_SEMANTICS | AttributesOf(flags, permissions);
    if (flags & NoFollow) attributes |= FILE_FLAG_OPEN_REPARSE_POINT;
    HANDLE h = CreateFileW(Wide(path).c_str(), AccessOf(flags), (flags & Directory) ? ShareHeldDirectory : ShareAll,
                           nullptr, creation, attributes, nullptr);
    if (h == INVALID_HANDLE_VALUE) {
        Fail(GetLastError());
        return NoHandle;
    }
    return Opened(h, flags);
}

std::int64_t Read(Handle file, void* buffer, std::size_t count) {
    HANDLE h = FileOf(file);
    if (h == INVALID_HANDLE_VALUE) return -1;
    DWORD n = 0;
    if (!ReadFile(h, buffer, Chunk(count), &n, nullptr)) {
        DWORD error = GetLastError();
        if (error == ERROR_HANDLE_EOF || error == ERROR_BROKEN_PIPE) return 0;
        return Fail(error);
    }
    return static_cast<std::int64_t>(n);
}

std::int64_t Write(Handle file, const void* buffer, std::size_t count) {
    HANDLE h = FileOf(file);
    if (h == INVALID_HANDLE_VALUE) return -1;
    DWORD n = 0;
    if (!WriteFile(h, buffer, Chunk(count), &n, nullptr)) return Fail(GetLastError());
    return static_cast<std::int64_t>(n);
}

std::int64_t ReadAt(Handle file, void* buffer, std::size_t count, std::int64_t offset) {
    return AtOffset(file, offset, [&](HANDLE h, OVERLAPPED* at, DWORD& moved) {
        return ReadFile(h, buffer, Chunk(count), &moved, at) != 0;
    });
}

std::int64_t WriteAt(Handle file, const void* buffer, std::size_t count, std::int64_t offset) {
    return AtOffset(file, offset, [&](HANDLE h, OVERLAPPED* at, DWORD& moved) {
        return WriteFile(h, buffer, Chunk(count), &moved, at) != 0;
    });
}

// No copy inside the system between two files: the DOS file layer copies
// through a buffer.
std::int64_t CopyRange(Handle, std::int64_t*, Handle, std::int64_t*, std::size_t) {
    return FailWith(ErrorKind::NotSupported);
}

int OpenPipe(Handle ends[2], int) {
    ends[0] = ends[1] = NoHandle;
    return FailWith(ErrorKind::NotSupported);
}

std::int64_t Splice(Handle, std::int64_t*, Handle, std::int64_t*, std::size_t) { return FailWith(ErrorKind::Invalid); }

std::int64_t Seek(Handle file, std::int64_t offset, SeekFrom from) {
    HANDLE h = FileOf(file);
    if (h == INVALID_HANDLE_VALUE) return -1;
    const DWORD method = from == SeekFrom::Start ? FILE_BEGIN : from == SeekFrom::Current ? FILE_CURRENT : FILE_END;
    LARGE_INTEGER distance{}, now{};
    distance.QuadPart = offset;
    if (!SetFilePointerEx(h, distance, &now, method)) return Fail(GetLastError());
    return static_cast<std::int64_t>(now.QuadPart);
}

// A directory's entries are made durable by the file system's journal, and
// a rename here is written through: there is nothing to flush for it.
int SyncToDisk(Handle file) {
    HANDLE h = FileOf(file);
    if (h == INVALID_HANDLE_VALUE) return -1;
    if (GetFileType(h) == FILE_TYPE_DISK) {
        const int directory = IsDirectory(h);
        if (directory != 0) return directory < 0 ? -1 : 0;
    }
    if (!FlushFileBuffers(h)) return Fail(GetLastError());
    return 0;
}

// A held directory's board lock goes with it. A device name was never
// opened, and the standard handles are never closed here.
int Close(Handle file) {
    if (file.Native == DeviceName) return 0;
    HANDLE h = FileOf(file);
    if (h == INVALID_HANDLE_VALUE) return -1;
    if (IsStandard(h)) return 0;
    const int unlocked = LetGoOfBoardLock(h);
    if (!CloseHandle(h)) return Fail(GetLastError());
    return unlocked;
}

int OpenFileFacts(Handle file, FileFacts& facts) {
    if (file.Native == DeviceName) {
        facts = DeviceFacts();
        return 0;
    }
    HANDLE h = FileOf(file);
    if (h == INVALID_HANDLE_VALUE) return -1;
    return FactsOf(h, facts, false);
}

int PathFacts(const char* path, FileFacts& facts) { return StatPath(path, facts, false); }

// In a held directory, NtCreateFile relative to its handle, with what Open
// gives CreateFileW.
Handle OpenEntry(Handle dir, const char* name, unsigned flags, unsigned permissions) {
    if (dir == WorkingDir) return Open(name, flags, permissions);
    NameIn where;
    if (!NameOf(dir, name, where)) return NoHandle;
    if (IsDeviceName(name)) return Handle{DeviceName};
    ULONG disposition = FILE_OPEN;
    if ((flags & Create) && (flags & Exclusive))
        disposition = FILE_CREATE;
    else if ((flags & Create) && (flags & Truncate))
        disposition = FILE_OVERWRITE_IF;
    else if (flags & Create)
        disposition = FILE_OPEN_IF;
    else if (flags & Truncate)
        disposition = FILE_OVERWRITE;
    ULONG options = FILE_OPEN_FOR_BACKUP_INTENT;
    if (flags & NoFollow) options |= FILE_OPEN_REPARSE_POINT;
    if (flags & Directory) options |= FILE_DIRECTORY_FILE;
    HANDLE h =
        OpenName(where, AccessOf(flags) | FILE_READ_ATTRIBUTES, (flags & Directory) ? ShareHeldDirectory : ShareAll,
                 disposition, options, AttributesOf(flags, permissions));
    if (h == INVALID_HANDLE_VALUE) return NoHandle;
    return Opened(h, flags);
}

int EntryFacts(Handle dir, const char* name, FileFacts& facts) { return StatIn(dir, name, facts, true); }

int EntryFactsFollowing(Handle dir, const char* name, FileFacts& facts) { return StatIn(dir, name, facts, false); }

// Where a Windows symbolic link points is not read: the failure text about
// it names the link alone.
std::int64_t ReadLinkTarget(Handle, const char*, char*, std::size_t) { return FailWith(ErrorKind::Invalid); }

// Of the mode, Windows keeps the read-only attribute (no owner's write bit).
// Its other attributes stay as they are.
int SetPermissions(Handle file, unsigned permissions) {
    HANDLE h = FileOf(file);
    if (h == INVALID_HANDLE_VALUE) return -1;
    return SetAttributes(h, FILE_ATTRIBUTE_READONLY,
                         (permissions & Permission::OwnerWrite) == 0 ? FILE_ATTRIBUTE_READONLY : 0);
}

int SetOwners(Handle file, std::uint32_t, std::uint32_t) {
    return file.Native == DeviceName || FileOf(file) != INVALID_HANDLE_VALUE ? 0 : -1;
}

int SetFileLength(Handle file, std::int64_t length) {
    HANDLE h = FileOf(file);
    if (h == INVALID_HANDLE_VALUE) return -1;
    if (length < 0) return FailWith(ErrorKind::Invalid);
    FILE_END_OF_FILE_INFO end{};
    end.EndOfFile.QuadPart = length;
    if (!SetFileInformationByHandle(h, FileEndOfFileInfo, &end, sizeof end)) return Fail(GetLastError());
    return 0;
}

// No limit on a file's size is set on a process here.
long long FileSizeLimit() { return -1; }

int ClearNonBlocking(Handle file) { return file.Native == DeviceName || FileOf(file) != INVALID_HANDLE_VALUE ? 0 : -1; }

namespace {

// The names of an open directory, read through its handle from the first
// (GetFileInformationByHandleEx, restarted each time).
int NamesOf(HANDLE dir, std::string& names) {
    std::vector<unsigned char> buffer(64 * 1024);
    for (bool first = true;; first = false) {
        if (!GetFileInformationByHandleEx(dir, first ? FileIdBothDirectoryRestartInfo : FileIdBothDirectoryInfo,
                                          buffer.data(), static_cast<DWORD>(buffer.size()))) {
            const DWORD error = GetLastError();
            if (error == ERROR_NO_MORE_FILES || (first && error == ERROR_FILE_NOT_FOUND)) return 0;
            names.clear(); // a listing cut short is none
            return Fail(error);
        }
        for (std::size_t at = 0;;) {
            const auto* entry = reinterpret_cast<const FILE_ID_BOTH_DIR_INFO*>(buffer.data() + at);
            const std::string name = Utf8(entry->FileName, static_cast<int>(entry->FileNameLength / sizeof(wchar_t)));
            if (!name.empty() && name != "." && name != "..") names.append(name.c_str(), name.size() + 1);
            if (entry->NextEntryOffset == 0) break;
            at += entry->NextEntryOffset;
        }
    }
}

} // namespace

// A held directory's own names through its handle; another directory opened
// for the listing (relative to a held one, or by its path).
int ListDirectory(Handle dir, const char* name, std::string& names) {
    names.clear();
    NameIn where;
    if (!NameOf(dir, name, where)) return -1;
    if (where.Directory != nullptr && where.Name.empty()) return NamesOf(where.Directory, names);
    HANDLE listed =
        OpenName(where, FILE_LIST_DIRECTORY, ShareAll, FILE_OPEN, FILE_DIRECTORY_FILE | FILE_OPEN_FOR_BACKUP_INTENT);
    if (listed == INVALID_HANDLE_VALUE) return -1;
    const int rc = NamesOf(listed, names);
    const Error err = Last;
    if (!CloseHandle(listed) && rc == 0) {
        names.clear();
        return Fail(GetLastError());
    }
    Last = err;
    return rc;
}

// With '/' between the parts, as every host path here is written.
char* WorkingDirectoryPath(char* buffer, std::size_t size) {
    DWORD n = GetCurrentDirectoryW(0, nullptr);
    if (n == 0) {
        Fail(GetLastError());
        return nullptr;
    }
    std::wstring wide(n, L'\0');
    n = GetCurrentDirectoryW(n, wide.data());
    if (n == 0 || n >= wide.size()) { // failed, or changed in between
        Fail(n == 0 ? GetLastError() : ERROR_INSUFFICIENT_BUFFER);
        return nullptr;
    }
    wide.resize(n);
    std::string cwd = Utf8(wide.c_str());
    for (char& c : cwd)
        if (c == '\\') c = '/';
    if (cwd.size() > 3 && cwd.back() == '/') cwd.pop_back();
    if (cwd.size() + 1 > size) {
        FailWith(ErrorKind::BufferTooSmall);
        return nullptr;
    }
    std::memcpy(buffer, cwd.c_str(), cwd.size() + 1);
    return buffer;
}

std::string TemporaryFolder() {
    const char* dir = std::getenv("TMPDIR");
    if (dir == nullptr || *dir == '\0') dir = std::getenv("TEMP");
    if (dir == nullptr || *dir == '\0') dir = std::getenv("TMP");
    return dir != nullptr && *dir != '\0' ? dir : ".";
}

// A folder's facts name no owner here; the user's temporary folder is the
// user's own.
bool OthersMayRename(const FileFacts&) { return false; }

// mkdtemp's job: a new name in the folder, made exclusively, tried again
// while the name stands. The folder inherits its ACL from its parent, as
// the user's temporary folder gives it.
int MakePrivateDirectory(const std::string& folder, std::string& path) {
    std::random_device random;
    for (int tries = 0; tries < 100; ++tries) {
        char name[32];
        std::snprintf(name, sizeof name, "/lvlorder-%08x", static_cast<unsigned>(random()));
        path = folder + name;
        if (CreateDirectoryW(Wide(path.c_str()).c_str(), nullptr)) return 0;
        const DWORD error = GetLastError();
        if (error != ERROR_ALREADY_EXISTS) return Fail(error);
    }
    return FailWith(ErrorKind::Exists);
}

// Opened in its directory for its deletion, and deleted with the handle
// (the name goes when no handle is left open).
int RemoveEmptyDirectory(Handle dir, const char* name) {
    NameIn where;
    if (!NameToChange(dir, name, where)) return -1;
    HANDLE removed = OpenName(where, DELETE, ShareAll, FILE_OPEN,
                              FILE_DIRECTORY_FILE | FILE_OPEN_REPARSE_POINT | FILE_OPEN_FOR_BACKUP_INTENT);
    if (removed == INVALID_HANDLE_VALUE) return -1;
    FILE_DISPOSITION_INFO gone{};
    gone.DeleteFile = TRUE;
    const bool marked = SetFileInformationByHandle(removed, FileDispositionInfo, &gone, sizeof gone) != 0;
    const DWORD error = marked ? NO_ERROR : GetLastError(); // ERROR_DIR_NOT_EMPTY where it is not empty
    if (!CloseHandle(removed) && marked) return Fail(GetLastError());
    return marked ? 0 : Fail(error);
}

const char* TextLineEnd() { return "\r\n"; }

} // namespace host
