// The DOS drives on the host (see dos_files_drives.h).

#include "platform/dosview/dos_files_drives.h"
#include "platform/dosview/dos_files_internal.h"
#include "platform/ascii_case.h"

#include "platform/host/host_calls.h"

namespace platform::dosfiles {

#ifdef _WIN32

Failure DriveRoot(char letter, std::string& root) {
    const char upper = UpperCase(letter);
    std::string candidate = std::string(1, upper) + ":/";
    host::FileFacts st;
    if (upper < 'A' || upper > 'Z' || host::Stat(candidate.c_str(), st) != 0 || st.Kind != host::FileKind::Directory) {
        return OwnFailure(ErrorKind::BadDrive, "Invalid drive", "using", std::string(1, letter) + ":");
    }
    root = candidate;
    return {};
}

char CurrentDriveLetter() {
    char buffer[4096];
    const char* cwd = host::GetCwd(buffer, sizeof buffer);
    return cwd && cwd[0] != 0 && cwd[1] == ':' ? UpperCase(cwd[0]) : 'C';
}

std::size_t HostRootLength(const std::string& hostPath) {
    if (hostPath.size() >= 3 && hostPath[1] == ':' && (hostPath[2] == '/' || hostPath[2] == '\\')) return 3;
    if (!hostPath.empty() && (hostPath[0] == '/' || hostPath[0] == '\\')) return 1;
    return 0;
}

std::string DosFormOfHostPath(const std::string& hostPath) {
    std::string dos = hostPath.size() >= 2 && hostPath[1] == ':' ? "" : std::string(1, CurrentDriveLetter()) + ":";
    for (char c : hostPath) dos += c == '/' ? '\\' : c;
    if (dos.size() >= 2 && dos[1] == ':') dos[0] = UpperCase(dos[0]);
    return dos;
}

bool PathIsDosList(const std::string& host, std::string& value) {
    value = host;
    return true;
}

#else

Failure DriveRoot(char letter, std::string& root) {
    if (LowerCase(letter) != 'c') {
        return OwnFailure(ErrorKind::BadDrive, "Invalid drive", "using", std::string(1, letter) + ":");
    }
    root = "/";
    return {};
}

char CurrentDriveLetter() { return 'C'; }

std::size_t HostRootLength(const std::string& hostPath) { return !hostPath.empty() && hostPath[0] == '/' ? 1 : 0; }

std::string DosFormOfHostPath(const std::string& hostPath) {
    std::string dos = "C:";
    for (char c : hostPath) dos += c == '/' ? '\\' : c;
    return dos;
}

// A host value holding a ';' is taken as a DOS list already.
bool PathIsDosList(const std::string& host, std::string& value) {
    if (host.find(';') == std::string::npos) return false;
    value = host;
    return true;
}

#endif

} // namespace platform::dosfiles
