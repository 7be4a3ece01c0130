// Memory for the key table with a settable limit. Blocks come filled with a
// pattern (0xA5), not zeros, so that a table that relies on memory it did not
// clear shows it.

#include "fakes/fake_memory.h"

#include <cstddef>
#include <cstring>
#include <set>

#include "platform/memory_platform.h"

unsigned FakeFreeParagraphs = 0;
int FakeBlocksInUse = 0;

namespace {
std::set<unsigned char*>& FakeBlocks() {
    static std::set<unsigned char*> blocks;
    return blocks;
}
} // namespace

// Lifts the limit. Blocks still handed out stay valid and counted, so that a
// test can see a table that was never released.
void FakeMemoryReset() { FakeFreeParagraphs = 0; }

namespace platform {

bool MemoryAvailable(unsigned long) { return true; }

unsigned char* AllocateParagraphs(unsigned paragraphs, unsigned& largestParagraphs) {
    if (FakeFreeParagraphs != 0 && paragraphs > FakeFreeParagraphs) {
        largestParagraphs = FakeFreeParagraphs;
        return nullptr;
    }
    const std::size_t bytes = static_cast<std::size_t>(paragraphs) * 16;
    auto* block = new unsigned char[bytes];
    std::memset(block, 0xA5, bytes);
    FakeBlocks().insert(block);
    ++FakeBlocksInUse;
    return block;
}

bool ReleaseParagraphs(unsigned char* block) {
    if (FakeBlocks().erase(block) == 0) return false;
    delete[] block;
    --FakeBlocksInUse;
    return true;
}

} // namespace platform
