// The SHA-256 digest on Windows (see host_calls.h): CNG's, in bcrypt.dll,
// which every Windows has. The room holds the provider's and the hash's
// handles; the hash object's memory is the system's own.

#include <windows.h>

#include <bcrypt.h>

#include <new>

#include "platform/host/host_calls.h"

namespace host {
namespace {

struct CngDigest {
    BCRYPT_ALG_HANDLE Provider = nullptr;
    BCRYPT_HASH_HANDLE Hash = nullptr;
    bool Failed = false;
};

CngDigest& DigestIn(DigestRoom& room) {
    static_assert(sizeof(CngDigest) <= sizeof(DigestRoom::Bytes), "the room holds the handles");
    return *std::launder(reinterpret_cast<CngDigest*>(room.Bytes));
}

void EndHandles(CngDigest& digest) {
    if (digest.Hash) BCryptDestroyHash(digest.Hash);
    if (digest.Provider) BCryptCloseAlgorithmProvider(digest.Provider, 0);
    digest.Hash = nullptr;
    digest.Provider = nullptr;
}

} // namespace

void BeginSha256(DigestRoom& room) {
    CngDigest& digest = *new (room.Bytes) CngDigest;
    digest.Failed =
        !BCRYPT_SUCCESS(BCryptOpenAlgorithmProvider(&digest.Provider, BCRYPT_SHA256_ALGORITHM, nullptr, 0)) ||
        !BCRYPT_SUCCESS(BCryptCreateHash(digest.Provider, &digest.Hash, nullptr, 0, nullptr, 0, 0));
}

void AddToSha256(DigestRoom& room, const unsigned char* bytes, std::size_t count) {
    CngDigest& digest = DigestIn(room);
    // BCryptHashData takes at most 4 GiB a call.
    while (!digest.Failed && count > 0) {
        const ULONG part = count > 0x40000000 ? 0x40000000 : static_cast<ULONG>(count);
        digest.Failed = !BCRYPT_SUCCESS(BCryptHashData(digest.Hash, const_cast<PUCHAR>(bytes), part, 0));
        bytes += part;
        count -= part;
    }
}

bool EndSha256(DigestRoom& room, unsigned char digest[32]) {
    CngDigest& state = DigestIn(room);
    const bool done = !state.Failed && BCRYPT_SUCCESS(BCryptFinishHash(state.Hash, digest, 32, 0));
    EndHandles(state);
    return done;
}

} // namespace host
