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
// host_calls.h takes a function of the same shape (Fail(GetLastError()) on a
// failed Win32 call) here or in the file of its concern: the errors
// (host_errors_windows.cpp), the locks (host_locks_windows.cpp), the renames
// and links (host_renames_windows.cpp), the owners and ACLs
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

std::vector<Descriptor> Descriptors;

namespace {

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

} // namespace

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

namespace {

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

} // namespace

// The facts of an open handle. The file's identity is its volume's serial
// number and its 64-bit file index. Of the mode, the read-only attribute is
// the lack of every write bit; the change time is the creation time (a
// file's data changes its write time, and every new file of the run is a
// new creation).
// knownVolume: the volume the file was found on when it was opened, for a
// handle that gives 0 for it (Wine's, once its file has been renamed).
int FactsOf(HANDLE h, FileFacts& facts, bool noFollow, DWORD knownVolume) {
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

namespace {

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
std::int64_t AtOffset(Handle fd, std::int64_t offset, Transfer transfer) {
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

} // namespace

// The path of an entry of a directory: the directory's own path (that of the
// descriptor) joined with the name, or the name itself for WorkingDir.
// False, failed, for a descriptor that is no directory, and for one whose
// path no longer names the directory it opened: Windows has no call
// relative to an open directory, so each call on a name in it first checks
// that the path is the directory's still (by its identity, the volume's
// serial number and the file index).
bool PathAt(Handle dirFd, const char* name, std::string& path) {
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

Handle StandardInput() { return Handle{0}; }
Handle StandardOutput() { return Handle{1}; }
Handle StandardError() { return Handle{2}; }

namespace {

// Open's descriptor number, or -1.
int OpenDescriptor(const char* path, unsigned flags, unsigned permissions) {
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

} // namespace

Handle Open(const char* path, unsigned flags, unsigned permissions) {
    const int fd = OpenDescriptor(path, flags, permissions);
    return fd < 0 ? NoHandle : Handle{fd};
}

std::int64_t Read(Handle fd, void* buffer, std::size_t count) {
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

std::int64_t Write(Handle fd, const void* buffer, std::size_t count) {
    HANDLE h = HandleOf(fd);
    if (h == INVALID_HANDLE_VALUE) return -1;
    DWORD n = 0;
    if (!WriteFile(h, buffer, Chunk(count), &n, nullptr)) return Fail(GetLastError());
    return static_cast<std::int64_t>(n);
}

std::int64_t ReadAt(Handle fd, void* buffer, std::size_t count, std::int64_t offset) {
    return AtOffset(fd, offset, [&](HANDLE h, OVERLAPPED* at, DWORD& moved) {
        return ReadFile(h, buffer, Chunk(count), &moved, at) != 0;
    });
}

std::int64_t WriteAt(Handle fd, const void* buffer, std::size_t count, std::int64_t offset) {
    return AtOffset(fd, offset, [&](HANDLE h, OVERLAPPED* at, DWORD& moved) {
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

std::int64_t Seek(Handle fd, std::int64_t offset, SeekFrom from) {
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
int Fsync(Handle fd) {
    Descriptor* d = DescriptorOf(fd);
    if (!d) return -1;
    if (d->Device) return FailWith(ErrorKind::Invalid);
    if (d->Directory) return 0;
    if (!FlushFileBuffers(d->Handle)) return Fail(GetLastError());
    return 0;
}

int Close(Handle fd) {
    if (fd.Native >= 0 && fd.Native < FirstDescriptor) return DescriptorOf(fd) ? 0 : -1;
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

int Fstat(Handle fd, FileFacts& facts) {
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

Handle OpenAt(Handle dirFd, const char* name, unsigned flags, unsigned permissions) {
    std::string path;
    if (!PathAt(dirFd, name, path)) return NoHandle;
    return Open(path.c_str(), flags, permissions);
}

int StatAt(Handle dirFd, const char* name, FileFacts& facts) {
    std::string path;
    if (!PathAt(dirFd, name, path)) return -1;
    return StatPath(path.c_str(), facts, true);
}

int StatAtFollowing(Handle dirFd, const char* name, FileFacts& facts) {
    std::string path;
    if (!PathAt(dirFd, name, path)) return -1;
    return StatPath(path.c_str(), facts, false);
}

// Where a Windows symbolic link points is not read: the failure text about
// it names the link alone.
std::int64_t ReadLinkAt(Handle, const char*, char*, std::size_t) { return FailWith(ErrorKind::Invalid); }

// Of the mode, Windows keeps the read-only attribute (no owner's write bit).
// Its other attributes stay as they are.
int Fchmod(Handle fd, unsigned permissions) {
    HANDLE h = HandleOf(fd);
    if (h == INVALID_HANDLE_VALUE) return -1;
    return SetAttributes(h, FILE_ATTRIBUTE_READONLY,
                         (permissions & Permission::OwnerWrite) == 0 ? FILE_ATTRIBUTE_READONLY : 0);
}

int Fchown(Handle fd, std::uint32_t, std::uint32_t) { return DescriptorOf(fd) ? 0 : -1; }

int Ftruncate(Handle fd, std::int64_t length) {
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

int ClearNonBlocking(Handle fd) { return DescriptorOf(fd) ? 0 : -1; }

// FindFirstFileW's search of the directory's every name.
int ListDirectory(Handle dirFd, const char* name, std::string& names) {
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

int RemoveEmptyDirectory(Handle dirFd, const char* name) {
    std::string path;
    if (!PathAt(dirFd, name, path)) return -1;
    if (!RemoveDirectoryW(Wide(path.c_str()).c_str())) return Fail(GetLastError());
    return 0;
}

const char* TextLineEnd() { return "\r\n"; }

} // namespace host
