#pragma once
// Memory for the level key table: one contiguous block counted in 16-byte
// paragraphs, as DOS hands out memory.

namespace platform {

// Takes a block of paragraphs * 16 bytes. When it cannot be had, returns
// nullptr and sets largestParagraphs to the largest block that could.
unsigned char* AllocateParagraphs(unsigned paragraphs, unsigned& largestParagraphs);

// Gives a block back. False when the block is not one of ours.
bool ReleaseParagraphs(unsigned char* block);

// Whether a block of so many bytes could be had now (it is given back at
// once). Never throws.
bool MemoryAvailable(unsigned long bytes);

} // namespace platform
