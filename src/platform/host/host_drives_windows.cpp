// The DOS drives on Windows (see host_calls.h): each drive letter is the
// host's own drive, and a host path may begin with it.

#include "platform/ascii_case.h"
#include "platform/host/host_calls.h"

namespace host {

bool DriveRoot(char letter, std::string& root) {
    const char upper = UpperCase(letter);
    std::string candidate = std::string(1, upper) + ":/";
    FileFacts st;
    if (upper < 'A' || upper > 'Z' || PathFacts(candidate.c_str(), st) != 0 || st.Kind != FileKind::Directory)
        return false;
    root = candidate;
    return true;
}

char CurrentDrive() {
    char buffer[4096];
    const char* cwd = WorkingDirectoryPath(buffer, sizeof buffer);
    return cwd && cwd[0] != 0 && cwd[1] == ':' ? UpperCase(cwd[0]) : 'C';
}

std::size_t RootLength(const std::string& hostPath) {
    if (hostPath.size() >= 3 && hostPath[1] == ':' && (hostPath[2] == '/' || hostPath[2] == '\\')) return 3;
    if (!hostPath.empty() && (hostPath[0] == '/' || hostPath[0] == '\\')) return 1;
    return 0;
}

char DriveOfPath(const std::string& hostPath, std::size_t& nameLength) {
    if (hostPath.size() >= 2 && hostPath[1] == ':') {
        nameLength = 2;
        return UpperCase(hostPath[0]);
    }
    nameLength = 0;
    return CurrentDrive();
}

bool PathIsDosList(const std::string&) { return true; }

} // namespace host
