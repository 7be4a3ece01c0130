// The host's files, directories and environment, seen the way DOS shows them.
// Every system call goes through the host:: set, so that tests can put a set
// that fails on demand underneath.
//
// Handles. DOS handles are small numbers of this layer's own, 5 and up (0-4
// belong to the standard devices on DOS), each naming one host descriptor; the
// lowest free number is given out, as DOS does. Text-file channels are a
// separate table numbered from 1, as the BASIC run-time's file numbers were.
//
// Sharing modes. DOS open modes carry a sharing mode in bits 4-6 (64 deny-none,
// 0 compatibility, 16-48 the deny modes). POSIX has no mandatory sharing, so
// every file here is opened as if deny-none: other programs may open, read and
// write it meanwhile, which is what the program asks for whenever SHARE-aware
// DOS is present. The sharing bits and the inheritance bit (7) are accepted and
// not enforced; descriptors are close-on-exec all the same.
//
// File attributes. Read-only (bit 0) becomes a file without write permission;
// hidden, system and archive have no host counterpart and are ignored; a
// volume label or directory cannot be created as a file (access denied).
//
// The layer is in four files by what it serves: this one, the failure notes
// and result words; dos_files_paths.cpp, DOS paths, the names bound for the
// run, presence and PATH; dos_files_handles.cpp, the handles of the record
// channels; dos_files_text.cpp, the sequential text files;
// dos_files_board.cpp, the board's files as a whole (links, renames, the lock).

#include "platform/dos_platform.h"
#include "platform/dos_files_internal.h"

#include "platform/host_calls.h"

#include <cerrno>
#include <cstring>

namespace platform::dosfiles {
std::string LastFailure;

// In the GNU form: the file, then why ("x.lst: No such file or directory").
// A step that names more than the file ("renaming A to", "setting the owner
// of") says it before the file; one without a file gives the reason alone.
void NoteFailure(const std::string& what, const std::string& doing, const std::string& path) {
    if (path.empty()) {
        LastFailure = what;
        return;
    }
    const bool plainStep = doing.find(' ') == std::string::npos || doing == "looking at";
    LastFailure = (plainStep ? path : doing + " " + path) + ": " + what;
}
void NoteErrno(int err, const std::string& doing, const std::string& path) {
    NoteFailure(std::strerror(err), doing, path);
}
int NoteShortWrite(long long written, long long wanted, const std::string& path, long long reached,
                   const std::function<long long()>& writeRest) {
    // At the file-size limit the host would answer the rest with a signal
    // (SIGXFSZ), not a word: the limit is the reason.
    const long long limit = host::FileSizeLimit();
    int err = 0;
    if (limit >= 0 && reached >= limit) {
        err = EFBIG;
    } else {
        const long long more = writeRest();
        if (more == wanted - written) return 0;
        err = more < 0 && errno != 0 ? errno : ENOSPC;
    }
    if (err == ENOSPC && written >= 0)
        NoteFailure(std::string(std::strerror(err)) + " (only " + std::to_string(written) + " of " +
                        std::to_string(wanted) + " bytes written)",
                    "writing", path);
    else
        NoteErrno(err, "writing", path);
    return err;
}

int ServiceCode(int err) {
    switch (err) {
    case 0:
        return 0;
    case ENOENT:
        return FileNotFound;
    case ENOTDIR:
    case ELOOP:
    case ENAMETOOLONG:
        return PathNotFound;
    case EMFILE:
    case ENFILE:
        return TooManyOpen;
    case EACCES:
    case EPERM:
    case EROFS:
    case EISDIR:
    case EMLINK:
    case ETXTBSY:
        return AccessDenied;
    case EBADF:
        return InvalidHandle;
    case EINVAL:
        return InvalidFunction;
    case ENOSPC:
    case EDQUOT:
    case EFBIG:
        return DiskFull;
    case EEXIST:
        return FileExists;
    case ENXIO:
    case ENODEV:
#ifdef ENOMEDIUM // Linux's: no disk in the drive
    case ENOMEDIUM:
#endif
        return DriveNotReady;
    default:
        return GeneralFailure; // EIO and whatever else the host reports
    }
}

int RunTimeCode(int err) {
    switch (err) {
    case 0:
        return 0;
    case ENOENT:
        return RunError::FileNotFound;
    case ENOTDIR:
    case ELOOP:
        return RunError::PathNotFound;
    case EACCES:
    case EPERM:
    case EROFS:
        return RunError::PermissionDenied;
    case EEXIST:
        return RunError::FileExists;
    case EXDEV:
        return RunError::RenameAcrossDisks;
    case ENOSPC:
    case EDQUOT:
    case EFBIG:
        return RunError::DiskFull;
    case EIO:
        return RunError::DeviceIo;
    case EMFILE:
    case ENFILE:
        return RunError::TooManyFiles;
    case ENAMETOOLONG:
        return RunError::BadFileName;
    case ENOMEM:
        return 7; // out of memory
    default:
        return RunError::PathFileAccessError;
    }
}

int HostFailure(const std::string& doing, const std::string& path) {
    const int err = errno;
    NoteErrno(err, doing, path);
    return ServiceCode(err);
}

int HostRunTimeFailure(const std::string& doing, const std::string& path) {
    const int err = errno;
    NoteErrno(err, doing, path);
    return RunTimeCode(err);
}

// A failure of the path resolution (a service word) as a run-time number.
int RunTimeFromService(int code) {
    switch (code) {
    case 0:
        return 0;
    case FileNotFound:
        return RunError::FileNotFound;
    case PathNotFound:
    case InvalidDrive:
        return RunError::PathNotFound;
    case AccessDenied:
        return RunError::PermissionDenied;
    case TwoSpellings:
        return RunError::PathFileAccessError;
    case TooManyOpen:
        return RunError::TooManyFiles;
    default:
        return RunError::PathFileAccessError;
    }
}

} // namespace platform::dosfiles
