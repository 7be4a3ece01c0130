// The key table's create, release, put and get: what the callers see, with
// the table's invariants (KeyTableFault) checked after every create and put
// made through the helpers, and where the texts go in the table's block.

#include "dosservices/key_table.h"

#include <cstdint>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "fakes/fake_memory.h"
#include "fakes/key_table_check.h"

namespace {

constexpr std::uint16_t Create = 1;
constexpr std::uint16_t Release = 3;

std::uint16_t Word(const unsigned char* at) { return static_cast<std::uint16_t>(at[0] | (at[1] << 8)); }

struct Descriptor {
    int BlockNumber;
    int Offset;
    int Length;
    bool operator==(const Descriptor&) const = default;
};
std::ostream& operator<<(std::ostream& out, const Descriptor& d) {
    return out << "(" << d.BlockNumber << ", " << d.Offset << ", " << d.Length << ")";
}

Descriptor DescriptorOf(std::uint16_t table, std::uint16_t entry) {
    const unsigned char* at = TableStates[table].Block + 5 * entry;
    return Descriptor{at[0], Word(at + 1), Word(at + 3)};
}

const unsigned char* HeapBlock(std::uint16_t table, int k) { return TableStates[table].FirstHeapBlock + 65536 * k; }
int FreeOf(std::uint16_t table, int k) { return Word(HeapBlock(table, k) + 2); }
int DiscardedFlagOf(std::uint16_t table, int k) { return HeapBlock(table, k)[8]; }

// What each table made through MakeTable should hold, after the puts made
// through Put.
KeyTableModel Models[TableCount];
const unsigned char* MadeBlocks[TableCount]; // the block MakeTable made, while the model follows it

std::uint16_t MakeTable(std::uint16_t table, std::int32_t& bytes, std::uint16_t capacity) {
    std::uint16_t code = 99;
    ManageTable(Create, table, bytes, capacity, code);
    if (table < TableCount && code != 2) {
        // A table refused for its budget or capacity is none: it has no slots.
        Models[table] = code == 0 ? KeyTableModel{true, capacity, {}} : KeyTableModel{};
        MadeBlocks[table] = TableStates[table].Block;
        EXPECT_EQ(KeyTableFault(table, Models[table], true), "") << "after the create";
    }
    return code;
}

// A put; any put first empties the entry, one that is done then holds the text.
std::uint16_t Put(std::uint16_t table, std::uint16_t entry, const std::string& text) {
    std::uint16_t code = 99;
    PutEntry(table, entry, text, code);
    if (table < TableCount && TableStates[table].Block == MadeBlocks[table]) {
        if (Models[table].Live && entry <= Models[table].Capacity) Models[table].Entries.erase(entry);
        if (Models[table].Live && code == 0 && !text.empty()) Models[table].Entries[entry] = text;
        EXPECT_EQ(KeyTableFault(table, Models[table], false), "") << "after the put to entry " << entry;
    }
    return code;
}

// The entry read into a buffer of width bytes (filled with 'x' beforehand).
std::string Get(std::uint16_t table, std::uint16_t entry, std::size_t width, std::uint16_t& lengthOut,
                std::uint16_t& code) {
    std::string buffer(width, 'x');
    lengthOut = 9999;
    code = 99;
    GetEntry(lengthOut, table, entry, buffer, code);
    return buffer;
}

std::string Get(std::uint16_t table, std::uint16_t entry, std::size_t width) {
    std::uint16_t lengthOut, code;
    std::string text = Get(table, entry, width, lengthOut, code);
    EXPECT_EQ(code, 0);
    return text;
}

// A text of length bytes, different for each seed.
std::string TextOf(std::size_t length, int seed) {
    std::string text(length, ' ');
    for (std::size_t i = 0; i < length; ++i) text[i] = static_cast<char>('A' + (seed * 7 + static_cast<int>(i)) % 26);
    return text;
}

class KeyTableFixture : public ::testing::Test {
protected:
    void SetUp() override {
        FakeMemoryReset();
        for (KeyTableModel& model : Models) model = KeyTableModel{};
        for (const unsigned char*& block : MadeBlocks) block = nullptr;
    }
    void TearDown() override {
        for (std::uint16_t n = 0; n < TableCount; ++n) {
            std::int32_t bytes = 0;
            std::uint16_t code = 99;
            ManageTable(Release, n, bytes, 0, code);
            EXPECT_EQ(code, 0) << "table " << n;
        }
        EXPECT_EQ(FakeBlocksInUse, 0);
        FakeMemoryReset();
    }
};

class KeyTableCreate : public KeyTableFixture {};
class KeyTableRelease : public KeyTableFixture {};
class KeyTableManage : public KeyTableFixture {};
class KeyTableEntries : public KeyTableFixture {};

// The blocks as the puts find them: two full ones (65,525 bytes free each)
// and a partial one of 63,654 behind them, 194,704 in all; the index, the
// reserve and the heap's chain as the invariants require (MakeTable).
TEST_F(KeyTableCreate, BudgetOf200000BytesGivesTwoFullBlocksAndAPartialOne) {
    std::int32_t bytes = 200000;
    ASSERT_EQ(MakeTable(1, bytes, 1000), 0);
    EXPECT_EQ(bytes, 194704);
    EXPECT_EQ(bytes, 65525 + 65525 + 63654);
    const TableState& t = TableStates[1];
    EXPECT_EQ(t.Paragraphs, 12500);
    EXPECT_EQ(t.SlotCount, 1001);
    EXPECT_EQ(FakeBlocksInUse, 1);

    // The largest text each block takes (its length + 3 below the free count).
    const std::string full = TextOf(65521, 1), partial = TextOf(63650, 2);
    EXPECT_EQ(Put(1, 1, full), 0);
    EXPECT_EQ(Put(1, 2, full), 0);
    EXPECT_EQ(Put(1, 3, full), 10) << "the third block is not a full one";
    EXPECT_EQ(Put(1, 3, TextOf(63651, 3)), 10);
    EXPECT_EQ(Put(1, 3, partial), 0);
    EXPECT_EQ(Put(1, 4, "x"), 10) << "one byte free in each block: no room for a text of one";
    EXPECT_EQ(Get(1, 1, 65521), full);
    EXPECT_EQ(Get(1, 2, 65521), full);
    EXPECT_EQ(Get(1, 3, 63650), partial);
    EXPECT_EQ(KeyTableFault(1, Models[1], true), "");
}

// A budget of 1,024 bytes: one partial block of 646 free bytes behind the
// index of 21 slots and the reserve, as the puts and gets find it: the
// largest text takes all but one byte of it, and entries 0 to 20 are there.
TEST_F(KeyTableCreate, BudgetOf1024BytesGivesOnePartialBlock) {
    std::int32_t bytes = 1024;
    ASSERT_EQ(MakeTable(1, bytes, 20), 0);
    EXPECT_EQ(bytes, 646);
    const std::string largest = TextOf(642, 1);
    EXPECT_EQ(Put(1, 20, TextOf(643, 1)), 10) << "no room for a text of 643";
    EXPECT_EQ(Put(1, 20, largest), 0);
    EXPECT_EQ(Put(1, 0, "x"), 10) << "one byte free: no room for a text of one";
    EXPECT_EQ(Put(1, 21, ""), 8) << "no entry past the capacity";
    EXPECT_EQ(Get(1, 20, 642), largest);
    // Emptied, the entry gives all its room back.
    EXPECT_EQ(Put(1, 20, ""), 0);
    EXPECT_EQ(Put(1, 0, largest), 0);
    EXPECT_EQ(Get(1, 0, 642), largest);
    EXPECT_EQ(KeyTableFault(1, Models[1], true), "");
}

TEST_F(KeyTableCreate, BudgetsAndCapacitiesAtTheLimits) {
    struct Case {
        const char* What;
        std::int32_t Budget;
        std::uint16_t Capacity;
        std::uint16_t Code;
        std::int32_t BytesOut;
        bool BlockTaken;
    };
    const Case cases[] = {
        {"largest capacity", 70000, 13049, 0, 4470, true},
        {"capacity one too many", 70000, 13050, 7, 70000, true},
        {"capacity 65535, slot count past 16 bits", 200000, 65535, 7, 200000, true},
        {"no budget", 0, 1000, 6, 0, false},
        {"budget of one byte", 1, 0, 7, 1, true},
        {"index and reserve equal to the budget", 361, 20, 7, 361, true},
        {"cleared area reaches the end of the block", 362, 20, 7, 362, true},
        {"cleared area ends one paragraph short", 369, 20, 0, 6, true},
        {"largest budget, 65535 paragraphs", 1048560, 20, 0, 15 * 65525 + 65142, true},
        {"budget past 65535 paragraphs", 1048561, 20, 7, 1048561, false},
        {"negative budget", -1, 20, 7, -1, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.What);
        std::int32_t bytes = c.Budget;
        EXPECT_EQ(MakeTable(1, bytes, c.Capacity), c.Code);
        EXPECT_EQ(bytes, c.BytesOut);
        EXPECT_EQ(FakeBlocksInUse, c.BlockTaken ? 1 : 0);
        EXPECT_EQ(TableStates[1].Paragraphs != 0, c.BlockTaken);
        // Only a table that was built takes entries.
        EXPECT_EQ(Put(1, 0, "x"), c.Code == 0 ? 0 : 3);
        std::int32_t unused = 0;
        std::uint16_t code = 99;
        ManageTable(Release, 1, unused, 0, code);
        EXPECT_EQ(code, 0);
        EXPECT_EQ(FakeBlocksInUse, 0);
    }
}

TEST_F(KeyTableCreate, RefusedByMemoryReportsTheLargestBlock) {
    FakeFreeParagraphs = 100;
    std::int32_t bytes = 200000;
    EXPECT_EQ(MakeTable(1, bytes, 1000), 1);
    EXPECT_EQ(bytes, 100);
    EXPECT_EQ(TableStates[1].Paragraphs, 0);
    EXPECT_EQ(TableStates[1].Block, nullptr);
    EXPECT_EQ(FakeBlocksInUse, 0);
    EXPECT_EQ(Put(1, 1, "x"), 3);

    // The number is still free.
    FakeFreeParagraphs = 0;
    bytes = 200000;
    EXPECT_EQ(MakeTable(1, bytes, 1000), 0);
}

TEST_F(KeyTableCreate, TableNumberOutsideTheRange) {
    std::int32_t bytes = 1024;
    EXPECT_EQ(MakeTable(20, bytes, 20), 3);
    EXPECT_EQ(bytes, 1024);
    EXPECT_EQ(FakeBlocksInUse, 0);
}

TEST_F(KeyTableCreate, OnANumberThatHoldsATableIsRefused) {
    std::int32_t bytes = 1024;
    ASSERT_EQ(MakeTable(1, bytes, 20), 0);
    ASSERT_EQ(Put(1, 3, "kept"), 0);
    unsigned char* block = TableStates[1].Block;

    bytes = 200000;
    EXPECT_EQ(MakeTable(1, bytes, 1000), 2);
    EXPECT_EQ(bytes, 200000);
    EXPECT_EQ(FakeBlocksInUse, 1);
    EXPECT_EQ(TableStates[1].Block, block);
    EXPECT_EQ(TableStates[1].SlotCount, 21);
    EXPECT_EQ(Get(1, 3, 4), "kept");
}

TEST_F(KeyTableManage, ActionWords) {
    std::int32_t bytes = 1024;
    ASSERT_EQ(MakeTable(1, bytes, 20), 0);
    ASSERT_EQ(Put(1, 1, "text"), 0);
    const TableState before = TableStates[1];

    struct Case {
        std::uint16_t Action, Code;
    };
    const Case cases[] = {{0, 65535}, {9, 65535}, {65535, 65535}, {2, 0}, {4, 0}, {5, 0}, {6, 0}, {7, 0}, {8, 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Action);
        std::int32_t word = 12345;
        std::uint16_t code = 99;
        ManageTable(c.Action, 1, word, 20, code);
        EXPECT_EQ(code, c.Code);
        EXPECT_EQ(word, 12345);
        EXPECT_EQ(TableStates[1].Block, before.Block);
        EXPECT_EQ(TableStates[1].Paragraphs, before.Paragraphs);
        EXPECT_EQ(TableStates[1].SlotCount, before.SlotCount);
        EXPECT_EQ(FakeBlocksInUse, 1);
        EXPECT_EQ(Get(1, 1, 4), "text");
    }
}

TEST_F(KeyTableRelease, ANumberWithoutATableIsNoError) {
    std::int32_t bytes = 77;
    std::uint16_t code = 99;
    ManageTable(Release, 1, bytes, 0, code);
    EXPECT_EQ(code, 0);
    EXPECT_EQ(bytes, 77);
    ManageTable(Release, 20, bytes, 0, code);
    EXPECT_EQ(code, 3);
}

TEST_F(KeyTableRelease, GivesTheBlockBackAndEmptiesTheState) {
    std::int32_t bytes = 1024;
    ASSERT_EQ(MakeTable(1, bytes, 20), 0);
    ASSERT_EQ(Put(1, 1, "text"), 0);
    std::int32_t word = 5;
    std::uint16_t code = 99;
    ManageTable(Release, 1, word, 0, code);
    EXPECT_EQ(code, 0);
    EXPECT_EQ(word, 5);
    EXPECT_EQ(FakeBlocksInUse, 0);
    EXPECT_EQ(TableStates[1].Paragraphs, 0);
    EXPECT_EQ(TableStates[1].SlotCount, 0);
    EXPECT_EQ(TableStates[1].Block, nullptr);
    EXPECT_EQ(TableStates[1].FirstHeapBlock, nullptr);
    EXPECT_EQ(Put(1, 1, "text"), 3);
}

TEST_F(KeyTableRelease, RefusedByMemoryKeepsTheTable) {
    std::int32_t bytes = 1024;
    ASSERT_EQ(MakeTable(1, bytes, 20), 0);
    unsigned char* ours = TableStates[1].Block;
    unsigned char stranger[16] = {};
    TableStates[1].Block = stranger; // a block the memory service never gave out
    std::uint16_t code = 99;
    ManageTable(Release, 1, bytes, 0, code);
    EXPECT_EQ(code, 5);
    EXPECT_EQ(TableStates[1].Block, stranger);
    EXPECT_EQ(TableStates[1].Paragraphs, 64);
    EXPECT_EQ(TableStates[1].SlotCount, 21);
    TableStates[1].Block = ours;
}

// A put takes the text's bytes and 3 more from the first block with room: a
// block of 662 free bytes takes 44 keys of 12 (15 bytes each) and no 45th.
TEST_F(KeyTableEntries, EachPutTakesItsTextAndThreeBytes) {
    std::int32_t bytes = 1024 + 5 * 30;
    ASSERT_EQ(MakeTable(1, bytes, 50), 0);
    ASSERT_EQ(bytes, 662);
    const std::string key("Sysop     \x06\x00", 12);
    for (std::uint16_t entry = 1; entry <= 44; ++entry) ASSERT_EQ(Put(1, entry, key), 0) << entry;
    EXPECT_EQ(Put(1, 45, key), 10);
    EXPECT_EQ(Put(1, 45, "x"), 10) << "two bytes free: no room for a text of one either";
    for (std::uint16_t entry = 1; entry <= 44; ++entry) EXPECT_EQ(Get(1, entry, 12), key) << entry;
    EXPECT_EQ(KeyTableFault(1, Models[1], true), "");
}

TEST_F(KeyTableEntries, GetIntoBuffersOfEachWidth) {
    std::int32_t bytes = 200000;
    ASSERT_EQ(MakeTable(1, bytes, 1000), 0);
    ASSERT_EQ(Put(1, 1, "ABCDEFGHIJKL"), 0);
    struct Case {
        std::size_t Width;
        std::string Buffer;
        std::uint16_t LengthOut;
    };
    const Case cases[] = {
        {12, "ABCDEFGHIJKL", 12},
        {5, "ABCDE", 5},
        {20, "ABCDEFGHIJKL        ", 12},
        {0, "", 12},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Width);
        std::uint16_t lengthOut, code;
        EXPECT_EQ(Get(1, 1, c.Width, lengthOut, code), c.Buffer);
        EXPECT_EQ(lengthOut, c.LengthOut);
        EXPECT_EQ(code, 0);
    }
}

