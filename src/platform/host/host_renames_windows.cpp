// The renames, links and removals of the Windows host calls (see
// host_calls_windows.cpp): NtSetInformationFile's FileRenameInformation and
// FileLinkInformation on a handle of the file, the new name taken in the
// held directory (its handle as RootDirectory) or as a whole path, and
// FileDispositionInfo for a removal; a rename over a file held open, which
// Windows refuses in one step, by moving that file aside first; and the
// changes Windows refuses on a read-only file made as POSIX makes them.

#include "platform/host/host_windows_internal.h"

#include <cstddef>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

namespace host {

using namespace windows;

namespace {

// What a rename or a link is made through: the file opened at its name for
// it (DELETE for a rename), a symbolic link there the link itself. A
// rename's handle is opened writing through, so that the rename is on the
// disk when the call returns (as MoveFileExW's MOVEFILE_WRITE_THROUGH).
HANDLE OpenToMove(int dirFd, const char* name, ACCESS_MASK access, ULONG options = 0) {
    if (IsDeviceName(name)) {
        FailWith(ErrorKind::Invalid);
        return INVALID_HANDLE_VALUE;
    }
    NameIn where;
    if (!NameToChange(dirFd, name, where)) return INVALID_HANDLE_VALUE;
    return OpenName(where, access | FILE_READ_ATTRIBUTES, ShareAll, FILE_OPEN,
                    FILE_OPEN_REPARSE_POINT | FILE_OPEN_FOR_BACKUP_INTENT | options);
}

// Gives the open file a new name (FileRenameInformation) or a second one
// (FileLinkInformation): to, replacing a file there where replace says so.
// FILE_RENAME_INFORMATION and FILE_LINK_INFORMATION are laid out alike.
NTSTATUS NameFile(HANDLE file, const NameIn& to, bool replace, FILE_INFORMATION_CLASS how) {
    const std::size_t bytes = to.Name.size() * sizeof(wchar_t);
    std::vector<unsigned char> room(offsetof(FILE_RENAME_INFORMATION, FileName) + bytes + sizeof(wchar_t));
    auto* info = reinterpret_cast<FILE_RENAME_INFORMATION*>(room.data());
    info->ReplaceIfExists = replace ? TRUE : FALSE;
    info->RootDirectory = to.Directory;
    info->FileNameLength = static_cast<ULONG>(bytes);
    std::memcpy(info->FileName, to.Name.data(), bytes);
    IO_STATUS_BLOCK status{};
    return NtSetInformationFile(file, &status, info, static_cast<ULONG>(room.size()), how);
}

// The name a rename or a link gives: never a device's.
bool NewNameOf(int dirFd, const char* name, NameIn& to) {
    if (IsDeviceName(name)) {
        FailWith(ErrorKind::Invalid);
        return false;
    }
    return NameToChange(dirFd, name, to);
}

// Closes a handle of these calls' own; a failure to close after what the
// call did is the call's failure where it had none of its own.
int Closed(HANDLE h, int rc) {
    const Error err = Last;
    if (!CloseHandle(h) && rc == 0) return Fail(GetLastError());
    Last = err;
    return rc;
}

bool IsReadOnly(HANDLE h, bool& readOnly) {
    FILE_BASIC_INFO basic{};
    if (!GetFileInformationByHandleEx(h, FileBasicInfo, &basic, sizeof basic)) return Fail(GetLastError()) == 0;
    readOnly = (basic.FileAttributes & FILE_ATTRIBUTE_READONLY) != 0;
    return true;
}

// Whether the volume of an open file says that it keeps hard links.
bool VolumeKeepsHardLinks(HANDLE h) {
    DWORD flags = 0;
    return GetVolumeInformationByHandleW(h, nullptr, 0, nullptr, nullptr, &flags, nullptr, 0) != 0 &&
           (flags & FILE_SUPPORTS_HARD_LINKS) != 0;
}

} // namespace

// A link refused as access denied on a volume that does not say it keeps
// hard links is one the file system cannot make (NotSupported), so that the
// DOS file layer makes its copy instead: Wine answers so for a FAT folder of
// the host (the host's EPERM), and says of no volume that it keeps them.
int Link(int fromDir, const char* from, int toDir, const char* to) {
    NameIn target;
    if (!NewNameOf(toDir, to, target)) return -1;
    HANDLE file = OpenToMove(fromDir, from, FILE_WRITE_ATTRIBUTES);
    if (file == INVALID_HANDLE_VALUE) return -1;
    const NTSTATUS linked = NameFile(file, target, false, FileLinkInformation);
    int rc = 0;
    if (!NT_SUCCESS(linked)) {
        rc = FailStatus(linked);
        if (Last.Code == static_cast<int>(ERROR_ACCESS_DENIED) && !VolumeKeepsHardLinks(file))
            rc = Fail(ERROR_NOT_SUPPORTED);
    }
    return Closed(file, rc);
}

int RenameNoReplace(int fromDir, const char* from, int toDir, const char* to) {
    NameIn target;
    if (!NewNameOf(toDir, to, target)) return -1;
    HANDLE file = OpenToMove(fromDir, from, DELETE, FILE_WRITE_THROUGH);
    if (file == INVALID_HANDLE_VALUE) return -1;
    const NTSTATUS renamed = NameFile(file, target, false, FileRenameInformation);
    return Closed(file, NT_SUCCESS(renamed) ? 0 : FailStatus(renamed));
}

namespace {

// --- A rename over a file held open.
//
// Windows renames no file over one that is open, even where every handle of
// it shares its deletion (NTFS, and Wine: STATUS_ACCESS_DENIED); POSIX does,
// and the DOS file layer holds SECLEVEL.DAT open (and locked) while it
// replaces it. A file can be renamed while it is open, though: so the file
// at the new name is first moved aside, to a name of its own beside it, the
// renamed file takes the name, and the file aside is removed (its name goes
// once the last handle of it is closed; the handles this program or another
// holds of it stay good, as POSIX keeps a file whose last name went). Where
// the second rename fails, the file aside is given its name back, so that
// the name is as it was. Every handle involved is of a file at a name in
// one directory: no path is looked up.

// The name a file at to is moved aside to: beside it, of this process and
// this call alone.
NameIn AsideName(const NameIn& to) {
    static unsigned made = 0;
    wchar_t suffix[40];
    std::swprintf(suffix, sizeof suffix / sizeof suffix[0], L".lvlorder-%lx-%x", GetCurrentProcessId(), ++made);
    NameIn aside = to;
    aside.Name += suffix;
    return aside;
}

// Whether two open handles are of one file, and whether the first is of a
// directory.
bool Compare(HANDLE a, HANDLE b, bool& same, bool& directory) {
    FileFacts one, other;
    if (FactsOf(a, one, true) < 0 || FactsOf(b, other, true) < 0) return false;
    // A volume of 0 is one Wine could not say (see FactsOf).
    same = one.Index == other.Index && (one.Device == other.Device || one.Device == 0 || other.Device == 0);
    directory = one.Kind == FileKind::Directory;
    return true;
}

// Marks an open file for its deletion: its name goes once no handle of it
// is left open. A read-only file, which Windows refuses to delete and POSIX
// deletes regardless, has the attribute taken off for it.
bool Delete(HANDLE file, DWORD& error) {
    FILE_DISPOSITION_INFO gone{};
    gone.DeleteFile = TRUE;
    if (SetFileInformationByHandle(file, FileDispositionInfo, &gone, sizeof gone)) return true;
    error = GetLastError();
    bool readOnly = false;
    if (error != ERROR_ACCESS_DENIED || !IsReadOnly(file, readOnly) || !readOnly) return false;
    if (SetAttributes(file, FILE_ATTRIBUTE_READONLY, 0) < 0) return false;
    if (SetFileInformationByHandle(file, FileDispositionInfo, &gone, sizeof gone)) return true;
    error = GetLastError();
    if (SetAttributes(file, FILE_ATTRIBUTE_READONLY, FILE_ATTRIBUTE_READONLY) < 0) {
        // The file stays, without its read-only attribute; what failed is
        // the deletion, and that is said.
    }
    return false;
}

// The file open at moved takes the name to, where the file at to (open as
// there) is held open by this program or another.
int ReplaceHeld(HANDLE moved, HANDLE there, const NameIn& to) {
    const NameIn aside = AsideName(to);
    NTSTATUS status = NameFile(there, aside, false, FileRenameInformation);
    if (!NT_SUCCESS(status)) return FailStatus(status);
    status = NameFile(moved, to, false, FileRenameInformation);
    if (!NT_SUCCESS(status)) {
        const int rc = FailStatus(status);
        const Error err = Last;
        if (!NT_SUCCESS(NameFile(there, to, false, FileRenameInformation))) {
            // The name stays empty and the file whole under the name aside;
            // what failed is the rename, and that is said.
        }
        Last = err;
        return rc;
    }
    // The replaced file goes, as a rename over it takes its name on POSIX.
    // The rename stands whether or not the removal does: a file aside that
    // could not be removed is left beside it, the new file in its place.
    DWORD error = NO_ERROR;
    if (!Delete(there, error)) {
        // Left aside, as said.
    }
    return 0;
}

} // namespace

// In one step where Windows makes it so: the new name's file open nowhere
// else, read-only or not (Windows refuses to rename over a read-only file;
// POSIX renames regardless of the file's mode, so the attribute is taken off
// for the rename, and put back where the rename fails all the same). Over a
// file held open, by moving it aside first (see ReplaceHeld). A directory
// at the new name is never replaced.
int RenameReplace(int fromDir, const char* from, int toDir, const char* to) {
    NameIn target;
    if (!NewNameOf(toDir, to, target)) return -1;
    HANDLE file = OpenToMove(fromDir, from, DELETE, FILE_WRITE_THROUGH);
    if (file == INVALID_HANDLE_VALUE) return -1;
    NTSTATUS status = NameFile(file, target, true, FileRenameInformation);
    if (NT_SUCCESS(status)) return Closed(file, 0);
    FailStatus(status);
    if (Last.Code != static_cast<int>(ERROR_ACCESS_DENIED)) return Closed(file, -1);
    const Error refused = Last;
    // What stands at the new name, opened to be renamed itself: a file there
    // that another program holds open without sharing its deletion refuses
    // it (a sharing violation), and the rename fails with nothing changed;
    // so does a directory there.
    HANDLE there =
        OpenName(target, DELETE | FILE_READ_ATTRIBUTES | FILE_WRITE_ATTRIBUTES, ShareAll, FILE_OPEN,
                 FILE_NON_DIRECTORY_FILE | FILE_OPEN_REPARSE_POINT | FILE_OPEN_FOR_BACKUP_INTENT | FILE_WRITE_THROUGH);
    if (there == INVALID_HANDLE_VALUE) {
        if (Last.Kind == ErrorKind::NotFound) Last = refused;
        return Closed(file, -1);
    }
    // Two names of one file: as POSIX renames, nothing is done. A directory
    // takes no file's name.
    bool same = false, directory = false, readOnly = false;
    if (!Compare(file, there, same, directory) || !IsReadOnly(there, readOnly)) return Closed(there, Closed(file, -1));
    if (same) return Closed(there, Closed(file, 0));
    if (directory) {
        Last = refused;
        return Closed(there, Closed(file, -1));
    }
    if (readOnly) {
        if (SetAttributes(there, FILE_ATTRIBUTE_READONLY, 0) < 0) return Closed(there, Closed(file, -1));
        status = NameFile(file, target, true, FileRenameInformation);
        if (NT_SUCCESS(status)) return Closed(there, Closed(file, 0));
    }
    const int rc = ReplaceHeld(file, there, target);
    if (rc < 0 && readOnly) {
        const Error err = Last;
        if (SetAttributes(there, FILE_ATTRIBUTE_READONLY, FILE_ATTRIBUTE_READONLY) < 0) {
            // The file keeps its name without the attribute; what failed is
            // the rename, and that is said.
        }
        Last = err;
    }
    return Closed(there, Closed(file, rc));
}

// Windows trades no two names in one step: the DOS file layer's copy-based
// trade does it.
int RenameExchange(int, const char*, const char*) { return FailWith(ErrorKind::NotSupported); }

// Opened at its name for its deletion, and deleted with the handle (the
// name goes once no handle of the file is left open); a read-only file as
// POSIX deletes it (see Delete).
int Unlink(int dirFd, const char* entry) {
    HANDLE file = OpenToMove(dirFd, entry, DELETE | FILE_WRITE_ATTRIBUTES, FILE_NON_DIRECTORY_FILE);
    if (file == INVALID_HANDLE_VALUE) return -1;
    DWORD error = NO_ERROR;
    return Closed(file, Delete(file, error) ? 0 : Fail(error));
}

} // namespace host
