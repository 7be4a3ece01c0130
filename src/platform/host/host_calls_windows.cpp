// The host calls under the DOS file layer on Windows, by the Win32 API, in
// the program's own terms of host_calls.h: -1 (or nullptr) on failure, with
// the error's kind and its Win32 code in LastError().
// Paths are UTF-8 with '/' or '\' between their parts ("C:/WC/SECLEVEL.DAT"),
// made wide for the W calls.
//
// What each POSIX call becomes here:
//  - descriptors are this file's own small numbers (from 3 up), each holding a
//    Win32 handle; every file is opened in binary (there is no text mode
//    below this layer), sharing read, write and delete, so that a file this
//    program or another holds open can still be renamed over as on POSIX;
//  - a file's identity and names (the volume's serial number, the 64-bit
//    file index, the number of links) and its times (to 100 ns) come from
//    GetFileInformationByHandle, so that a second hard link is seen and a
//    change within the second is too;
//  - the replacing rename is MoveFileExW(MOVEFILE_REPLACE_EXISTING |
//    MOVEFILE_WRITE_THROUGH), over a read-only file as well (as POSIX
//    renames), the other one MoveFileExW without replacing
//    (it fails when the new name exists); links are CreateHardLinkW; fsync is
//    FlushFileBuffers;
//  - the board lock on a directory is LockFileEx on a byte far past the end
//    of the board's MAKEWILD.DAT in it (a directory takes no byte-range
//    lock): a lock of the file system's, which a second lvlorder on another
//    machine sees through a network share too; on a file it is LockFileEx
//    on a byte far past its end;
//  - Windows has no exchange of two names, no in-kernel copy and no splice:
//    those calls fail as not supported (the splice as invalid), so that the
//    DOS file layer takes its copying ways;
//  - the device names (CON, NUL, COM1, ...) name devices in every directory:
//    they are reported as character devices and never opened, so that no
//    board file can be one;
//  - the calls on an entry of a held directory (OpenAt, StatAt, Link,
//    the renames, Unlink, its listing) go by that directory's path joined
//    with the name: Windows has no call relative to an open directory, and
//    the handle held (opened with FILE_FLAG_BACKUP_SEMANTICS, sharing
//    delete) does not keep the directory from being renamed; so each first
//    checks that the path names the directory held still (its identity),
//    and is refused where it does not;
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
// host_calls.h takes a function here of the same shape (Fail(GetLastError())
// on a failed Win32 call).

#include "platform/host/host_calls.h"
#include "platform/host/host_error_numbers.h"

#include <windows.h>

#include <aclapi.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <random>
#include <string>
#include <vector>