TEST_F(KeyTableEntries, NeverWrittenEntryReadsAsBlanks) {
    std::int32_t bytes = 200000;
    ASSERT_EQ(MakeTable(1, bytes, 1000), 0);
    std::uint16_t lengthOut, code;
    EXPECT_EQ(Get(1, 9, 12, lengthOut, code), std::string(12, ' '));
    EXPECT_EQ(lengthOut, 0);
    EXPECT_EQ(code, 0);
    EXPECT_EQ(Get(1, 9, 0, lengthOut, code), "");
    EXPECT_EQ(lengthOut, 0);
    EXPECT_EQ(code, 0);
}

TEST_F(KeyTableEntries, EntryAndTableNumberLimits) {
    std::int32_t bytes = 200000;
    ASSERT_EQ(MakeTable(1, bytes, 1000), 0);
    struct Case {
        std::uint16_t Table, Entry, Code;
    };
    const Case cases[] = {
        {1, 0, 0},  {1, 1000, 0},  {1, 1001, 8}, {1, 65535, 8},
        {20, 1, 3}, {65535, 1, 3}, {2, 1, 3}, // no table under this number
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << "table " << c.Table << " entry " << c.Entry);
        const int freeBefore = FreeOf(1, 0);
        EXPECT_EQ(Put(c.Table, c.Entry, "ABCD"), c.Code);
        EXPECT_EQ(FreeOf(1, 0), freeBefore - (c.Code == 0 ? 7 : 0));
        std::uint16_t lengthOut, code;
        const std::string got = Get(c.Table, c.Entry, 4, lengthOut, code);
        EXPECT_EQ(code, c.Code);
        if (c.Code == 0) {
            EXPECT_EQ(got, "ABCD");
            EXPECT_EQ(lengthOut, 4);
        } else {
            EXPECT_EQ(got, "xxxx"); // buffer untouched
            EXPECT_EQ(lengthOut, 9999);
        }
    }
}

