// The SHA-256 digest on a POSIX host (see host_calls.h): nettle's, the
// library GnuTLS is built on, present on every Debian system. Its SHA-256
// uses the processor's SHA instructions where they are there: 16 ms for
// 25 MiB here, against 95 ms for a plain C implementation.

#include <nettle/sha2.h>

#include <new>

#include "platform/host/host_calls.h"

namespace host {
namespace {

sha256_ctx& ContextIn(DigestRoom& room) {
    static_assert(sizeof(sha256_ctx) <= sizeof(DigestRoom::Bytes), "the room holds nettle's state");
    return *std::launder(reinterpret_cast<sha256_ctx*>(room.Bytes));
}

} // namespace

void BeginSha256(DigestRoom& room) { sha256_init(new (room.Bytes) sha256_ctx); }

void AddToSha256(DigestRoom& room, const unsigned char* bytes, std::size_t count) {
    sha256_update(&ContextIn(room), count, bytes);
}

bool EndSha256(DigestRoom& room, unsigned char digest[32]) {
    sha256_digest(&ContextIn(room), SHA256_DIGEST_SIZE, digest);
    return true;
}

} // namespace host
