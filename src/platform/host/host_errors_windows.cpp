// The Win32 errors of the Windows host calls (and the NT calls' statuses, by
// the Win32 errors Windows gives for them) as the program's kinds of
// failure, and the words for them (see host_calls_windows.cpp).

#include "platform/host/host_windows_internal.h"
#include "platform/host/host_error_numbers.h"

#include <cstring>
#include <string>

namespace host {

namespace windows {

namespace {

// ERROR_DISK_QUOTA_EXCEEDED, which the MinGW-w64 headers lack.
constexpr DWORD DiskQuotaExceeded = 1295;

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
    case DirectoryMoved:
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

} // namespace

Error Last;

// Keeps a Win32 error as the last; the value of a failed call.
int Fail(DWORD error) {
    Last = {KindOf(error), static_cast<int>(error)};
    return -1;
}

// An NT status as the Win32 error Windows gives for it
// (STATUS_OBJECT_NAME_NOT_FOUND is ERROR_FILE_NOT_FOUND, ...).
int FailStatus(NTSTATUS status) { return Fail(RtlNtStatusToDosError(status)); }

// A failure this file finds for itself.
int FailWith(ErrorKind kind) {
    Last = {kind, static_cast<int>(CodeOf(kind))};
    return -1;
}

} // namespace windows

using namespace windows;

Error LastError() { return Last; }
void SetLastError(Error error) { Last = error; }
Error ErrorOf(ErrorKind kind) { return {kind, static_cast<int>(CodeOf(kind))}; }
std::string ErrorText(Error error) {
    if (error.Code == static_cast<int>(DirectoryMoved)) return "The directory was moved since the run opened it";
    switch (error.Kind) { // the kinds the run-time has no number of its own for
    case ErrorKind::Quota:
        return "Disk quota exceeded";
    case ErrorKind::NoMedium:
        return "No medium found";
    default:
        return std::strerror(ErrnoOfKind(error.Kind));
    }
}

} // namespace host
