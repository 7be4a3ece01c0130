// The digest of the board's files (see dos_platform.h), in the host's library.

#include <cstdio>

#include "platform/dosview/dos_platform.h"

namespace platform {

// Comes before any AddToDigest: the room carries the running hash from here to EndDigest.
void BeginDigest(DigestRoom& room) { host::BeginSha256(room); }

void AddToDigest(DigestRoom& room, const unsigned char* bytes, std::size_t count) {
    host::AddToSha256(room, bytes, count);
}

Failure EndDigest(DigestRoom& room, std::string& digest) {
    unsigned char bytes[32];
    // On failure the caller's digest keeps its former value, since it is cleared only below.
    if (!host::EndSha256(room, bytes))
        return OwnFailure(ErrorKind::Other, "The system could not take a file's digest", "taking a digest");
    digest.clear();
    for (const unsigned char byte : bytes) {
        char hex[3];
        // Zero padding keeps two digits a byte, 64 in all: 10 gives "0a", not "a".
        std::snprintf(hex, sizeof hex, "%02x", static_cast<unsigned>(byte));
        digest += hex;
    }
    return {};
}

} // namespace platform
