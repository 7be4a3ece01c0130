// Record file channels over the DOS view of the host's files.
//
// DOS would bring up its Abort/Retry/Fail prompt on a device error unless the
// program answers the critical-error call itself; the host never prompts, and
// the platform reports a host I/O error as a device-error code (1-15), so the
// result words come out as they did with the program's own handler in place.

#include "dosservices/record_channels.h"

#include "platform/dos_platform.h"
#include "platform/result_codes.h"

namespace {

constexpr std::uint16_t UnknownOpenAction = 1;
constexpr std::uint16_t UnknownTransferAction = 3;

std::string NameOf(const std::string& fileName) { return fileName.substr(0, fileName.find('\0')); }

} // namespace

void DosVersion(std::uint16_t& version) { version = std::uint16_t(platform::DosVersion()); }

std::uint16_t SharingMode() {
    std::uint16_t version = 0;
    DosVersion(version);
    return version > 299 ? 64 : 0;
}

void OpenChannel(std::uint16_t action, const std::string& fileName, std::uint16_t openMode, std::uint16_t attributes,
                 std::uint16_t& handle, std::uint16_t& eCode) {
    std::string name = NameOf(fileName);
    if (name.empty()) {
        eCode = std::uint16_t(platform::CloseFile(handle));
        return;
    }
    int opened = 0;
    int rc;
    if (action == 1)
        rc = platform::CreateFile(name, attributes, opened);
    else if (action == 0 || action == 2)
        rc = platform::OpenFile(name, openMode & 0xFF, opened);
    else
        rc = UnknownOpenAction;
    if (rc == 0) handle = std::uint16_t(opened);
    eCode = std::uint16_t(rc);
}

void CloseChannel(std::uint16_t& handle, std::uint16_t& eCode) {
    eCode = 0;
    if (handle == 0) return;
    OpenChannel(0, "", 0, 0, handle, eCode);
    handle = 0;
}

void ChannelLength(std::uint16_t handle, std::int32_t& size, std::uint16_t& eCode) {
    long long end = 0, start = 0;
    if (int rc = platform::SeekFile(handle, 0, 2, end)) {
        eCode = std::uint16_t(rc);
        return;
    }
    size = std::int32_t(std::uint32_t(end)); // a DOS length is 32 bits
    eCode = std::uint16_t(platform::SeekFile(handle, 0, 0, start));
}

void TransferBlock(std::uint16_t handle, std::uint16_t action, std::int32_t offset, unsigned char* buffer,
                   std::uint16_t& count, std::uint16_t& eCode) {
    if (action != 0 && action != 1) {
        eCode = UnknownTransferAction;
        return;
    }
    unsigned moved = count;
    int rc;
    if (offset != 0) {
        // The offset is a 32-bit position from the start, as DOS takes it.
        const long long at = static_cast<std::uint32_t>(offset);
        rc = action == 0 ? platform::ReadFileAt(handle, at, buffer, moved)
                         : platform::WriteFileAt(handle, at, buffer, moved);
    } else {
        rc = action == 0 ? platform::ReadFile(handle, buffer, moved) : platform::WriteFile(handle, buffer, moved);
    }
    if (rc == 0) count = std::uint16_t(moved);
    eCode = std::uint16_t(rc);
}

void CopyBlock(std::uint16_t fromHandle, std::int32_t fromOffset, std::uint16_t toHandle, std::int32_t toOffset,
               std::int32_t& count, platform::CopyMode mode, std::uint16_t& eCode) {
    long long moved = 0;
    int rc =
        platform::CopyFileBytes(fromHandle, static_cast<std::uint32_t>(fromOffset), toHandle,
                                static_cast<std::uint32_t>(toOffset), static_cast<std::uint32_t>(count), moved, mode);
    if (rc == 0) count = static_cast<std::int32_t>(moved);
    eCode = std::uint16_t(rc);
}

void SyncChannel(std::uint16_t handle, std::uint16_t& eCode) { eCode = std::uint16_t(platform::SyncFile(handle)); }

// The DOS error code itself: a refusal 256 + n gives n; a device error c, for
// which DOS's own handler would have answered "fail", gives the DOS error that
// stands for it, 19 + c (12, general failure, gives 31).
void CloseHandle(std::uint16_t handle, std::uint16_t& rc) {
    int word = platform::CloseFile(handle);
    if (word == 0)
        rc = 0;
    else if (word == ServiceWord::InvalidHandle)
        rc = 6;
    else if (word >= ServiceWord::DosRefusal)
        rc = std::uint16_t(word - ServiceWord::DosRefusal);
    else
        rc = std::uint16_t(19 + word);
}
