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
// dos_files_board.cpp, the board's files as a whole (links, renames);
// dos_files_directories.cpp, the directories held open (the board's, its lock).

#include "platform/dos_platform.h"
#include "platform/dos_files_internal.h"

#include "platform/host_calls.h"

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
void NoteHostError(host::Error err, const std::string& doing, const std::string& path) {
    NoteFailure(host::ErrorText(err), doing, path);
}
host::Error NoteShortWrite(long long written, long long wanted, const std::string& path, long long reached,
                           const std::function<long long()>& writeRest) {
    // At the file-size limit the host would answer the rest with a signal
    // (SIGXFSZ), not a word: the limit is the reason.
    const long long limit = host::FileSizeLimit();
    host::Error err;
    if (limit >= 0 && reached >= limit) {
        err = host::ErrorOf(ErrorKind::FileTooLarge);
    } else {
        const long long more = writeRest();
        if (more == wanted - written) return {};
        if (more < 0) err = host::LastError();
        if (err.Kind == ErrorKind::None) err = host::ErrorOf(ErrorKind::NoSpace);
    }
    if (err.Kind == ErrorKind::NoSpace && written >= 0)
        NoteFailure(host::ErrorText(err) + " (only " + std::to_string(written) + " of " + std::to_string(wanted) +
                        " bytes written)",
                    "writing", path);
    else
        NoteHostError(err, "writing", path);
    return err;
}

int ServiceCode(host::Error err) {
    switch (err.Kind) {
    case ErrorKind::None:
        return 0;
    case ErrorKind::NotFound:
        return FileNotFound;
    case ErrorKind::NotADirectory:
    case ErrorKind::SymbolicLink:
    case ErrorKind::NameTooLong:
        return PathNotFound;
    case ErrorKind::TooManyOpen:
        return TooManyOpen;
    case ErrorKind::AccessDenied:
    case ErrorKind::NotPermitted:
    case ErrorKind::ReadOnly:
    case ErrorKind::IsADirectory:
    case ErrorKind::TooManyLinks:
    case ErrorKind::InUse:
        return AccessDenied;
    case ErrorKind::BadDescriptor:
        return InvalidHandle;
    case ErrorKind::Invalid:
        return InvalidFunction;
    case ErrorKind::NoSpace:
    case ErrorKind::Quota:
    case ErrorKind::FileTooLarge:
        return DiskFull;
    case ErrorKind::Exists:
        return FileExists;
    case ErrorKind::NoDevice:
    case ErrorKind::NoMedium:
        return DriveNotReady;
    default:
        return GeneralFailure; // a device's failure and whatever else the host reports
    }
}

int OpenFailureCode(host::Error err) {
    return err.Kind == ErrorKind::Invalid || err.Kind == ErrorKind::IsADirectory ||
                   err.Kind == ErrorKind::TooManyLinks || err.Kind == ErrorKind::SymbolicLink
               ? RunError::PathFileAccessError
               : RunTimeCode(err);
}

int RunTimeCode(host::Error err) {
    switch (err.Kind) {
    case ErrorKind::None:
        return 0;
    case ErrorKind::NotFound:
        return RunError::FileNotFound;
    case ErrorKind::NotADirectory:
    case ErrorKind::SymbolicLink:
        return RunError::PathNotFound;
    case ErrorKind::AccessDenied:
    case ErrorKind::NotPermitted:
    case ErrorKind::ReadOnly:
        return RunError::PermissionDenied;
    case ErrorKind::Exists:
        return RunError::FileExists;
    case ErrorKind::CrossDevice:
        return RunError::RenameAcrossDisks;
    case ErrorKind::NoSpace:
    case ErrorKind::Quota:
    case ErrorKind::FileTooLarge:
        return RunError::DiskFull;
    case ErrorKind::InputOutput:
        return RunError::DeviceIo;
    case ErrorKind::TooManyOpen:
        return RunError::TooManyFiles;
    case ErrorKind::NameTooLong:
        return RunError::BadFileName;
    case ErrorKind::NoMemory:
        return RunError::OutOfMemory;
    default:
        return RunError::PathFileAccessError;
    }
}

int HostFailure(const std::string& doing, const std::string& path) {
    const host::Error err = host::LastError();
    NoteHostError(err, doing, path);
    return ServiceCode(err);
}

int HostRunTimeFailure(const std::string& doing, const std::string& path) {
    const host::Error err = host::LastError();
    NoteHostError(err, doing, path);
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
