// Record file channels over the DOS view of the host's files.
//
// DOS would bring up its Abort/Retry/Fail prompt on a device error unless the
// program answers the critical-error call itself; the host never prompts, and
// the platform reports a host I/O error as a device-error code (1-15), so the
// result words come out as they did with the program's own handler in place.

#include "dosservices/record_channels.h"

#include "platform/dosview/dos_platform.h"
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
                 std::uint16_t& handle, std::uint16_t& eCode, platform::Failure& why) {
    std::string name = NameOf(fileName);
    if (name.empty()) {
        why = platform::CloseFile(handle);
        eCode = std::uint16_t(platform::WordOf(why));
        return;
    }
    if (action != 0 && action != 1 && action != 2) {
        why = platform::OwnFailure(platform::ErrorKind::Invalid, "Unknown action " + std::to_string(action), "opening",
                                   name);
        eCode = UnknownOpenAction;
        return;
    }
    int opened = 0;
    why = action == 1 ? platform::CreateFile(name, attributes, opened)
                      : platform::OpenFile(name, openMode & 0xFF, opened);
    if (!why) handle = std::uint16_t(opened);
    eCode = std::uint16_t(platform::WordOf(why));
}

void CloseChannel(std::uint16_t& handle, std::uint16_t& eCode, platform::Failure& why) {
    eCode = 0;
    why = {};
    if (handle == 0) return;
    OpenChannel(0, "", 0, 0, handle, eCode, why);
    handle = 0;
}

void ChannelLength(std::uint16_t handle, std::int32_t& size, std::uint16_t& eCode, platform::Failure& why) {
    long long end = 0, start = 0;
    why = platform::SeekFile(handle, 0, 2, end);
    if (!why) {
        size = std::int32_t(std::uint32_t(end)); // a DOS length is 32 bits
        why = platform::SeekFile(handle, 0, 0, start);
    }
    eCode = std::uint16_t(platform::WordOf(why));
}

void TransferBlock(std::uint16_t handle, std::uint16_t action, std::int32_t offset, unsigned char* buffer,
                   std::uint16_t& count, std::uint16_t& eCode, platform::Failure& why) {
    if (action != 0 && action != 1) {
        why = platform::OwnFailure(platform::ErrorKind::Invalid, "Unknown action " + std::to_string(action));
        eCode = UnknownTransferAction;
        return;
    }
    unsigned moved = count;
    if (offset != 0) {
        // The offset is a 32-bit position from the start, as DOS takes it.
        const long long at = static_cast<std::uint32_t>(offset);
        why = action == 0 ? platform::ReadFileAt(handle, at, buffer, moved)
                          : platform::WriteFileAt(handle, at, buffer, moved);
    } else {
        why = action == 0 ? platform::ReadFile(handle, buffer, moved) : platform::WriteFile(handle, buffer, moved);
    }
    if (!why) count = std::uint16_t(moved);
    eCode = std::uint16_t(platform::WordOf(why));
}

void CopyBlock(std::uint16_t fromHandle, std::int32_t fromOffset, std::uint16_t toHandle, std::int32_t toOffset,
               std::int32_t& count, platform::CopyMode mode, std::uint16_t& eCode, platform::Failure& why) {
    long long moved = 0;
    why = platform::CopyFileBytes(fromHandle, static_cast<std::uint32_t>(fromOffset), toHandle,
                                  static_cast<std::uint32_t>(toOffset), static_cast<std::uint32_t>(count), moved, mode);
    if (!why) count = static_cast<std::int32_t>(moved);
    eCode = std::uint16_t(platform::WordOf(why));
}

void SyncChannel(std::uint16_t handle, std::uint16_t& eCode, platform::Failure& why) {
    why = platform::SyncFile(handle);
    eCode = std::uint16_t(platform::WordOf(why));
}

// The DOS error code itself: a refusal 256 + n gives n; a device error c, for
// which DOS's own handler would have answered "fail", gives the DOS error that
// stands for it, 19 + c (12, general failure, gives 31).
void CloseHandle(std::uint16_t handle, std::uint16_t& rc) {
    int word = platform::WordOf(platform::CloseFile(handle));
    if (word == 0)
        rc = 0;
    else if (word == ServiceWord::InvalidHandle)
        rc = 6;
    else if (word >= ServiceWord::DosRefusal)
        rc = std::uint16_t(word - ServiceWord::DosRefusal);
    else
        rc = std::uint16_t(19 + word);
}