TEST_F(KeyTableEntries, FullTableRefusesThenCompactsOnReplacement) {
    std::int32_t bytes = 1024;
    ASSERT_EQ(MakeTable(1, bytes, 20), 0);
    for (int e = 1; e <= 12; ++e) ASSERT_EQ(Put(1, static_cast<std::uint16_t>(e), TextOf(50, e)), 0);
    EXPECT_EQ(FreeOf(1, 0), 10);

    EXPECT_EQ(Put(1, 13, TextOf(50, 13)), 10);
    EXPECT_EQ(DescriptorOf(1, 13), (Descriptor{0, 0, 0}));
    std::uint16_t lengthOut, code;
    EXPECT_EQ(Get(1, 13, 50, lengthOut, code), std::string(50, ' '));
    EXPECT_EQ(lengthOut, 0);
    EXPECT_EQ(FreeOf(1, 0), 10);
    EXPECT_EQ(DiscardedFlagOf(1, 0), 0);

    const std::string replacement = TextOf(50, 99);
    ASSERT_EQ(Put(1, 5, replacement), 0);
    EXPECT_EQ(DescriptorOf(1, 5), (Descriptor{0, 596, 50}));
    EXPECT_EQ(DiscardedFlagOf(1, 0), 1); // stays set after the compaction
    EXPECT_EQ(FreeOf(1, 0), 10);
    for (int e = 1; e <= 12; ++e) {
        SCOPED_TRACE(e);
        const int slot = e < 5 ? e - 1 : e - 2; // entries 6 to 12 slid down by 53
        if (e != 5) {
            EXPECT_EQ(DescriptorOf(1, static_cast<std::uint16_t>(e)), (Descriptor{0, 13 + 53 * slot, 50}));
        }
        EXPECT_EQ(Get(1, static_cast<std::uint16_t>(e), 50), e == 5 ? replacement : TextOf(50, e));
        const unsigned char* stored = HeapBlock(1, 0) + DescriptorOf(1, static_cast<std::uint16_t>(e)).Offset - 3;
        EXPECT_EQ(stored[0], 0);
        EXPECT_EQ(Word(stored + 1), 5 * e);
    }
}

