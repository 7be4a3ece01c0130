// The DOS drives on the host (see dos_files_drives.h): the host says where
// they lie (host_calls.h); the DOS view makes its own failures and paths of it.

#include "platform/dosview/dos_files_drives.h"
#include "platform/dosview/dos_files_internal.h"

#include "platform/host/host_calls.h"

namespace platform::dosfiles {

Failure DriveRoot(char letter, std::string& root) {
    if (!host::DriveRoot(letter, root)) {
        return OwnFailure(ErrorKind::BadDrive, "Invalid drive", "using", std::string(1, letter) + ":");
    }
    return {};
}

char CurrentDriveLetter() { return host::CurrentDrive(); }

std::size_t HostRootLength(const std::string& hostPath) { return host::RootLength(hostPath); }

std::string DosFormOfHostPath(const std::string& hostPath) {
    std::size_t nameLength = 0;
    std::string dos = std::string(1, host::DriveOfPath(hostPath, nameLength)) + ":";
    for (std::size_t i = nameLength; i < hostPath.size(); ++i) dos += hostPath[i] == '/' ? '\\' : hostPath[i];
    return dos;
}

bool PathIsDosList(const std::string& host, std::string& value) {
    if (!host::PathIsDosList(host)) return false;
    value = host;
    return true;
}

} // namespace platform::dosfiles
