#pragma once
// The C library's error number (<cerrno>'s) for each kind of host error, for
// the host calls' implementations alone: POSIX's errno for a kind the DOS
// file layer finds for itself, and on Windows the run-time's number whose
// text the program gives, the same words as on POSIX where the run-time has
// the number. EIO for the kinds the library has no number of its own for.

#include <cerrno>

#include "platform/host/host_calls.h"

namespace host {

inline int ErrnoOfKind(ErrorKind kind) {
    switch (kind) {
    case ErrorKind::None:
        return 0;
    case ErrorKind::NotFound:
        return ENOENT;
    case ErrorKind::Exists:
        return EEXIST;
    case ErrorKind::NotADirectory:
        return ENOTDIR;
    case ErrorKind::IsADirectory:
        return EISDIR;
    case ErrorKind::AccessDenied:
        return EACCES;
    case ErrorKind::NotPermitted:
        return EPERM;
    case ErrorKind::ReadOnly:
        return EROFS;
    case ErrorKind::NoSpace:
        return ENOSPC;
    case ErrorKind::Quota:
#ifdef EDQUOT
        return EDQUOT;
#else
        break;
#endif
    case ErrorKind::FileTooLarge:
        return EFBIG;
    case ErrorKind::NameTooLong:
        return ENAMETOOLONG;
    case ErrorKind::TooManyOpen:
        return EMFILE;
    case ErrorKind::TooManyLinks:
        return EMLINK;
    case ErrorKind::SymbolicLink:
        return ELOOP;
    case ErrorKind::WouldBlock:
        return EWOULDBLOCK;
    case ErrorKind::InUse:
        return ETXTBSY;
    case ErrorKind::NotSupported:
        return EOPNOTSUPP;
    case ErrorKind::CrossDevice:
        return EXDEV;
    case ErrorKind::Invalid:
        return EINVAL;
    case ErrorKind::BadDescriptor:
        return EBADF;
    case ErrorKind::Interrupted:
        return EINTR;
    case ErrorKind::NoMemory:
        return ENOMEM;
    case ErrorKind::NoMedium:
#if defined(ENOMEDIUM)
        return ENOMEDIUM;
#else
        return ENXIO; // the nearest a library without it has (Windows' words are its own: ErrorText)
#endif
    case ErrorKind::NoDevice:
        return ENODEV;
    case ErrorKind::BufferTooSmall:
        return ERANGE;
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
    return EIO;
}

} // namespace host
