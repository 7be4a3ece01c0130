// The renames, links and removals of the Windows host calls (see
// host_calls_windows.cpp): NtSetInformationFile's FileRenameInformation and
// FileLinkInformation on a handle of the file, the new name taken in the
// held directory (its handle as RootDirectory) or as a whole path, and
// FileDispositionInfo for a removal; a rename over a file held open, which
// Windows refuses in one step, by ReplaceFileW; and the changes Windows
// refuses on a read-only file made as POSIX makes them.

#include "platform/host/host_windows_internal.h"

#include <cstddef>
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
HANDLE OpenToMove(Handle dir, const char* name, ACCESS_MASK access, ULONG options = 0) {
    if (IsDeviceName(name)) {
        FailWith(ErrorKind::Invalid);
        return INVALID_HANDLE_VALUE;
    }
    NameIn where;
    if (!NameToChange(dir, name, where)) return INVALID_HANDLE_VALUE;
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
bool NewNameOf(Handle dir, const char* name, NameIn& to) {
    if (IsDeviceName(name)) {
        FailWith(ErrorKind::Invalid);
        return false;
    }
    return NameToChange(dir, name, to);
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

// Marks an open file for its deletion: its name goes once no handle of it
// is left open. A read-only file, which Windows refuses to delete and POSIX
// deletes regardless, has the attribute taken off for it (through a second
// handle of the file, opened to write its attributes), and put back where
// the deletion fails all the same.
bool Delete(HANDLE file, DWORD& error) {
    FILE_DISPOSITION_INFO gone{};
    gone.DeleteFile = TRUE;
    if (SetFileInformationByHandle(file, FileDispositionInfo, &gone, sizeof gone)) return true;
    error = GetLastError();
    bool readOnly = false;
    if (error != ERROR_ACCESS_DENIED || !IsReadOnly(file, readOnly) || !readOnly) return false;
    HANDLE writer = ReOpenFile(file, FILE_READ_ATTRIBUTES | FILE_WRITE_ATTRIBUTES, ShareAll, 0);
    if (writer == INVALID_HANDLE_VALUE) return false;
    bool deleted = false;
    if (SetAttributes(writer, FILE_ATTRIBUTE_READONLY, 0) == 0) {
        deleted = SetFileInformationByHandle(file, FileDispositionInfo, &gone, sizeof gone) != 0;
        if (!deleted) {
            error = GetLastError();
            if (SetAttributes(writer, FILE_ATTRIBUTE_READONLY, FILE_ATTRIBUTE_READONLY) < 0) {
                // The file stays, without its read-only attribute; what failed
                // is the deletion, and that is said.
            }
        }
    }
    if (!CloseHandle(writer) && deleted) {
        // The deletion is made; the second handle's close changes nothing of
        // it.
    }
    return deleted;
}

} // namespace

// A link refused as access denied on a volume that does not say it keeps
// hard links is one the file system cannot make (NotSupported), so that the
// DOS file layer makes its copy instead: Wine answers so for a FAT folder of
// the host (the host's EPERM), and says of no volume that it keeps them.
int Link(Handle fromDir, const char* from, Handle toDir, const char* to) {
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

int RenameNoReplace(Handle fromDir, const char* from, Handle toDir, const char* to) {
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
// it shares its deletion (STATUS_ACCESS_DENIED); POSIX does, and the DOS
// file layer holds SECLEVEL.DAT open (and locked) while it replaces it.
// ReplaceFileW does it with the replaced file open (shared for deletion),
// in one step under Wine; it needs paths, which are the held directory's
// own as its handle gives them, checked (PathToChange). Without a backup
// name, as here, Windows documents two failures that leave the name empty:
// ERROR_UNABLE_TO_MOVE_REPLACEMENT (the replaced file gone) and
// ERROR_UNABLE_TO_MOVE_REPLACEMENT_2 (the replaced file under another name
// of Windows' choosing); the replacement still stands under its own name
// then, and is renamed into the empty name, which is where the rename was
// to put it. ReplaceFileW gives the replacement the replaced file's
// attributes and DACL, which the DOS file layer's own new files have
// already (the contract says where it holds the file at to).
int ReplaceHeld(Handle fromDir, const char* from, Handle toDir, const char* to, const NameIn& target) {
    std::wstring replacement, replaced;
    if (!PathToChange(fromDir, from, replacement) || !PathToChange(toDir, to, replaced)) return -1;
    if (ReplaceFileW(replaced.c_str(), replacement.c_str(), nullptr, REPLACEFILE_WRITE_THROUGH, nullptr, nullptr))
        return 0;
    const DWORD error = GetLastError();
    if (error != ERROR_UNABLE_TO_MOVE_REPLACEMENT && error != ERROR_UNABLE_TO_MOVE_REPLACEMENT_2) return Fail(error);
    HANDLE moved = OpenToMove(fromDir, from, DELETE, FILE_WRITE_THROUGH);
    if (moved == INVALID_HANDLE_VALUE) return Fail(error);
    const NTSTATUS finished = NameFile(moved, target, false, FileRenameInformation);
    return Closed(moved, NT_SUCCESS(finished) ? 0 : Fail(error));
}

} // namespace

// In one step where Windows makes it so: the new name's file open nowhere
// else, read-only or not (Windows refuses to rename over a read-only file;
// POSIX renames regardless of the file's mode, so the attribute is taken off
// for the rename, and put back where the rename fails all the same). Over a
// file held open, by ReplaceFileW (see ReplaceHeld), which Windows refuses
// where the file at from is held open too (a sharing violation, nothing
// changed). A directory at the new name is never replaced, nor a file by a
// directory; two names of one file are left as they are, as POSIX renames.
int RenameReplace(Handle fromDir, const char* from, Handle toDir, const char* to) {
    NameIn target;
    if (!NewNameOf(toDir, to, target)) return -1;
    HANDLE file = OpenToMove(fromDir, from, DELETE, FILE_WRITE_THROUGH);
    if (file == INVALID_HANDLE_VALUE) return -1;
    NTSTATUS status = NameFile(file, target, true, FileRenameInformation);
    if (NT_SUCCESS(status)) return Closed(file, 0);
    FailStatus(status);
    if (Last.Code != static_cast<int>(ERROR_ACCESS_DENIED)) return Closed(file, -1);
    const Error refused = Last;
    // What stands at the new name, opened as ReplaceFileW will open it, for
    // its deletion: a file there that another program holds open without
    // sharing its deletion refuses it (a sharing violation), and the rename
    // fails with nothing changed (ReplaceFileW would fail too, and Wine's
    // leaves a file of its own behind); so does a directory there.
    HANDLE there = OpenName(target, DELETE | FILE_READ_ATTRIBUTES | FILE_WRITE_ATTRIBUTES, ShareAll, FILE_OPEN,
                            FILE_NON_DIRECTORY_FILE | FILE_OPEN_REPARSE_POINT | FILE_OPEN_FOR_BACKUP_INTENT);
    if (there == INVALID_HANDLE_VALUE) {
        if (Last.Kind == ErrorKind::NotFound) Last = refused;
        return Closed(file, -1);
    }
    FileFacts moved, replaced;
    bool readOnly = false;
    if (FactsOf(file, moved, true) < 0 || FactsOf(there, replaced, true) < 0 || !IsReadOnly(there, readOnly))
        return Closed(there, Closed(file, -1));
    // A volume of 0 is one Wine could not say (see FactsOf).
    if (moved.Index == replaced.Index && (moved.Device == replaced.Device || moved.Device == 0 || replaced.Device == 0))
        return Closed(there, Closed(file, 0));
    if (moved.Kind == FileKind::Directory) {
        Last = refused;
        return Closed(there, Closed(file, -1));
    }
    if (readOnly) {
        if (SetAttributes(there, FILE_ATTRIBUTE_READONLY, 0) < 0) return Closed(there, Closed(file, -1));
        status = NameFile(file, target, true, FileRenameInformation);
        if (NT_SUCCESS(status)) return Closed(there, Closed(file, 0));
    }
    // ReplaceFileW opens both files itself, and refuses a replacement held
    // open: these calls' own handles are closed first.
    if (Closed(there, Closed(file, 0)) < 0) return -1;
    const int rc = ReplaceHeld(fromDir, from, toDir, to, target);
    if (rc < 0 && readOnly) {
        const Error err = Last;
        HANDLE again = OpenName(target, FILE_READ_ATTRIBUTES | FILE_WRITE_ATTRIBUTES, ShareAll, FILE_OPEN,
                                FILE_NON_DIRECTORY_FILE | FILE_OPEN_REPARSE_POINT | FILE_OPEN_FOR_BACKUP_INTENT);
        if (again == INVALID_HANDLE_VALUE ||
            SetAttributes(again, FILE_ATTRIBUTE_READONLY, FILE_ATTRIBUTE_READONLY) < 0) {
            // The file keeps its name without the attribute; what failed is
            // the rename, and that is said.
        }
        if (again != INVALID_HANDLE_VALUE) Closed(again, 0);
        Last = err;
    }
    return rc;
}

// Windows trades no two names in one step: the DOS file layer's copy-based
// trade does it.
int RenameExchange(Handle, const char*, const char*) { return FailWith(ErrorKind::NotSupported); }

namespace {

// Runs a change of a name that Windows refuses while the file at it is
// read-only and POSIX makes regardless of the file's mode: refused for that
// reason, the attribute is taken off for the change and put back if the
// change fails all the same.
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
    if (!SetFileAttributesW(path.c_str(), attributes)) {
        // The file keeps its name without the attribute; what failed is the
        // change, and that is said.
    }
    return Fail(error);
}

} // namespace

// ReplaceFileW with a backup name, by the paths of the three names in the
// held directory as its handle gives them, checked (PathToChange).
int ReplaceKeeping(Handle dir, const char* replacement, const char* replaced, const char* backup) {
    if (IsDeviceName(replacement) || IsDeviceName(replaced) || IsDeviceName(backup))
        return FailWith(ErrorKind::Invalid);
    std::wstring from, to, keep;
    if (!PathToChange(dir, replacement, from) || !PathToChange(dir, replaced, to) || !PathToChange(dir, backup, keep))
        return -1;
    // ReplaceFileW would replace a file at the backup name.
    if (GetFileAttributesW(keep.c_str()) != INVALID_FILE_ATTRIBUTES) return Fail(ERROR_FILE_EXISTS);
    // Nor does it refuse a directory in replaced's place.
    const DWORD attributes = GetFileAttributesW(to.c_str());
    if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0)
        return Fail(ERROR_ACCESS_DENIED);
    const int rc = EvenIfReadOnly(to, [&] {
        if (ReplaceFileW(to.c_str(), from.c_str(), keep.c_str(), 0, nullptr, nullptr)) return true;
        const DWORD error = GetLastError();
        // The replaced file moved to the backup name and the replacement not
        // moved: the replaced file's name given back.
        if (error == ERROR_UNABLE_TO_MOVE_REPLACEMENT_2 &&
            !MoveFileExW(keep.c_str(), to.c_str(), MOVEFILE_WRITE_THROUGH)) {
            // It stays whole under the backup name; what failed is the
            // replace, and that is said.
        }
        ::SetLastError(error);
        return false;
    });
    if (rc < 0) return rc;
    // The file kept keeps its read-only attribute (it was taken off for the
    // replace). The replace stands whether or not that can be done.
    if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_READONLY) != 0 &&
        !SetFileAttributesW(keep.c_str(), attributes)) {
        // Kept without the attribute, whole.
    }
    return 0;
}

// Opened at its name for its deletion, and deleted with the handle (the
// name goes once no handle of the file is left open); a read-only file as
// POSIX deletes it (see Delete).
int RemoveEntry(Handle dir, const char* entry) {
    HANDLE file = OpenToMove(dir, entry, DELETE, FILE_NON_DIRECTORY_FILE);
    if (file == INVALID_HANDLE_VALUE) return -1;
    DWORD error = NO_ERROR;
    return Closed(file, Delete(file, error) ? 0 : Fail(error));
}

} // namespace host
