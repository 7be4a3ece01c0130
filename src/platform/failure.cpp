// One failure value, its words, and the two numbers worked out from its kind.

#include "platform/failure.h"

#include "platform/result_codes.h"

namespace platform {

// The program's own words in Why win over the host's text, which is looked up only when HostCode
// is not 0. With neither, the result is empty even where Path is set, so a caller never gets a
// path followed by a bare colon.
std::string Failure::Text() const {
    if (Kind == ErrorKind::None) return {};
    std::string what = !Why.empty() ? Why : HostCode != 0 ? host::ErrorText({Kind, HostCode}) : std::string();
    if (what.empty() || Path.empty()) return what;
    // An empty Doing has no space and so counts as plain. "writing" on x.lst gives "x.lst: ..."
    // with the step dropped, while "renaming A to" on B gives "renaming A to B: ...". "looking at"
    // has a space but says no more than the file, hence its own test.
    const bool plainStep = Doing.find(' ') == std::string::npos || Doing == "looking at";
    return (plainStep ? Path : Doing + " " + Path) + ": " + what;
}

Failure HostFailure(const std::string& doing, const std::string& path) {
    // Call this before any other host call, cleanup such as a Close included, since a later
    // failure would replace the one meant here.
    const host::Error err = host::LastError();
    return Failure{err.Kind, err.Code, doing, path, {}};
}

Failure FailureOf(ErrorKind kind, const std::string& doing, const std::string& path) {
    const host::Error err = host::ErrorOf(kind);
    // The kind asked for is kept whatever ErrorOf answers; only the code is taken from it, for
    // Text to look up.
    return Failure{kind, err.Code, doing, path, {}};
}

Failure OwnFailure(ErrorKind kind, const std::string& why, const std::string& doing, const std::string& path) {
    // Code 0 keeps Text from asking the host, so an empty why leaves the failure without words.
    return Failure{kind, 0, doing, path, why};
}

// Kinds are grouped more coarsely or finely than in RunTimeNumberOf, so a new ErrorKind needs a
// place chosen in both; without one it falls silently to each default.
int WordOf(const Failure& failure) {
    switch (failure.Kind) {
    case ErrorKind::None:
        return ServiceWord::Done;
    case ErrorKind::NotFound:
        return ServiceWord::FileNotFound;
    case ErrorKind::NotADirectory:
    case ErrorKind::SymbolicLink:
    case ErrorKind::NameTooLong:
        return ServiceWord::PathNotFound;
    case ErrorKind::TooManyOpen:
        return ServiceWord::TooManyOpen;
    case ErrorKind::AccessDenied:
    case ErrorKind::NotPermitted:
    case ErrorKind::ReadOnly:
    case ErrorKind::IsADirectory:
    case ErrorKind::TooManyLinks:
    case ErrorKind::InUse:
    case ErrorKind::NotRegular:
    case ErrorKind::LinkAtName:
        return ServiceWord::AccessDenied;
    case ErrorKind::BadDescriptor:
        return ServiceWord::InvalidHandle;
    case ErrorKind::Invalid:
        return ServiceWord::InvalidFunction;
    case ErrorKind::BadAccess:
        return ServiceWord::InvalidAccess;
    case ErrorKind::BadDrive:
        return ServiceWord::InvalidDrive;
    case ErrorKind::NoSpace:
    case ErrorKind::Quota:
    case ErrorKind::FileTooLarge:
        return ServiceWord::DiskFull;
    case ErrorKind::Exists:
        return ServiceWord::FileExists;
    case ErrorKind::TwoSpellings:
        return ServiceWord::TwoSpellings;
    case ErrorKind::NoDevice:
    case ErrorKind::NoMedium:
        return ServiceWord::DriveNotReady;
    // Kinds of the layer's own without a case, such as HeldByAnother and OutOfRange, end here too.
    default:
        return ServiceWord::GeneralFailure; // a device's failure and whatever else the host reports
    }
}

int RunTimeNumberOf(const Failure& failure) {
    switch (failure.Kind) {
    case ErrorKind::None:
        return 0;
    case ErrorKind::OutOfRange:
        return RunError::IllegalFunction;
    case ErrorKind::NoMemory:
        return RunError::OutOfMemory;
    // This is a text-file channel that is not open; the host's BadDescriptor has no case here and
    // takes the default.
    case ErrorKind::BadFileNumber:
        return RunError::BadFileNumber;
    case ErrorKind::NotFound:
        return RunError::FileNotFound;
    case ErrorKind::BadFileMode:
        return RunError::BadFileMode;
    case ErrorKind::InputOutput:
        return RunError::DeviceIo;
    case ErrorKind::Exists:
        return RunError::FileExists;
    case ErrorKind::NoSpace:
    case ErrorKind::Quota:
    case ErrorKind::FileTooLarge:
        return RunError::DiskFull;
    case ErrorKind::InputPastEnd:
        return RunError::InputPastEnd;
    // WordOf counts this as a path not found; here it has a number of its own.
    case ErrorKind::NameTooLong:
        return RunError::BadFileName;
    case ErrorKind::TooManyOpen:
        return RunError::TooManyFiles;
    case ErrorKind::AccessDenied:
    case ErrorKind::NotPermitted:
    case ErrorKind::ReadOnly:
        return RunError::PermissionDenied;
    case ErrorKind::CrossDevice:
        return RunError::RenameAcrossDisks;
    case ErrorKind::NotADirectory:
    case ErrorKind::SymbolicLink:
    case ErrorKind::BadDrive:
        return RunError::PathNotFound;
    default:
        // A name that is no plain file of its own (a directory, a FIFO, a
        // symbolic link, a second name), two spellings, and the rest.
        return RunError::PathFileAccessError;
    }
}

} // namespace platform