TEST_F(KeyTableEntries, EmptyPutEmptiesTheEntryAndDiscardsTheText) {
    std::int32_t bytes = 1024;
    ASSERT_EQ(MakeTable(1, bytes, 20), 0);
    ASSERT_EQ(Put(1, 2, "twelve bytes"), 0);
    ASSERT_EQ(Put(1, 3, "other"), 0);
    EXPECT_EQ(Put(1, 2, ""), 0);
    EXPECT_EQ(DescriptorOf(1, 2), (Descriptor{0, 0, 0}));
    const unsigned char* stored = HeapBlock(1, 0) + 10;
    EXPECT_EQ(stored[0], 1);         // discarded
    EXPECT_EQ(Word(stored + 1), 12); // now its length
    EXPECT_EQ(DiscardedFlagOf(1, 0), 1);
    EXPECT_EQ(FreeOf(1, 0), 646 - 15 - 8); // nothing reclaimed yet
    std::uint16_t lengthOut, code;
    EXPECT_EQ(Get(1, 2, 12, lengthOut, code), std::string(12, ' '));
    EXPECT_EQ(lengthOut, 0);
    EXPECT_EQ(Get(1, 3, 5), "other");
    // An empty put into an empty entry is no error either.
    EXPECT_EQ(Put(1, 4, ""), 0);
    EXPECT_EQ(FreeOf(1, 0), 646 - 15 - 8);
}

