// The renames and links of the Windows host calls (see
// host_calls_windows.cpp): MoveFileExW, ReplaceFileW and CreateHardLinkW, a
// rename over a file this program holds open by letting its handles go and
// taking them back, and the changes Windows refuses on a read-only file made
// as POSIX makes them.

#include "platform/host/host_windows_internal.h"

#include <string>
#include <vector>

namespace host {

using namespace windows;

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
int Link(Handle fromDir, const char* from, Handle toDir, const char* to) {
    std::string source, target;
    if (!PathAt(fromDir, from, source) || !PathAt(toDir, to, target)) return -1;
    if (!CreateHardLinkW(Wide(target.c_str()).c_str(), Wide(source.c_str()).c_str(), nullptr)) {
        const DWORD error = GetLastError();
        return Fail(error == ERROR_ACCESS_DENIED && !VolumeKeepsHardLinks(source) ? ERROR_NOT_SUPPORTED : error);
    }
    NoteName(target, target);
    return 0;
}

int RenameNoReplace(Handle fromDir, const char* from, Handle toDir, const char* to) {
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

int RenameReplace(Handle fromDir, const char* from, Handle toDir, const char* to) {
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
int RenameExchange(Handle, const char*, const char*) { return FailWith(ErrorKind::NotSupported); }

// ReplaceFileW with a backup name: the file at replaced is renamed to
// backup, keeping its identity and data (the descriptors that hold it know
// it by that name from here on), and the replacement takes replaced's name
// and, from the file it replaces, its creation time, short name, object
// identifier and DACL. It opens the replacement without sharing (no handle
// of this program may hold it) and the replaced file sharing everything
// (as this program's own handles of it do). REPLACEFILE_WRITE_THROUGH is
// not given: the documentation calls it not supported. Where the call stops
// with the replaced file under the backup name and the replacement under
// its own (ERROR_UNABLE_TO_MOVE_REPLACEMENT_2), the replaced file is put
// back, so that a failure leaves the names as they were. A read-only
// replaced file is replaced as POSIX replaces it, and keeps the attribute
// under the backup name.
int ReplaceKeeping(Handle dir, const char* replacement, const char* replaced, const char* backup) {
    std::string fromPath, toPath, keepPath;
    if (!PathAt(dir, replacement, fromPath) || !PathAt(dir, replaced, toPath) || !PathAt(dir, backup, keepPath))
        return -1;
    const std::wstring from = Wide(fromPath.c_str()), to = Wide(toPath.c_str()), keep = Wide(keepPath.c_str());
    // ReplaceFileW would replace a file at the backup name.
    if (GetFileAttributesW(keep.c_str()) != INVALID_FILE_ATTRIBUTES) return Fail(ERROR_FILE_EXISTS);
    const DWORD attributes = GetFileAttributesW(to.c_str());
    const int rc = EvenIfReadOnly(to, [&] {
        if (ReplaceFileW(to.c_str(), from.c_str(), keep.c_str(), 0, nullptr, nullptr)) return true;
        const DWORD error = GetLastError();
        if (error == ERROR_UNABLE_TO_MOVE_REPLACEMENT_2) MoveFileExW(keep.c_str(), to.c_str(), MOVEFILE_WRITE_THROUGH);
        ::SetLastError(error);
        return false;
    });
    if (rc < 0) return rc;
    if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_READONLY) != 0)
        SetFileAttributesW(keep.c_str(), attributes);
    NoteName(keepPath, keepPath);
    return 0;
}

int Unlink(Handle dirFd, const char* entry) {
    std::string path;
    if (!PathAt(dirFd, entry, path)) return -1;
    const std::wstring name = Wide(path.c_str());
    return EvenIfReadOnly(name, [&] { return DeleteFileW(name.c_str()) != 0; });
}

} // namespace host
