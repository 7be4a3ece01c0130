#pragma once
// Record file channels: DOS handles used for blocks of bytes at explicit
// 32-bit offsets. Results come back in the caller's words; nothing throws.
//
// ECode: 0 done; 1 OpenChannel's action unknown; 3 TransferBlock's action
// unknown; 1-15 a device error; 256 + n DOS refused with error code n. With
// each ECode comes why: what failed (with the host's words), when it is not 0.
// A file name may carry the NUL that callers append; the name ends there.

#include <cstdint>
#include <string>

#include "platform/dosview/dos_platform.h"

// The sharing mode every open asks for: 64 (deny none) under DOS 3.00 and
// later (DosVersion), else 0.
std::uint16_t SharingMode();

// The actions of OpenChannel (with a name; an empty name always closes), and
// the access code each opens with: the callers pass SharingMode() + the
// action as the open mode.
constexpr std::uint16_t OpenForReading = 0;   // an existing file, read only
constexpr std::uint16_t CreateTruncating = 1; // a new file (an existing one cut to 0), read and write
constexpr std::uint16_t OpenForUpdate = 2;    // an existing file, read and write

// The actions of TransferBlock.
constexpr std::uint16_t ReadBlock = 0;
constexpr std::uint16_t WriteBlock = 1;

// DOS version, major * 100 + minor.
void DosVersion(std::uint16_t& version);

// Action 1 creates (truncating), 0 and 2 open an existing file with openMode,
// an empty name closes handle whatever the action (the handle word is left for
// the caller to clear). Any other action with a name: ECode 1. On failure the
// handle word keeps its old value.
void OpenChannel(std::uint16_t action, const std::string& fileName, std::uint16_t openMode, std::uint16_t attributes,
                 std::uint16_t& handle, std::uint16_t& eCode, platform::Failure& why);

// Closes the channel's handle (OpenChannel with an empty name) and clears the
// handle word; a handle of 0 is no channel and is left alone (ECode 0).
void CloseChannel(std::uint16_t& handle, std::uint16_t& eCode, platform::Failure& why);

// size = the file's length; the position is left at 0. On failure size keeps
// its old value only when the first move fails.
void ChannelLength(std::uint16_t handle, std::int32_t& size, std::uint16_t& eCode, platform::Failure& why);

// Action 0 reads, 1 writes, anything else ECode 3 and nothing moves. A
// non-zero offset first moves the position there; offset 0 leaves it. count
// goes in as the bytes wanted and comes back as the bytes moved; on failure it
// keeps its old value.
void TransferBlock(std::uint16_t handle, std::uint16_t action, std::int32_t offset, unsigned char* buffer,
                   std::uint16_t& count, std::uint16_t& eCode, platform::Failure& why);

// Copies count bytes at fromOffset of one channel to toOffset of another
// (positions from the start, 32 bits as DOS takes them, 0 the start itself);
// count comes back as the bytes copied, fewer only where the source ends. A
// Gathered copy may be held back and written with the ones that follow it
// (see platform::CopyFileBytes). On failure count keeps its value.
void CopyBlock(std::uint16_t fromHandle, std::int32_t fromOffset, std::uint16_t toHandle, std::int32_t toOffset,
               std::int32_t& count, platform::CopyMode mode, std::uint16_t& eCode, platform::Failure& why);

// Makes what was written through the channel durable.
void SyncChannel(std::uint16_t handle, std::uint16_t& eCode, platform::Failure& why);

// Closes a handle; rc = 0 or the DOS error code itself (6: not open).
void CloseHandle(std::uint16_t handle, std::uint16_t& rc);