TEST_F(KeyTableEntries, FirstFitTakesTheFirstBlockWithRoom) {
    std::int32_t bytes = 200000;
    ASSERT_EQ(MakeTable(1, bytes, 1000), 0);
    ASSERT_EQ(Put(1, 1, TextOf(65000, 1)), 0);
    ASSERT_EQ(Put(1, 2, TextOf(600, 2)), 0);
    ASSERT_EQ(Put(1, 3, TextOf(400, 3)), 0);
    EXPECT_EQ(DescriptorOf(1, 1), (Descriptor{0, 13, 65000}));
    EXPECT_EQ(DescriptorOf(1, 2), (Descriptor{1, 13, 600}));
    EXPECT_EQ(DescriptorOf(1, 3), (Descriptor{0, 65016, 400}));
    EXPECT_EQ(FreeOf(1, 0), 65525 - 65003 - 403);
    EXPECT_EQ(FreeOf(1, 1), 65525 - 603);
    EXPECT_EQ(Get(1, 2, 600), TextOf(600, 2));
    EXPECT_EQ(Get(1, 3, 400), TextOf(400, 3));
}

TEST_F(KeyTableEntries, LongestTexts) {
    // A text fits when its length + 3 is below the block's free count; the
    // largest block here is a full one with 65,525 bytes free.
    struct Case {
        std::size_t Length;
        std::uint16_t Code;
    };
    const Case cases[] = {{65521, 0}, {65522, 10}, {65533, 10}, {65535, 10}, {70000, 10}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Length);
        std::int32_t bytes = 200000;
        ASSERT_EQ(MakeTable(1, bytes, 1000), 0);
        const std::string text = TextOf(c.Length, 5);
        EXPECT_EQ(Put(1, 1, text), c.Code);
        if (c.Code == 0) {
            EXPECT_EQ(DescriptorOf(1, 1), (Descriptor{0, 13, static_cast<int>(c.Length)}));
            EXPECT_EQ(FreeOf(1, 0), 1);
            EXPECT_EQ(Get(1, 1, c.Length), text);
        } else {
            EXPECT_EQ(DescriptorOf(1, 1), (Descriptor{0, 0, 0}));
            for (int k = 0; k < 3; ++k) EXPECT_EQ(FreeOf(1, k), k < 2 ? 65525 : 63654);
        }
        std::uint16_t code = 99;
        ManageTable(Release, 1, bytes, 0, code);
        ASSERT_EQ(code, 0);
    }
}

