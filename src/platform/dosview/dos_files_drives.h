#pragma once
// How the DOS drives lie on the host, the one thing about host paths that
// differs between the hosts, each of which says it in its own file (the
// drives of host_calls.h): on a POSIX host drive C: is "/" and the only
// drive; on Windows each drive letter is the host's own drive ("C:\WC" is
// C:/WC), a host path begins with its drive ("C:/"), and PATH is a DOS list
// already. Host paths use '/' on both, which Win32 takes. Internal to the DOS
// file layer.

#include <cstddef>
#include <string>

#include "platform/failure.h"

namespace platform::dosfiles {

// The host path of a drive's root ("/", "D:/"), or a failure of kind
// BadDrive for a letter that names no drive here.
Failure DriveRoot(char letter, std::string& root);

// The current drive's letter, upper case ('C' on a POSIX host).
char CurrentDriveLetter();

// How much of a host path is its root ("/" 1, "C:/" 3); 0 for a relative path.
std::size_t HostRootLength(const std::string& hostPath);

// An absolute host path in DOS form: "/srv/bbs" is "C:\srv\bbs"; on Windows
// "D:/BBS" is "D:\BBS".
std::string DosFormOfHostPath(const std::string& hostPath);

// The host's PATH value as a DOS list: true when the host writes it so
// already (Windows), and then value is it as it stands.
bool PathIsDosList(const std::string& host, std::string& value);

} // namespace platform::dosfiles
