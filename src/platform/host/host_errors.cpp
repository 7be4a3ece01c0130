/*
 * Words a failure no host call reported, by mapping it to the host layer's own kind.
 */
#include "platform/host/host_errors.h"

#include "platform/host/host_calls.h"

namespace platform {

std::string HostErrorText(HostError error) {
    // Stays Other for a value outside the enumerators.
    host::ErrorKind kind = host::ErrorKind::Other;
    switch (error) {
    case HostError::NoMemory:
        kind = host::ErrorKind::NoMemory;
        break;
    case HostError::NoSuchEntry:
        kind = host::ErrorKind::NotFound;
        break;
    case HostError::NotADirectory:
        kind = host::ErrorKind::NotADirectory;
        break;
    }
    // ErrorText takes a whole Error, so ErrorOf first pairs the kind with a code.
    return host::ErrorText(host::ErrorOf(kind));
}

} // namespace platform
