#pragma once
// The host's words for the failures the program reports of its own accord,
// without a failed host call to take them from: a table it could not make,
// a board directory that is not there. The same words the host gives when
// one of its calls fails so ("Cannot allocate memory", "No such file or
// directory", "Not a directory" on Linux).
//
// The host calls' own texts for these kinds (host_errors.cpp), so the same
// on every host and under the tests' host calls.

#include <string>

namespace platform {

enum class HostError {
    NoMemory,      // memory could not be had
    NoSuchEntry,   // no file or directory of that name
    NotADirectory, // a name on the way is not a directory
};

std::string HostErrorText(HostError error);

} // namespace platform
