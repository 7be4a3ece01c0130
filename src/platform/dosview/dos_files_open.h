#pragma once
// The one open of a regular file under the DOS view of the host's files, and
// what it refuses. Internal to the platform's DOS file layer (dos_files*.cpp).

#include <string>

#include "platform/dosview/dos_platform.h"
#include "platform/host/host_calls.h"

namespace platform::dosfiles {

// What OpenRegular refuses beside anything that is not a regular file.
enum OpenRefusal : unsigned {
    AnyName = 0,        // the file found at the name, however it is reached
    NoSymbolicLink = 1, // a symbolic link at the name (ErrorKind::LinkAtName)
    NoSecondName = 2,   // a file with a second hard link (ErrorKind::TooManyLinks)
};
// What a file the run writes must be: reached by no symbolic link, of one name,
// so that nothing written reaches a file of another name.
constexpr unsigned OneNameOnly = NoSymbolicLink | NoSecondName;

// Opens a host file without blocking (a FIFO or a device never holds the run
// up) and keeps it only when it is a regular file and none of refusals
// applies: NoHandle and why otherwise (IsADirectory for a directory, NotRegular for
// anything else, LinkAtName, TooManyLinks for a second name, each with words
// saying what it is). The flags and permissions are host::Open's.
host::Handle OpenRegular(const std::string& path, unsigned flags, unsigned permissions, const char* doing,
                         unsigned refusals, Failure& why);

// The facts of what stands at name in the directory dir (host the host's),
// with a symbolic link's target (dos_files_board.cpp).
void FactsOfEntry(host::Handle dir, const std::string& name, const host::FileFacts& host, FileFacts& facts);

} // namespace platform::dosfiles