namespace host {

namespace {

std::wstring Wide(const char* utf8) {
    int n = MultiByteToWideChar(CP_UTF8, 0, utf8, -1, nullptr, 0);
    if (n <= 0) return {};
    std::wstring w(static_cast<std::size_t>(n), L'\0');
    MultiByteToWideChar(CP_UTF8, 0, utf8, -1, w.data(), n);
    w.resize(static_cast<std::size_t>(n - 1));
    return w;
}

std::string Utf8(const wchar_t* wide) {
    int n = WideCharToMultiByte(CP_UTF8, 0, wide, -1, nullptr, 0, nullptr, nullptr);
    if (n <= 0) return {};
    std::string s(static_cast<std::size_t>(n), '\0');
    WideCharToMultiByte(CP_UTF8, 0, wide, -1, s.data(), n, nullptr, nullptr);
    s.resize(static_cast<std::size_t>(n - 1));
    return s;
}

// ERROR_DISK_QUOTA_EXCEEDED, which the MinGW-w64 headers lack.
constexpr DWORD DiskQuotaExceeded = 1295;

// A directory held open whose path has come to name another directory (or
// none): a call on a name in it is refused with this (see PathAt).
constexpr DWORD DirectoryReplaced = ERROR_FILE_INVALID;

// What a Win32 error means to the DOS file layer.
ErrorKind KindOf(DWORD error) {
    switch (error) {
    case ERROR_SUCCESS:
        return ErrorKind::None;
    case ERROR_FILE_NOT_FOUND:
    case ERROR_PATH_NOT_FOUND:
    case ERROR_INVALID_NAME:
    case ERROR_BAD_PATHNAME:
    case ERROR_INVALID_DRIVE:
    case ERROR_BAD_NETPATH:
    case ERROR_BAD_NET_NAME:
        return ErrorKind::NotFound;
    case ERROR_DIRECTORY:
        return ErrorKind::NotADirectory;
    case ERROR_ACCESS_DENIED:
    case ERROR_SHARING_VIOLATION: // held open by a program that does not share it
    case ERROR_CURRENT_DIRECTORY:
    case ERROR_PRIVILEGE_NOT_HELD:
        return ErrorKind::AccessDenied;
    case ERROR_WRITE_PROTECT:
        return ErrorKind::ReadOnly;
    case ERROR_LOCK_VIOLATION:
        return ErrorKind::WouldBlock;
    case ERROR_ALREADY_EXISTS:
    case ERROR_FILE_EXISTS:
        return ErrorKind::Exists;
    case ERROR_DISK_FULL:
    case ERROR_HANDLE_DISK_FULL:
        return ErrorKind::NoSpace;
    case DiskQuotaExceeded:
        return ErrorKind::Quota;
    case ERROR_TOO_MANY_OPEN_FILES:
        return ErrorKind::TooManyOpen;
    case ERROR_NOT_SAME_DEVICE:
        return ErrorKind::CrossDevice;
    case ERROR_INVALID_HANDLE:
        return ErrorKind::BadDescriptor;
    case ERROR_NOT_READY:
        return ErrorKind::NoMedium;
    case ERROR_DEV_NOT_EXIST:
        return ErrorKind::NoDevice;
    case ERROR_FILENAME_EXCED_RANGE:
        return ErrorKind::NameTooLong;
    case ERROR_TOO_MANY_LINKS:
        return ErrorKind::TooManyLinks;
    case ERROR_INVALID_FUNCTION:
    case ERROR_NOT_SUPPORTED:
        return ErrorKind::NotSupported; // a file system without hard links, say
    case ERROR_NEGATIVE_SEEK:
    case ERROR_INVALID_PARAMETER:
        return ErrorKind::Invalid;
    case ERROR_NOT_ENOUGH_MEMORY:
    case ERROR_OUTOFMEMORY:
        return ErrorKind::NoMemory;
    case ERROR_INSUFFICIENT_BUFFER:
        return ErrorKind::BufferTooSmall;
    case ERROR_DIR_NOT_EMPTY:
    case DirectoryReplaced:
        return ErrorKind::Other;
    default:
        return ErrorKind::InputOutput; // read and write faults, a lost network drive, the rest
    }
}

// The Win32 error that stands for a kind this file finds for itself.
DWORD CodeOf(ErrorKind kind) {
    switch (kind) {
    case ErrorKind::None:
        return ERROR_SUCCESS;
    case ErrorKind::NotFound:
        return ERROR_FILE_NOT_FOUND;
    case ErrorKind::Exists:
        return ERROR_FILE_EXISTS;
    case ErrorKind::NotADirectory:
        return ERROR_DIRECTORY;
    case ErrorKind::AccessDenied:
    case ErrorKind::NotPermitted:
    case ErrorKind::IsADirectory:
        return ERROR_ACCESS_DENIED;
    case ErrorKind::ReadOnly:
        return ERROR_WRITE_PROTECT;
    case ErrorKind::NoSpace:
    case ErrorKind::FileTooLarge:
        return ERROR_DISK_FULL;
    case ErrorKind::Quota:
        return DiskQuotaExceeded;
    case ErrorKind::NameTooLong:
        return ERROR_FILENAME_EXCED_RANGE;
    case ErrorKind::TooManyOpen:
        return ERROR_TOO_MANY_OPEN_FILES;
    case ErrorKind::TooManyLinks:
        return ERROR_TOO_MANY_LINKS;
    case ErrorKind::WouldBlock:
        return ERROR_LOCK_VIOLATION;
    case ErrorKind::InUse:
        return ERROR_SHARING_VIOLATION;
    case ErrorKind::NotSupported:
        return ERROR_NOT_SUPPORTED;
    case ErrorKind::CrossDevice:
        return ERROR_NOT_SAME_DEVICE;
    case ErrorKind::Invalid:
    case ErrorKind::SymbolicLink:
        return ERROR_INVALID_PARAMETER;
    case ErrorKind::BadDescriptor:
        return ERROR_INVALID_HANDLE;
    case ErrorKind::Interrupted:
        return ERROR_OPERATION_ABORTED;
    case ErrorKind::NoMemory:
        return ERROR_NOT_ENOUGH_MEMORY;
    case ErrorKind::NoMedium:
        return ERROR_NOT_READY;
    case ErrorKind::NoDevice:
        return ERROR_DEV_NOT_EXIST;
    case ErrorKind::BufferTooSmall:
        return ERROR_INSUFFICIENT_BUFFER;
    case ErrorKind::InputOutput:
    case ErrorKind::Other:
    case ErrorKind::NotRegular: // the layer's own kinds: never a host call's
    case ErrorKind::LinkAtName:
    case ErrorKind::TwoSpellings:
    case ErrorKind::BadDrive:
    case ErrorKind::BadAccess:
    case ErrorKind::BadFileNumber:
    case ErrorKind::BadFileMode:
    case ErrorKind::InputPastEnd:
    case ErrorKind::OutOfRange:
    case ErrorKind::HeldByAnother:
    case ErrorKind::ChangedByAnother:
        break;
    }
    return ERROR_GEN_FAILURE;
}

Error Last;

// Keeps a Win32 error as the last; the value of a failed call.
int Fail(DWORD error) {
    Last = {KindOf(error), static_cast<int>(error)};
    return -1;
}

// A failure this file finds for itself.
int FailWith(ErrorKind kind) {
    Last = {kind, static_cast<int>(CodeOf(kind))};
    return -1;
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
std::vector<Descriptor> Descriptors;

// The bytes the lvlorder locks are on: far past any end a file here will
// have, apart, so that one descriptor holds both of a file's (LockExclusive's
// and LockRecords') and none keeps a reader or writer of the data out
// (Windows' byte-range locks are mandatory).
constexpr DWORD PastEndHigh = 0x7FFFFFFF;
constexpr DWORD ExclusiveByte = 0, RecordsByte = 1, BoardByte = 2;
constexpr int FirstDescriptor = 3; // never one of the standard ones

int AddDescriptor(const Descriptor& d) {
    std::size_t i = 0;
    while (i < Descriptors.size() && Descriptors[i].InUse) ++i;
    if (i == Descriptors.size()) Descriptors.emplace_back();
    Descriptors[i] = d;
    Descriptors[i].InUse = true;
    return static_cast<int>(i) + FirstDescriptor;
}

// The standard descriptors 0, 1 and 2: the process's standard handles, as
// they are now (never closed here).
Descriptor* StandardDescriptor(int fd) {
    static Descriptor standard[FirstDescriptor];
    static const DWORD which[FirstDescriptor] = {STD_INPUT_HANDLE, STD_OUTPUT_HANDLE, STD_ERROR_HANDLE};
    HANDLE h = GetStdHandle(which[fd]);
    if (h == nullptr || h == INVALID_HANDLE_VALUE) {
        FailWith(ErrorKind::BadDescriptor);
        return nullptr;
    }
    Descriptor& d = standard[fd];
    d.InUse = true;
    d.Handle = h;
    d.Writable = fd != 0;
    return &d;
}

Descriptor* DescriptorOf(int fd) {
    if (fd >= 0 && fd < FirstDescriptor) return StandardDescriptor(fd);
    const long i = static_cast<long>(fd) - FirstDescriptor;
    if (i < 0 || i >= static_cast<long>(Descriptors.size()) || !Descriptors[static_cast<std::size_t>(i)].InUse) {
        FailWith(ErrorKind::BadDescriptor);
        return nullptr;
    }
    return &Descriptors[static_cast<std::size_t>(i)];
}

// A descriptor with a file behind it (not a device name).
HANDLE HandleOf(int fd) {
    Descriptor* d = DescriptorOf(fd);
    if (!d) return INVALID_HANDLE_VALUE;
    if (d->Device) {
        FailWith(ErrorKind::Invalid);
        return INVALID_HANDLE_VALUE;
    }
    if (d->Gone) {
        FailWith(ErrorKind::InputOutput); // its file was replaced and has no name left
        return INVALID_HANDLE_VALUE;
    }
    return d->Handle;
}

// --- File facts.

constexpr long long FileTimeToUnixEpoch = 116444736000000000LL; // 100 ns from 1601 to 1970

// Nanoseconds since 1970, from the 100 ns since 1601 that Windows counts.
std::int64_t UnixNanoseconds(const FILETIME& t) {
    const long long ticks = (static_cast<long long>(t.dwHighDateTime) << 32) | t.dwLowDateTime;
    return (ticks - FileTimeToUnixEpoch) * 100;
}

bool IsLinkTag(DWORD tag) { return tag == IO_REPARSE_TAG_SYMLINK || tag == IO_REPARSE_TAG_MOUNT_POINT; }

bool IsSymbolicLink(HANDLE h, DWORD attributes) {
    if ((attributes & FILE_ATTRIBUTE_REPARSE_POINT) == 0) return false;
    FILE_ATTRIBUTE_TAG_INFO tag{};
    return GetFileInformationByHandleEx(h, FileAttributeTagInfo, &tag, sizeof tag) && IsLinkTag(tag.ReparseTag);
}

FileFacts DeviceFacts() {
    FileFacts facts;
    facts.Kind = FileKind::CharacterDevice;
    facts.Permissions = 0666;
    facts.Links = 1;
    return facts;
}

// The facts of an open handle. The file's identity is its volume's serial
// number and its 64-bit file index. Of the mode, the read-only attribute is
// the lack of every write bit; the change time is the creation time (a
// file's data changes its write time, and every new file of the run is a
// new creation).
// knownVolume: the volume the file was found on when it was opened, for a
// handle that gives 0 for it (Wine's, once its file has been renamed).
int FactsOf(HANDLE h, FileFacts& facts, bool noFollow, DWORD knownVolume = 0) {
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
    default:
        break;
    }
    BY_HANDLE_FILE_INFORMATION info{};
    if (!GetFileInformationByHandle(h, &info)) return Fail(GetLastError());
    facts.Device = info.dwVolumeSerialNumber != 0 ? info.dwVolumeSerialNumber : knownVolume;
    facts.Index = (static_cast<std::uint64_t>(info.nFileIndexHigh) << 32) | info.nFileIndexLow;
    facts.Links = info.nNumberOfLinks;
    const bool readOnly = (info.dwFileAttributes & FILE_ATTRIBUTE_READONLY) != 0;
    if (noFollow && IsSymbolicLink(h, info.dwFileAttributes)) {
        facts.Kind = FileKind::SymbolicLink;
        facts.Permissions = 0777;
    } else if (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) {
        facts.Kind = FileKind::Directory;
        facts.Permissions = readOnly ? 0555 : 0777;
    } else {
        facts.Kind = FileKind::Regular;
        facts.Permissions = readOnly ? 0444 : 0666;
    }
    facts.Bytes = static_cast<std::int64_t>((static_cast<std::uint64_t>(info.nFileSizeHigh) << 32) | info.nFileSizeLow);
    facts.Modified = UnixNanoseconds(info.ftLastWriteTime);
    facts.Changed = UnixNanoseconds(info.ftCreationTime);
    return 0;
}

int StatPath(const char* path, FileFacts& facts, bool noFollow) {
    if (IsDeviceName(path)) {
        facts = DeviceFacts();
        return 0;
    }
    const DWORD flags = FILE_FLAG_BACKUP_SEMANTICS | (noFollow ? FILE_FLAG_OPEN_REPARSE_POINT : 0);
    HANDLE h =
        CreateFileW(Wide(path).c_str(), FILE_READ_ATTRIBUTES, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                    nullptr, OPEN_EXISTING, flags, nullptr);
    if (h == INVALID_HANDLE_VALUE) return Fail(GetLastError());
    int rc = FactsOf(h, facts, noFollow);
    CloseHandle(h); // the error, if any, stays FactsOf's
    return rc;
}

// Reads or writes at an offset, the handle's own position kept: a
// synchronous handle moves its position to the end of a transfer made at
// an offset, so the position is put back.
template <typename Transfer>
std::int64_t AtOffset(int fd, std::int64_t offset, Transfer transfer) {
    HANDLE h = HandleOf(fd);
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
    SetFilePointerEx(h, kept, nullptr, FILE_BEGIN);
    if (!ok && error != ERROR_HANDLE_EOF) return Fail(error);
    return static_cast<std::int64_t>(moved);
}

constexpr size_t MostPerTransfer = size_t{1} << 30; // a DWORD count

DWORD Chunk(size_t count) { return static_cast<DWORD>(count > MostPerTransfer ? MostPerTransfer : count); }

} // namespace

Error LastError() { return Last; }
void SetLastError(Error error) { Last = error; }
Error ErrorOf(ErrorKind kind) { return {kind, static_cast<int>(CodeOf(kind))}; }
std::string ErrorText(Error error) {
    if (error.Code == static_cast<int>(DirectoryReplaced))
        return "The directory was moved or replaced since the run opened it";
    switch (error.Kind) { // the kinds the run-time has no number of its own for
    case ErrorKind::Quota:
        return "Disk quota exceeded";
    case ErrorKind::NoMedium:
        return "No medium found";
    default:
        return std::strerror(ErrnoOfKind(error.Kind));
    }
}

int Open(const char* path, unsigned flags, unsigned permissions) {
    if (IsDeviceName(path)) {
        Descriptor d;
        d.Device = true;
        return AddDescriptor(d);
    }
    DWORD access = 0;
    switch (flags & AccessMask) {
    case ReadOnly:
        access = GENERIC_READ;
        break;
    case WriteOnly:
        access = GENERIC_WRITE;
        break;
    default:
        access = GENERIC_READ | GENERIC_WRITE;
        break;
    }
    const bool directory = (flags & Directory) != 0;
    if (directory) access = FILE_READ_ATTRIBUTES; // enough to know it, lock it and sync it
    DWORD creation = OPEN_EXISTING;
    if ((flags & Create) && (flags & Exclusive))
        creation = CREATE_NEW;
    else if ((flags & Create) && (flags & Truncate))
        creation = CREATE_ALWAYS;
    else if (flags & Create)
        creation = OPEN_ALWAYS;
    else if (flags & Truncate)
        creation = TRUNCATE_EXISTING;
    DWORD attributes = FILE_FLAG_BACKUP_SEMANTICS; // a directory opens too, and is then refused by its facts
    attributes |= ((flags & Create) && (permissions & Permission::AnyWrite) == 0) ? FILE_ATTRIBUTE_READONLY
                                                                                  : FILE_ATTRIBUTE_NORMAL;
    if (flags & NoFollow) attributes |= FILE_FLAG_OPEN_REPARSE_POINT;
    HANDLE h = CreateFileW(Wide(path).c_str(), access, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                           creation, attributes, nullptr);
    if (h == INVALID_HANDLE_VALUE) return Fail(GetLastError());
    BY_HANDLE_FILE_INFORMATION info{};
    ErrorKind refused = ErrorKind::None;
    if (GetFileType(h) == FILE_TYPE_DISK && GetFileInformationByHandle(h, &info)) {
        const bool isDirectory = (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
        if ((flags & NoFollow) && IsSymbolicLink(h, info.dwFileAttributes))
            refused = ErrorKind::SymbolicLink;
        else if (directory && !isDirectory)
            refused = ErrorKind::NotADirectory;
    } else if (directory) {
        refused = ErrorKind::NotADirectory;
    }
    if (refused != ErrorKind::None) {
        CloseHandle(h);
        return FailWith(refused);
    }
    Descriptor d;
    d.Handle = h;
    d.Directory = directory;
    d.Writable = (flags & AccessMask) != ReadOnly && !directory;
    d.Path = path;
    d.Access = access;
    d.Flags = FILE_FLAG_BACKUP_SEMANTICS | ((flags & NoFollow) ? FILE_FLAG_OPEN_REPARSE_POINT : 0);
    d.Names.push_back(path);
    d.Volume = info.dwVolumeSerialNumber;
    d.IndexHigh = info.nFileIndexHigh;
    d.IndexLow = info.nFileIndexLow;
    return AddDescriptor(d);
}

std::int64_t Read(int fd, void* buffer, std::size_t count) {
    HANDLE h = HandleOf(fd);
    if (h == INVALID_HANDLE_VALUE) return -1;
    DWORD n = 0;
    if (!ReadFile(h, buffer, Chunk(count), &n, nullptr)) {
        DWORD error = GetLastError();
        if (error == ERROR_HANDLE_EOF || error == ERROR_BROKEN_PIPE) return 0;
        return Fail(error);
    }
    return static_cast<std::int64_t>(n);
}

std::int64_t Write(int fd, const void* buffer, std::size_t count) {
    HANDLE h = HandleOf(fd);
    if (h == INVALID_HANDLE_VALUE) return -1;
    DWORD n = 0;
    if (!WriteFile(h, buffer, Chunk(count), &n, nullptr)) return Fail(GetLastError());
    return static_cast<std::int64_t>(n);
}

std::int64_t ReadAt(int fd, void* buffer, std::size_t count, std::int64_t offset) {
    return AtOffset(fd, offset, [&](HANDLE h, OVERLAPPED* at, DWORD& moved) {
        return ReadFile(h, buffer, Chunk(count), &moved, at) != 0;
    });
}

std::int64_t WriteAt(int fd, const void* buffer, std::size_t count, std::int64_t offset) {
    return AtOffset(fd, offset, [&](HANDLE h, OVERLAPPED* at, DWORD& moved) {
        return WriteFile(h, buffer, Chunk(count), &moved, at) != 0;
    });
}

// No copy inside the system between two files: the DOS file layer copies
// through a buffer.
std::int64_t CopyRange(int, std::int64_t*, int, std::int64_t*, std::size_t) {
    return FailWith(ErrorKind::NotSupported);
}

int OpenPipe(int fds[2], int) {
    fds[0] = fds[1] = -1;
    return FailWith(ErrorKind::NotSupported);
}

std::int64_t Splice(int, std::int64_t*, int, std::int64_t*, std::size_t) { return FailWith(ErrorKind::Invalid); }

std::int64_t Seek(int fd, std::int64_t offset, SeekFrom from) {
    HANDLE h = HandleOf(fd);
    if (h == INVALID_HANDLE_VALUE) return -1;
    const DWORD method = from == SeekFrom::Start ? FILE_BEGIN : from == SeekFrom::Current ? FILE_CURRENT : FILE_END;
    LARGE_INTEGER distance{}, now{};
    distance.QuadPart = offset;
    if (!SetFilePointerEx(h, distance, &now, method)) return Fail(GetLastError());
    return static_cast<std::int64_t>(now.QuadPart);
}

// A directory's entries are made durable by the file system's journal, and
// a rename here is written through: there is nothing to flush for it.
int Fsync(int fd) {
    Descriptor* d = DescriptorOf(fd);
    if (!d) return -1;
    if (d->Device) return FailWith(ErrorKind::Invalid);
    if (d->Directory) return 0;
    if (!FlushFileBuffers(d->Handle)) return Fail(GetLastError());
    return 0;
}

int Close(int fd) {
    if (fd >= 0 && fd < FirstDescriptor) return DescriptorOf(fd) ? 0 : -1;
    Descriptor* d = DescriptorOf(fd);
    if (!d) return -1;
    Descriptor was = *d;
    *d = Descriptor{};
    if (was.BoardFile != INVALID_HANDLE_VALUE) {
        OVERLAPPED pastEnd{};
        pastEnd.Offset = BoardByte;
        pastEnd.OffsetHigh = PastEndHigh;
        UnlockFileEx(was.BoardFile, 0, 1, 0, &pastEnd);
        CloseHandle(was.BoardFile);
    }
    if (was.Device || was.Gone) return 0;
    if (!CloseHandle(was.Handle)) return Fail(GetLastError());
    return 0;
}

int Fstat(int fd, FileFacts& facts) {
    Descriptor* d = DescriptorOf(fd);
    if (!d) return -1;
    if (d->Device) {
        facts = DeviceFacts();
        return 0;
    }
    if (d->Gone) { // as POSIX has an open file whose last name went
        facts = d->LastFacts;
        facts.Links = 0;
        return 0;
    }
    return FactsOf(d->Handle, facts, false, d->Volume);
}

int Stat(const char* path, FileFacts& facts) { return StatPath(path, facts, false); }

namespace {

// Whether the path a directory was opened by names that directory still:
// its volume's serial number (0 where Wine knows none) and file index.
bool StillAtItsPath(const Descriptor& d) {
    HANDLE h = CreateFileW(Wide(d.Path.c_str()).c_str(), FILE_READ_ATTRIBUTES,
                           FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                           FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (h == INVALID_HANDLE_VALUE) return false;
    BY_HANDLE_FILE_INFORMATION now{};
    const bool known = GetFileInformationByHandle(h, &now) != 0;
    CloseHandle(h);
    return known && (now.dwVolumeSerialNumber == d.Volume || now.dwVolumeSerialNumber == 0 || d.Volume == 0) &&
           now.nFileIndexHigh == d.IndexHigh && now.nFileIndexLow == d.IndexLow;
}

// The path of an entry of a directory: the directory's own path (that of the
// descriptor) joined with the name, or the name itself for WorkingDir.
// False, failed, for a descriptor that is no directory, and for one whose
// path no longer names the directory it opened: Windows has no call
// relative to an open directory, so each call on a name in it first checks
// that the path is the directory's still (by its identity, the volume's
// serial number and the file index).
bool PathAt(int dirFd, const char* name, std::string& path) {
    if (dirFd == WorkingDir) {
        path = name;
        return true;
    }
    Descriptor* d = DescriptorOf(dirFd);
    if (!d) return false;
    if (!d->Directory) {
        FailWith(ErrorKind::NotADirectory);
        return false;
    }
    if (!StillAtItsPath(*d)) {
        Fail(DirectoryReplaced);
        return false;
    }
    path = d->Path;
    if (!path.empty() && path.back() != '/' && path.back() != '\\') path += '/';
    path += name;
    return true;
}

} // namespace

int OpenAt(int dirFd, const char* name, unsigned flags, unsigned permissions) {
    std::string path;
    if (!PathAt(dirFd, name, path)) return -1;
    return Open(path.c_str(), flags, permissions);
}

int StatAt(int dirFd, const char* name, FileFacts& facts) {
    std::string path;
    if (!PathAt(dirFd, name, path)) return -1;
    return StatPath(path.c_str(), facts, true);
}

int StatAtFollowing(int dirFd, const char* name, FileFacts& facts) {
    std::string path;
    if (!PathAt(dirFd, name, path)) return -1;
    return StatPath(path.c_str(), facts, false);
}

// Where a Windows symbolic link points is not read: the failure text about
// it names the link alone.
std::int64_t ReadLinkAt(int, const char*, char*, std::size_t) { return FailWith(ErrorKind::Invalid); }

namespace {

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

} // namespace

// Of the mode, Windows keeps the read-only attribute (no owner's write bit).
// Its other attributes stay as they are.
int Fchmod(int fd, unsigned permissions) {
    HANDLE h = HandleOf(fd);
    if (h == INVALID_HANDLE_VALUE) return -1;
    return SetAttributes(h, FILE_ATTRIBUTE_READONLY,
                         (permissions & Permission::OwnerWrite) == 0 ? FILE_ATTRIBUTE_READONLY : 0);
}

int Fchown(int fd, std::uint32_t, std::uint32_t) { return DescriptorOf(fd) ? 0 : -1; }

int Ftruncate(int fd, std::int64_t length) {
    HANDLE h = HandleOf(fd);
    if (h == INVALID_HANDLE_VALUE) return -1;
    if (length < 0) return FailWith(ErrorKind::Invalid);
    FILE_END_OF_FILE_INFO end{};
    end.EndOfFile.QuadPart = length;
    if (!SetFileInformationByHandle(h, FileEndOfFileInfo, &end, sizeof end)) return Fail(GetLastError());
    return 0;
}

// No limit on a file's size is set on a process here.
long long FileSizeLimit() { return -1; }

int ClearNonBlocking(int fd) { return DescriptorOf(fd) ? 0 : -1; }

namespace {

// The file in a board directory that carries its lock: the DOS file layer
// holds the directory for its MAKEWILD.DAT, which is there for the whole run
// and never replaced by it. A lock file of its own would be one more file in
// the board directory for the board's programs to see.
constexpr const char* BoardLockFile = "MAKEWILD.DAT";

// The board's file, opened to carry the lock: for writing as well where the
// process may write it, so that a host that keeps the lock as a POSIX record
// lock too (Wine, a Samba server) keeps it as a write lock, which every
// other process there sees; else for reading.
HANDLE OpenForBoardLock(const std::string& path) {
    const std::wstring wide = Wide(path.c_str());
    const DWORD sharing = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;
    HANDLE h = CreateFileW(wide.c_str(), GENERIC_READ | GENERIC_WRITE, sharing, nullptr, OPEN_EXISTING,
                           FILE_ATTRIBUTE_NORMAL, nullptr);
    if (h != INVALID_HANDLE_VALUE) return h;
    const DWORD error = GetLastError();
    if (error != ERROR_ACCESS_DENIED && error != ERROR_WRITE_PROTECT && error != ERROR_SHARING_VIOLATION)
        return INVALID_HANDLE_VALUE;
    return CreateFileW(wide.c_str(), GENERIC_READ, sharing, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
}

} // namespace

// A regular file: a lock on a byte far past any end it will have. A
// directory (the board's), which takes no byte-range lock: a lock on a byte
// far past the end of its MAKEWILD.DAT, held through a handle of that file
// that the descriptor keeps. Either is the file system's lock, seen by every
// process that locks the same byte of the same file, on this machine or,
// through a network share, on another; the system lets go of it when the
// descriptor is closed or the process ends, however it ends.
int LockExclusive(int fd) {
    Descriptor* d = DescriptorOf(fd);
    if (!d) return -1;
    if (d->Device) return FailWith(ErrorKind::Invalid);
    if (!d->Directory) {
        OVERLAPPED pastEnd{};
        pastEnd.Offset = ExclusiveByte;
        pastEnd.OffsetHigh = PastEndHigh;
        if (!LockFileEx(d->Handle, LOCKFILE_EXCLUSIVE_LOCK | LOCKFILE_FAIL_IMMEDIATELY, 0, 1, 0, &pastEnd))
            return Fail(GetLastError());
        d->HoldsExclusive = true;
        return 0;
    }
    if (d->BoardFile != INVALID_HANDLE_VALUE) return 0;
    std::string path;
    if (!PathAt(fd, BoardLockFile, path)) return -1;
    HANDLE file = OpenForBoardLock(path);
    if (file == INVALID_HANDLE_VALUE) return Fail(GetLastError());
    OVERLAPPED pastEnd{};
    pastEnd.Offset = BoardByte;
    pastEnd.OffsetHigh = PastEndHigh;
    if (!LockFileEx(file, LOCKFILE_EXCLUSIVE_LOCK | LOCKFILE_FAIL_IMMEDIATELY, 0, 1, 0, &pastEnd)) {
        const DWORD error = GetLastError(); // ERROR_LOCK_VIOLATION (WouldBlock) where another holds it
        CloseHandle(file);
        return Fail(error);
    }
    d->BoardFile = file;
    return 0;
}

// A lock another program holds on any of the file's bytes (up to the bytes
// the lvlorder locks are on) is looked for and let go at once; then the
// byte past the end is held, shared where the descriptor only reads, so
// that a second lvlorder taking it is refused. Held until the descriptor is
// closed.
int LockRecords(int fd) {
    Descriptor* d = DescriptorOf(fd);
    if (!d) return -1;
    if (d->Device || d->Directory) return FailWith(ErrorKind::Invalid);
    const DWORD how = (d->Writable ? LOCKFILE_EXCLUSIVE_LOCK : 0) | LOCKFILE_FAIL_IMMEDIATELY;
    OVERLAPPED held{};
    held.Offset = RecordsByte;
    held.OffsetHigh = PastEndHigh;
    if (!LockFileEx(d->Handle, how, 0, 1, 0, &held)) {
        const DWORD error = GetLastError();
        return error == ERROR_LOCK_VIOLATION ? FailWith(ErrorKind::WouldBlock) : Fail(error);
    }
    OVERLAPPED whole{};
    if (!LockFileEx(d->Handle, how, 0, 0xFFFFFFFF, PastEndHigh - 1, &whole)) {
        const DWORD error = GetLastError();
        UnlockFileEx(d->Handle, 0, 1, 0, &held);
        return error == ERROR_LOCK_VIOLATION ? FailWith(ErrorKind::WouldBlock) : Fail(error);
    }
    UnlockFileEx(d->Handle, 0, 0xFFFFFFFF, PastEndHigh - 1, &whole);
    d->HoldsRecords = true;
    return 0;
}

// The byte LockExclusive holds let go; a directory's board lock closed with
// the handle it was held through.
int UnlockExclusive(int fd) {
    Descriptor* d = DescriptorOf(fd);
    if (!d) return -1;
    OVERLAPPED pastEnd{};
    pastEnd.OffsetHigh = PastEndHigh;
    if (d->BoardFile != INVALID_HANDLE_VALUE) {
        pastEnd.Offset = BoardByte;
        UnlockFileEx(d->BoardFile, 0, 1, 0, &pastEnd);
        CloseHandle(d->BoardFile);
        d->BoardFile = INVALID_HANDLE_VALUE;
    } else if (d->HoldsExclusive) {
        pastEnd.Offset = ExclusiveByte;
        UnlockFileEx(d->Handle, 0, 1, 0, &pastEnd);
        d->HoldsExclusive = false;
    }
    return 0;
}

// LockRecords' two ranges taken exclusively, as a handle open for writing
// takes them, and let go at once.
int TestRecordLock(int fd) {
    Descriptor* d = DescriptorOf(fd);
    if (!d) return -1;
    if (d->Device || d->Directory) return FailWith(ErrorKind::Invalid);
    const DWORD how = LOCKFILE_EXCLUSIVE_LOCK | LOCKFILE_FAIL_IMMEDIATELY;
    OVERLAPPED held{};
    held.Offset = RecordsByte;
    held.OffsetHigh = PastEndHigh;
    OVERLAPPED whole{};
    if (!LockFileEx(d->Handle, how, 0, 1, 0, &held)) {
        const DWORD error = GetLastError();
        return error == ERROR_LOCK_VIOLATION ? FailWith(ErrorKind::WouldBlock) : Fail(error);
    }
    const bool free = LockFileEx(d->Handle, how, 0, 0xFFFFFFFF, PastEndHigh - 1, &whole);
    const DWORD error = GetLastError();
    if (free) UnlockFileEx(d->Handle, 0, 0xFFFFFFFF, PastEndHigh - 1, &whole);
    UnlockFileEx(d->Handle, 0, 1, 0, &held);
    if (free) return 0;
    return error == ERROR_LOCK_VIOLATION ? FailWith(ErrorKind::WouldBlock) : Fail(error);
}

namespace {

// --- Files this program holds open, replaced by a rename.
//
// Windows (and Wine) renames no file over one that is open, even where every
// handle of it shares its deletion; POSIX does, and the DOS file layer holds
// SECLEVEL.DAT open (and locked) while it replaces it. So a rename over a
// file held here lets go of the file's handles for the rename and opens
// them again afterwards by a name the file still has (a second name the run
// gave it), its position and locks as they were; where it has none left, the
// descriptor stays without a file, as POSIX keeps a file whose last name
// went.

struct Identity {
    DWORD Volume = 0, High = 0, Low = 0;
    // A volume of 0 is one not known: Wine gives it for a handle whose file
    // has been renamed since it was opened.
    bool operator==(const Identity& o) const {
        return (Volume == o.Volume || Volume == 0 || o.Volume == 0) && High == o.High && Low == o.Low;
    }
};

bool IdentityOfHandle(HANDLE h, Identity& id) {
    BY_HANDLE_FILE_INFORMATION info{};
    if (!GetFileInformationByHandle(h, &info)) return false;
    id = {info.dwVolumeSerialNumber, info.nFileIndexHigh, info.nFileIndexLow};
    return true;
}

bool IdentityOfPath(const std::string& path, Identity& id) {
    HANDLE h = CreateFileW(Wide(path.c_str()).c_str(), FILE_READ_ATTRIBUTES,
                           FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                           FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
    if (h == INVALID_HANDLE_VALUE) return false;
    const bool ok = IdentityOfHandle(h, id);
    CloseHandle(h);
    return ok;
}

// The indexes of the descriptors that hold the file at path open.
std::vector<std::size_t> HoldersOf(const std::string& path) {
    std::vector<std::size_t> held;
    Identity file, other;
    if (!IdentityOfPath(path, file)) return held;
    for (std::size_t i = 0; i < Descriptors.size(); ++i) {
        const Descriptor& d = Descriptors[i];
        if (d.InUse && !d.Device && !d.Directory && !d.Gone && IdentityOfHandle(d.Handle, other) && other == file)
            held.push_back(i);
    }
    return held;
}

// The file at path has a new name too.
void NoteName(const std::string& path, const std::string& name) {
    for (std::size_t i : HoldersOf(path)) Descriptors[i].Names.push_back(name);
}

struct LetGo {
    std::size_t Index;
    Identity File;
    LARGE_INTEGER Position;
};

LetGo LetGoOf(std::size_t i) {
    Descriptor& d = Descriptors[i];
    LetGo was{i, {}, {}};
    IdentityOfHandle(d.Handle, was.File);
    LARGE_INTEGER zero{};
    SetFilePointerEx(d.Handle, zero, &was.Position, FILE_CURRENT);
    FactsOf(d.Handle, d.LastFacts, false, d.Volume);
    CloseHandle(d.Handle);
    d.Handle = INVALID_HANDLE_VALUE;
    d.Gone = true;
    return was;
}

void TakeBack(const LetGo& was) {
    Descriptor& d = Descriptors[was.Index];
    for (const std::string& name : d.Names) {
        HANDLE h =
            CreateFileW(Wide(name.c_str()).c_str(), d.Access, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                        nullptr, OPEN_EXISTING, d.Flags, nullptr);
        if (h == INVALID_HANDLE_VALUE) continue;
        Identity now;
        if (!IdentityOfHandle(h, now) || !(now == was.File)) {
            CloseHandle(h);
            continue;
        }
        SetFilePointerEx(h, was.Position, nullptr, FILE_BEGIN);
        const DWORD how = (d.Writable ? LOCKFILE_EXCLUSIVE_LOCK : 0) | LOCKFILE_FAIL_IMMEDIATELY;
        OVERLAPPED records{}, exclusive{};
        records.Offset = RecordsByte;
        records.OffsetHigh = PastEndHigh;
        exclusive.Offset = ExclusiveByte;
        exclusive.OffsetHigh = PastEndHigh;
        if (d.HoldsRecords) LockFileEx(h, how, 0, 1, 0, &records);
        if (d.HoldsExclusive) LockFileEx(h, LOCKFILE_EXCLUSIVE_LOCK | LOCKFILE_FAIL_IMMEDIATELY, 0, 1, 0, &exclusive);
        d.Handle = h;
        d.Gone = false;
        return;
    }
}

} // namespace

namespace {

// Whether the volume the file at path is on says that it keeps hard links.
bool VolumeKeepsHardLinks(const std::string& path) {
    HANDLE h = CreateFileW(Wide(path.c_str()).c_str(), FILE_READ_ATTRIBUTES,
                           FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                           FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
    if (h == INVALID_HANDLE_VALUE) return false;
    DWORD flags = 0;
    const bool said = GetVolumeInformationByHandleW(h, nullptr, 0, nullptr, nullptr, &flags, nullptr, 0) != 0;
    CloseHandle(h);
    return said && (flags & FILE_SUPPORTS_HARD_LINKS) != 0;
}

} // namespace

// A link refused as access denied on a volume that does not say it keeps
// hard links is one the file system cannot make (NotSupported), so that the
// DOS file layer makes its copy instead: Wine answers so for a FAT folder of
// the host (the host's EPERM), and says of no volume that it keeps them.
int Link(int fromDir, const char* from, int toDir, const char* to) {
    std::string source, target;
    if (!PathAt(fromDir, from, source) || !PathAt(toDir, to, target)) return -1;
    if (!CreateHardLinkW(Wide(target.c_str()).c_str(), Wide(source.c_str()).c_str(), nullptr)) {
        const DWORD error = GetLastError();
        return Fail(error == ERROR_ACCESS_DENIED && !VolumeKeepsHardLinks(source) ? ERROR_NOT_SUPPORTED : error);
    }
    NoteName(target, target);
    return 0;
}

int RenameNoReplace(int fromDir, const char* from, int toDir, const char* to) {
    std::string source, target;
    if (!PathAt(fromDir, from, source) || !PathAt(toDir, to, target)) return -1;
    if (!MoveFileExW(Wide(source.c_str()).c_str(), Wide(target.c_str()).c_str(), MOVEFILE_WRITE_THROUGH))
        return Fail(GetLastError());
    NoteName(target, target);
    return 0;
}

namespace {

// Runs a change of a name that Windows refuses while the file at it is
// read-only and POSIX makes regardless of the file's mode (a rename over it,
// its removal): refused for that reason, the attribute is taken off for the
// change and put back if the change fails all the same.
template <typename Change>
int EvenIfReadOnly(const std::wstring& path, Change change) {
    if (change()) return 0;
    DWORD error = GetLastError();
    const DWORD attributes = GetFileAttributesW(path.c_str());
    if (error != ERROR_ACCESS_DENIED || attributes == INVALID_FILE_ATTRIBUTES ||
        (attributes & FILE_ATTRIBUTE_READONLY) == 0 || (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0)
        return Fail(error);
    if (!SetFileAttributesW(path.c_str(), attributes & ~static_cast<DWORD>(FILE_ATTRIBUTE_READONLY)))
        return Fail(error);
    if (change()) return 0;
    error = GetLastError();
    SetFileAttributesW(path.c_str(), attributes);
    return Fail(error);
}

} // namespace

int RenameReplace(int fromDir, const char* from, int toDir, const char* to) {
    std::string sourcePath, targetPath;
    if (!PathAt(fromDir, from, sourcePath) || !PathAt(toDir, to, targetPath)) return -1;
    const std::wstring source = Wide(sourcePath.c_str()), target = Wide(targetPath.c_str());
    std::vector<LetGo> letGo;
    for (std::size_t i : HoldersOf(targetPath)) letGo.push_back(LetGoOf(i));
    const int rc = EvenIfReadOnly(target, [&] {
        return MoveFileExW(source.c_str(), target.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH) != 0;
    });
    const Error err = Last;
    for (const LetGo& was : letGo) TakeBack(was);
    if (rc == 0) NoteName(targetPath, targetPath);
    Last = err;
    return rc;
}

// Windows trades no two names in one step: the DOS file layer's copy-based
// trade does it.
int RenameExchange(int, const char*, const char*) { return FailWith(ErrorKind::NotSupported); }

int Unlink(int dirFd, const char* entry) {
    std::string path;
    if (!PathAt(dirFd, entry, path)) return -1;
    const std::wstring name = Wide(path.c_str());
    return EvenIfReadOnly(name, [&] { return DeleteFileW(name.c_str()) != 0; });
}

namespace {

// Whether the volume of an open file keeps ACLs (FAT keeps none). A volume
// that does not say is tried.
bool KeepsAcls(HANDLE h) {
    DWORD flags = 0;
    if (!GetVolumeInformationByHandleW(h, nullptr, 0, nullptr, nullptr, &flags, nullptr, 0)) return true;
    return (flags & FILE_PERSISTENT_ACLS) != 0;
}

// A security call refused because the file system keeps no ACL there, or
// because the process lacks the right: the ACL is then left out, as POSIX
// leaves out an attribute it may not set.
bool AclLeftOut(DWORD error) {
    return error == ERROR_ACCESS_DENIED || error == ERROR_PRIVILEGE_NOT_HELD || error == ERROR_NOT_SUPPORTED ||
           error == ERROR_INVALID_FUNCTION;
}

// Gives the file open at to the DACL of the file open at from: its explicit
// entries, and its inheritance as it is there (a protected DACL stays
// protected, with none of the folder's entries; an unprotected one takes
// the entries the new file's folder passes on, as the file would have
// there). The owner stays the process's (giving a file away takes a
// privilege) and the audit list is not read (that takes one too). The
// descriptor at to was opened for its data: the DACL is set through a second
// handle of the same file opened for WRITE_DAC, which the file's creator
// has.
int CopyDacl(HANDLE from, HANDLE to) {
    if (!KeepsAcls(from) || !KeepsAcls(to)) return 0;
    PACL dacl = nullptr;
    PSECURITY_DESCRIPTOR descriptor = nullptr;
    DWORD error =
        GetSecurityInfo(from, SE_FILE_OBJECT, DACL_SECURITY_INFORMATION, nullptr, nullptr, &dacl, nullptr, &descriptor);
    if (error != ERROR_SUCCESS) return AclLeftOut(error) ? 0 : Fail(error);
    SECURITY_DESCRIPTOR_CONTROL control = 0;
    DWORD revision = 0;
    if (!GetSecurityDescriptorControl(descriptor, &control, &revision)) control = 0;
    const SECURITY_INFORMATION which =
        DACL_SECURITY_INFORMATION | ((control & SE_DACL_PROTECTED) != 0 ? PROTECTED_DACL_SECURITY_INFORMATION
                                                                        : UNPROTECTED_DACL_SECURITY_INFORMATION);
    HANDLE writer = ReOpenFile(to, WRITE_DAC | READ_CONTROL, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, 0);
    if (writer == INVALID_HANDLE_VALUE) {
        error = GetLastError();
    } else {
        // A DACL of none (everyone has every right) is set as none.
        error = SetSecurityInfo(writer, SE_FILE_OBJECT, which, nullptr, nullptr, dacl, nullptr);
        CloseHandle(writer);
        // Wine keeps a DACL as the host file's mode and answers a general
        // failure where the host's file system cannot change it (a FAT
        // folder through FUSE), though the volume says it keeps ACLs: one it
        // cannot keep.
        if (error == ERROR_GEN_FAILURE) error = ERROR_NOT_SUPPORTED;
    }
    LocalFree(descriptor);
    if (error != ERROR_SUCCESS) return AclLeftOut(error) ? 0 : Fail(error);
    return 0;
}

} // namespace

// The DACL, and the hidden and system attributes (read-only comes with the
// mode, Fchmod). The attributes are set after the DACL, read-only as the new
// file had it before: Wine keeps a DACL as the Unix mode, which carries the
// read-only attribute too.
int CopyAttributes(int fromFd, int toFd) {
    HANDLE from = HandleOf(fromFd), to = HandleOf(toFd);
    if (from == INVALID_HANDLE_VALUE || to == INVALID_HANDLE_VALUE) return -1;
    BY_HANDLE_FILE_INFORMATION model{}, before{};
    if (!GetFileInformationByHandle(from, &model) || !GetFileInformationByHandle(to, &before))
        return Fail(GetLastError());
    if (CopyDacl(from, to) < 0) return -1;
    const DWORD kept = FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM;
    return SetAttributes(to, kept | FILE_ATTRIBUTE_READONLY,
                         (model.dwFileAttributes & kept) | (before.dwFileAttributes & FILE_ATTRIBUTE_READONLY));
}

// Every file is the caller's here (Fstat's owner is 0, and so is the
// process): a run is never refused for want of ownership.
std::uint32_t EffectiveUser() { return 0; }

// The name of the user the process runs as (the only user a file's facts
// name here), as the session gives it (USERNAME).
int UserName(std::uint32_t, char* buffer, std::size_t size) {
    const wchar_t* wide = _wgetenv(L"USERNAME");
    if (wide == nullptr || *wide == L'\0') return FailWith(ErrorKind::NotFound);
    const std::string name = Utf8(wide);
    if (name.size() + 1 > size) return FailWith(ErrorKind::BufferTooSmall);
    std::memcpy(buffer, name.c_str(), name.size() + 1);
    return 0;
}

// Files have no groups here (Fstat's group is 0): any is the process's.
bool InGroup(std::uint32_t) { return true; }

int GroupName(std::uint32_t, char*, std::size_t) { return FailWith(ErrorKind::NotFound); }

// FindFirstFileW's search of the directory's every name.
int ListDirectory(int dirFd, const char* name, std::string& names) {
    names.clear();
    std::string pattern;
    if (dirFd != WorkingDir && std::strcmp(name, ".") == 0) {
        if (!PathAt(dirFd, "", pattern)) return -1; // the open directory itself
    } else if (!PathAt(dirFd, name, pattern)) {
        return -1;
    }
    if (!pattern.empty() && pattern.back() != '/' && pattern.back() != '\\' && pattern.back() != ':') pattern += '/';
    pattern += '*';
    WIN32_FIND_DATAW found{};
    HANDLE search = FindFirstFileW(Wide(pattern.c_str()).c_str(), &found);
    if (search == INVALID_HANDLE_VALUE) {
        DWORD error = GetLastError();
        if (error == ERROR_FILE_NOT_FOUND) error = ERROR_PATH_NOT_FOUND; // not even "." there
        return Fail(error);
    }
    do {
        const std::string name = Utf8(found.cFileName);
        if (name != "." && name != "..") names.append(name.c_str(), name.size() + 1);
    } while (FindNextFileW(search, &found));
    const DWORD error = GetLastError();
    FindClose(search);
    if (error != ERROR_NO_MORE_FILES) { // a listing cut short is none
        names.clear();
        return Fail(error);
    }
    return 0;
}

// With '/' between the parts, as every host path here is written.
char* GetCwd(char* buffer, std::size_t size) {
    DWORD n = GetCurrentDirectoryW(0, nullptr);
    if (n == 0) {
        Fail(GetLastError());
        return nullptr;
    }
    std::wstring wide(n, L'\0');
    n = GetCurrentDirectoryW(n, wide.data());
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

int RemoveEmptyDirectory(int dirFd, const char* name) {
    std::string path;
    if (!PathAt(dirFd, name, path)) return -1;
    if (!RemoveDirectoryW(Wide(path.c_str()).c_str())) return Fail(GetLastError());
    return 0;
}

const char* TextLineEnd() { return "\r\n"; }

} // namespace host
