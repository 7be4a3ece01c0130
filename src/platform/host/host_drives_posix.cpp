// The DOS drives on a host of one tree (see host_calls.h): drive C: is "/"
// and the only drive. The program and the tests' host calls share it.

#include "platform/ascii_case.h"
#include "platform/host/host_calls.h"

namespace host {

bool DriveRoot(char letter, std::string& root) {
    if (::LowerCase(letter) != 'c') return false;
    root = "/";
    return true;
}

char CurrentDrive() { return 'C'; }

std::size_t RootLength(const std::string& hostPath) { return !hostPath.empty() && hostPath[0] == '/' ? 1 : 0; }

char DriveOfPath(const std::string&, std::size_t& nameLength) {
    nameLength = 0;
    return 'C';
}

// A value holding a ';' is taken as a DOS list already.
bool PathIsDosList(const std::string& value) { return value.find(';') != std::string::npos; }

} // namespace host
