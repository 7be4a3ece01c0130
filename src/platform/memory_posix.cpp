// The key table's memory on a host without DOS: blocks from the C++ free store.
// When a block cannot be had there is no measure of the largest one that could,
// so 0 is reported.

#include "platform/memory_platform.h"

#include <cstddef>
#include <new>
#include <set>

namespace platform {

namespace {
std::set<unsigned char*>& BlocksHandedOut() {
    static std::set<unsigned char*> blocks;
    return blocks;
}
} // namespace

unsigned char* AllocateParagraphs(unsigned paragraphs, unsigned& largestParagraphs) {
    unsigned char* block = new (std::nothrow) unsigned char[static_cast<std::size_t>(paragraphs) * 16];
    if (block == nullptr) {
        largestParagraphs = 0;
        return nullptr;
    }
    BlocksHandedOut().insert(block);
    return block;
}

bool ReleaseParagraphs(unsigned char* block) {
    if (BlocksHandedOut().erase(block) == 0) return false;
    delete[] block;
    return true;
}

} // namespace platform