TEST_F(KeyTableEntries, CompactionStopsAtTheFirstFlaggedBlockThatGainsRoom) {
    std::int32_t bytes = 200000;
    ASSERT_EQ(MakeTable(1, bytes, 1000), 0);
    ASSERT_EQ(Put(1, 1, TextOf(65000, 1)), 0); // block 0, free 522
    ASSERT_EQ(Put(1, 2, TextOf(500, 2)), 0);   // block 0, free 19
    ASSERT_EQ(Put(1, 3, TextOf(65000, 3)), 0); // block 1, free 522
    ASSERT_EQ(Put(1, 4, TextOf(500, 4)), 0);   // block 1, free 19
    ASSERT_EQ(Put(1, 5, TextOf(63000, 5)), 0); // block 2, free 651
    ASSERT_EQ(Put(1, 6, TextOf(640, 6)), 0);   // block 2, free 8
    ASSERT_EQ(Put(1, 8, TextOf(1, 8)), 0);     // block 0, free 15
    ASSERT_EQ(FreeOf(1, 0), 15);
    ASSERT_EQ(FreeOf(1, 1), 19);
    ASSERT_EQ(FreeOf(1, 2), 8);

    ASSERT_EQ(Put(1, 2, ""), 0); // block 0 would gain 503
    ASSERT_EQ(Put(1, 3, ""), 0); // block 1 would gain 65,003
    ASSERT_EQ(Put(1, 7, TextOf(1000, 7)), 0);

    // Block 0 was squeezed first but gained too little; block 1 then had room.
    EXPECT_EQ(FreeOf(1, 0), 15 + 503);
    EXPECT_EQ(DescriptorOf(1, 8), (Descriptor{0, 65016, 1}));
    EXPECT_EQ(DescriptorOf(1, 4), (Descriptor{1, 13, 500}));
    EXPECT_EQ(DescriptorOf(1, 7), (Descriptor{1, 516, 1000}));
    EXPECT_EQ(FreeOf(1, 1), 65525 - 503 - 1003);
    EXPECT_EQ(FreeOf(1, 2), 8);
    EXPECT_EQ(DiscardedFlagOf(1, 2), 0);
    for (int e : {1, 4, 5, 6, 7, 8}) {
        SCOPED_TRACE(e);
        const std::size_t length = static_cast<std::size_t>(DescriptorOf(1, static_cast<std::uint16_t>(e)).Length);
        EXPECT_EQ(Get(1, static_cast<std::uint16_t>(e), length), TextOf(length, e));
    }
}

} // namespace
