// The key table's memory on a host without DOS: blocks from the C++ free store.
// When a block cannot be had there is no measure of the largest one that could,
// so 0 is reported.

#include "platform/memory_platform.h"

#include <cstddef>
#include <cstdlib>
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
    // From malloc, which fails by its result alone: the C++ run-time's
    // nothrow new raises and catches an exception inside, which cannot be
    // done at all when even the memory for that is short.
    auto* block = static_cast<unsigned char*>(std::malloc(static_cast<std::size_t>(paragraphs) * 16));
    if (block == nullptr) {
        largestParagraphs = 0;
        return nullptr;
    }
    try {
        BlocksHandedOut().insert(block);
    } catch (...) {
        std::free(block);
        throw;
    }
    return block;
}

bool ReleaseParagraphs(unsigned char* block) {
    if (BlocksHandedOut().erase(block) == 0) return false;
    std::free(block);
    return true;
}

bool MemoryAvailable(unsigned long bytes) {
    void* block = std::malloc(bytes);
    std::free(block);
    return block != nullptr;
}

} // namespace platform
