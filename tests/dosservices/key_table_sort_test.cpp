// The key table sort: the order it gives (equal names included, since that
// order decides the rewritten file), and what it keeps intact.

#include "dosservices/key_table_sort.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <iterator>
#include <random>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "dosservices/key_table.h"
#include "dosservices/plain_key_sort.h"
#include "fakes/fake_memory.h"

namespace {

constexpr std::uint16_t Create = 1;
constexpr std::uint16_t Release = 3;

std::uint16_t Word(const unsigned char* at) { return static_cast<std::uint16_t>(at[0] | (at[1] << 8)); }

// The level key of a record: its name blank-padded to 10, then its number.
std::string LevelKeyOf(const std::string& name, int recNo) {
    std::string key = name.substr(0, 10);
    key.resize(10, ' ');
    key += static_cast<char>(recNo & 0xFF);
    key += static_cast<char>(recNo >> 8);
    return key;
}

std::string EntryText(std::uint16_t table, std::uint16_t entry) {
    std::string buffer;
    std::uint16_t length = 0, code = 99;
    GetEntry(length, table, entry, buffer, code); // an empty buffer gives the length
    EXPECT_EQ(code, 0);
    if (length == 0) return "";
    buffer.assign(length, ' ');
    GetEntry(length, table, entry, buffer, code);
    return buffer;
}

int RecNoAt(std::uint16_t entry) {
    const std::string key = EntryText(1, entry);
    EXPECT_EQ(key.size(), 12u);
    if (key.size() != 12) return -1;
    return static_cast<unsigned char>(key[10]) | (static_cast<unsigned char>(key[11]) << 8);
}

std::uint16_t Sort(std::uint16_t n, std::uint16_t keyStart = 1, std::uint16_t keyLength = 10, std::uint16_t table = 1) {
    std::uint16_t code = 99;
    SortEntries(n, table, 1, keyStart, keyLength, code);
    return code;
}

void Put(std::uint16_t entry, const std::string& text) {
    std::uint16_t code = 99;
    PutEntry(1, entry, text, code);
    ASSERT_EQ(code, 0);
}

std::vector<unsigned char> IndexBytes(std::uint16_t first, std::uint16_t last) {
    const unsigned char* block = TableStates[1].Block;
    return std::vector<unsigned char>(block + 5 * first, block + 5 * (last + 1));
}

// Walks every heap block of table 1: each live text's owner names a
// descriptor that points back at it. Returns the number of live texts.
int CheckOwners() {
    const TableState& t = TableStates[1];
    int live = 0;
    const std::size_t heapBytes = t.Paragraphs * std::size_t{16} - static_cast<std::size_t>(t.FirstHeapBlock - t.Block);
    for (std::size_t k = 0; k * 65536 < heapBytes; ++k) {
        const unsigned char* block = t.FirstHeapBlock + 65536 * k;
        const std::size_t end = Word(block) - Word(block + 2);
        for (std::size_t r = 10; r < end;) {
            const unsigned char* stored = block + r;
            if (stored[0] == 1) {
                r += 3 + Word(stored + 1);
                continue;
            }
            EXPECT_EQ(stored[0], 0) << "block " << k << " byte " << r;
            const std::uint16_t owner = Word(stored + 1);
            EXPECT_EQ(owner % 5, 0);
            const unsigned char* d = t.Block + owner;
            EXPECT_EQ(d[0], k) << "owner " << owner / 5;
            EXPECT_EQ(Word(d + 1), r + 3) << "owner " << owner / 5;
            ++live;
            r += 3 + Word(d + 3);
        }
    }
    return live;
}

class KeyTableSort : public ::testing::Test {
protected:
    void SetUp() override {
        FakeMemoryReset();
        std::int32_t bytes = 200000;
        std::uint16_t code = 99;
        ManageTable(Create, 1, bytes, 1000, code);
        ASSERT_EQ(code, 0);
    }
    void TearDown() override {
        std::int32_t bytes = 0;
        std::uint16_t code = 99;
        ManageTable(Release, 1, bytes, 0, code);
        EXPECT_EQ(code, 0);
        EXPECT_EQ(FakeBlocksInUse, 0);
    }
    // The names in entries 1, 2, 3 ... as the level load stores them.
    void PutNames(const std::vector<std::string>& names) {
        for (std::size_t r = 0; r < names.size(); ++r)
            Put(static_cast<std::uint16_t>(r + 1), LevelKeyOf(names[r], static_cast<int>(r)));
    }
    std::vector<int> RecNos(std::size_t count) {
        std::vector<int> out;
        for (std::size_t e = 1; e <= count; ++e) out.push_back(RecNoAt(static_cast<std::uint16_t>(e)));
        return out;
    }
};

TEST_F(KeyTableSort, OrderOfNamesEqualNamesIncluded) {
    struct Case {
        const char* What;
        std::vector<std::string> Names;
        int N; // -1: all the names
        std::vector<int> RecNos;
    };
    const std::vector<std::string> seven = {"Alpha", "Bravo", "Charlie", "Delta", "Echo", "Foxtrot", "Golf"};
    std::vector<std::string> sevenDown(seven.rbegin(), seven.rend());
    const Case cases[] = {
        {"three equal", {"Same", "Same", "Same"}, -1, {0, 2, 1}},
        {"four equal", {"Same", "Same", "Same", "Same"}, -1, {0, 2, 3, 1}},
        {"five equal", std::vector<std::string>(5, "Same"), -1, {0, 4, 3, 1, 2}},
        {"six equal", std::vector<std::string>(6, "Same"), -1, {0, 4, 3, 1, 5, 2}},
        {"B A A A C", {"B", "A", "A", "A", "C"}, -1, {3, 1, 2, 0, 4}},
        {"case sorts by byte",
         {"Sysop", "sysop", "SYSOP", "Guest", "Normal", "New User", "Twit", "Sysop"},
         -1,
         {3, 5, 4, 2, 0, 7, 6, 1}},
        {"blank names", {"", "", "X", ""}, -1, {0, 3, 1, 2}},
        {"N of 0", {"B", "A"}, 0, {0, 1}},
        {"N of 1", {"B", "A"}, 1, {0, 1}},
        {"N of 2, greater first", {"B", "A"}, 2, {1, 0}},
        {"N of 2, in order", {"A", "B"}, 2, {0, 1}},
        {"N of 2, equal", {"A", "A"}, 2, {0, 1}},
        {"N of 2 of 3", {"C", "B", "A"}, 2, {1, 0, 2}},
        {"seven ascending", seven, -1, {0, 1, 2, 3, 4, 5, 6}},
        {"seven descending", sevenDown, -1, {6, 5, 4, 3, 2, 1, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.What);
        for (std::uint16_t e = 0; e <= 10; ++e) Put(e, "");
        PutNames(c.Names);
        const std::uint16_t n = static_cast<std::uint16_t>(c.N < 0 ? c.Names.size() : c.N);
        EXPECT_EQ(Sort(n), 0);
        EXPECT_EQ(RecNos(c.Names.size()), c.RecNos);
        EXPECT_EQ(CheckOwners(), static_cast<int>(c.Names.size()));
    }
}

TEST_F(KeyTableSort, KeyStartAndKeyLength) {
    struct Case {
        const char* What;
        std::vector<std::string> Texts;
        std::uint16_t KeyStart, KeyLength;
        std::vector<std::string> Sorted;
    };
    const Case cases[] = {
        {"key start 0 counts as 1", {"Sysop", "sysop", "SYSOP", "Guest"}, 0, 10, {"Guest", "SYSOP", "Sysop", "sysop"}},
        {"key from the third byte", {"zzAB", "aaAA", "mmAC"}, 3, 2, {"aaAA", "zzAB", "mmAC"}},
        {"length 0 compares whole texts", {"B", "AB", "A", "ABC"}, 1, 0, {"A", "AB", "ABC", "B"}},
        // Texts shorter than the key field and empty entries: a byte past the
        // end of a text sorts below every byte.
        {"short texts and an empty entry", {"Bob", "", "Al", "Alice12345XY"}, 1, 10, {"", "Al", "Alice12345XY", "Bob"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.What);
        for (std::size_t e = 0; e < c.Texts.size(); ++e) Put(static_cast<std::uint16_t>(e + 1), c.Texts[e]);
        EXPECT_EQ(Sort(static_cast<std::uint16_t>(c.Texts.size()), c.KeyStart, c.KeyLength), 0);
        std::vector<std::string> got;
        for (std::size_t e = 1; e <= c.Texts.size(); ++e) got.push_back(EntryText(1, static_cast<std::uint16_t>(e)));
        EXPECT_EQ(got, c.Sorted);
        CheckOwners();
    }
}

TEST_F(KeyTableSort, KeyFieldBehindEveryTextReadsNothingOutside) {
    const std::vector<std::string> texts = {"C", "", "A", "BB", "", "A"};
    for (std::size_t e = 0; e < texts.size(); ++e) Put(static_cast<std::uint16_t>(e + 1), texts[e]);
    EXPECT_EQ(Sort(static_cast<std::uint16_t>(texts.size()), 40, 10), 0);
    EXPECT_EQ(Sort(static_cast<std::uint16_t>(texts.size()), 65535, 65535), 0);
    std::vector<std::string> got;
    for (std::size_t e = 1; e <= texts.size(); ++e) got.push_back(EntryText(1, static_cast<std::uint16_t>(e)));
    std::vector<std::string> expected = texts;
    std::sort(got.begin(), got.end());
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(got, expected);
    EXPECT_EQ(CheckOwners(), 4);
}

TEST_F(KeyTableSort, RefusedCalls) {
    PutNames({"B", "A", "C"});
    const std::vector<unsigned char> before = IndexBytes(0, 1000);
    EXPECT_EQ(Sort(3, 1, 10, 20), 3);   // no such table number
    EXPECT_EQ(Sort(3, 1, 10, 2), 3);    // no table under the number
    EXPECT_EQ(Sort(1001, 1, 10, 1), 8); // past the capacity
    EXPECT_EQ(Sort(65535, 1, 10, 1), 8);
    EXPECT_EQ(IndexBytes(0, 1000), before);
}

TEST_F(KeyTableSort, RandomTablesComeOutSortedWithTextsAndOwnersIntact) {
    std::mt19937 random(20240521);
    const char* const pool[] = {"",         "A",    "B",          "a",    "Sysop", "SYSOP",
                                "New User", "Twit", "ZZZZZZZZZZ", "\xFF", " A",    "A "};
    for (int round = 0; round < 200; ++round) {
        SCOPED_TRACE(round);
        const std::uint16_t n = static_cast<std::uint16_t>(round < 100 ? random() % 12 : random() % 400);
        // Earlier texts in random entries, then replaced, so that the texts lie
        // in the heap in no particular order (and the heap gets compacted).
        for (int k = 0; k < 50; ++k) Put(static_cast<std::uint16_t>(random() % 1001), std::string(random() % 100, 'j'));
        std::vector<std::uint16_t> order(n);
        for (std::uint16_t e = 0; e < n; ++e) order[e] = e + 1;
        std::shuffle(order.begin(), order.end(), random);
        for (std::uint16_t e : order) Put(e, LevelKeyOf(pool[random() % std::size(pool)], e - 1));
        Put(0, "entry zero");
        for (std::uint16_t e = n + 1; e <= std::min<int>(n + 5, 1000); ++e) Put(e, "above " + std::to_string(e));

        std::vector<std::string> before;
        for (std::uint16_t e = 1; e <= n; ++e) before.push_back(EntryText(1, e));
        const std::vector<unsigned char> zero = IndexBytes(0, 0);
        const std::vector<unsigned char> above = IndexBytes(n + 1, 1000);

        ASSERT_EQ(Sort(n), 0);

        std::vector<std::string> after;
        for (std::uint16_t e = 1; e <= n; ++e) after.push_back(EntryText(1, e));
        for (std::size_t i = 1; i < after.size(); ++i)
            ASSERT_LE(std::memcmp(after[i - 1].data(), after[i].data(), 10), 0) << "entry " << i;
        std::sort(before.begin(), before.end());
        std::sort(after.begin(), after.end());
        EXPECT_EQ(after, before); // each text exactly once (the RecNos differ)
        EXPECT_EQ(IndexBytes(0, 0), zero);
        EXPECT_EQ(IndexBytes(n + 1, 1000), above);
        CheckOwners();
    }
}

// The table's sort against the steps written out plainly, over random tables
// heavy in equal keys: level keys of a few names (blank ones among them, all
// equal now and then, up to 1000 entries), and texts of any length around the
// key field (shorter, as long, longer; empty entries) with any key start and
// length. Each entry's descriptor must end where the plain steps put its
// text, every stored text owned by its new entry.
TEST_F(KeyTableSort, SameOrderAsThePlainStepsOverRandomTables) {
    std::mt19937 random(20261225);
    const char* const names[] = {"", "Same", "Same", "Same", "A", "B", "Sysop", "SYSOP", "\xFF"};
    for (int round = 0; round < 4000; ++round) {
        SCOPED_TRACE(round);
        const bool levelKeys = round % 4 != 3;
        // Every other round of texts: all of one length that holds the key,
        // mostly equal, with keys of 1 to 18 bytes, so that the keys are
        // ranked (by their bytes) whatever their length.
        const bool longKeys = round % 8 == 7;
        const int n = round % 800 == 0 ? 1000 - static_cast<int>(random() % 3) : static_cast<int>(random() % 48);
        // A pool of one to four of the names: equal names are the rule.
        std::vector<std::string> pool;
        for (std::size_t k = random() % 4 + 1; pool.size() < k;) pool.push_back(names[random() % std::size(names)]);
        std::vector<std::string> texts(static_cast<std::size_t>(n) + 1);
        for (int e = 1; e <= n; ++e) {
            std::string& t = texts[static_cast<std::size_t>(e)];
            if (levelKeys) {
                t = LevelKeyOf(pool[random() % pool.size()], e - 1);
            } else {
                t.resize(longKeys ? 21 : random() % 14);
                for (char& c : t) c = longKeys ? "AAAAAAAB"[random() % 8] : "AB"[random() % 2];
            }
            Put(static_cast<std::uint16_t>(e), t);
        }
        const int keyStart = levelKeys ? 1 : static_cast<int>(random() % (longKeys ? 3 : 5));
        const int keyLength = levelKeys  ? 10
                              : longKeys ? static_cast<int>(random() % 18) + 1
                                         : static_cast<int>(random() % 13);
        const std::vector<unsigned char> before = IndexBytes(0, static_cast<std::uint16_t>(n));

        std::vector<int> order(static_cast<std::size_t>(n) + 1);
        for (int e = 0; e <= n; ++e) order[static_cast<std::size_t>(e)] = e;
        plain_key_sort::Sort(order, texts, n, keyStart, keyLength);
        ASSERT_EQ(Sort(static_cast<std::uint16_t>(n), static_cast<std::uint16_t>(keyStart),
                       static_cast<std::uint16_t>(keyLength)),
                  0);

        const std::vector<unsigned char> after = IndexBytes(0, static_cast<std::uint16_t>(n));
        for (int e = 0; e <= n; ++e) {
            const auto from = before.begin() + 5 * order[static_cast<std::size_t>(e)];
            ASSERT_TRUE(std::equal(from, from + 5, after.begin() + 5 * e))
                << "entry " << e << " of " << n << ", key " << keyStart << "/" << keyLength << ", text "
                << texts[static_cast<std::size_t>(order[static_cast<std::size_t>(e)])];
        }
        CheckOwners();
    }
}

TEST_F(KeyTableSort, ThousandKeys) {
    struct Case {
        const char* What;
        int Kind;
    };
    const Case cases[] = {{"all equal (blank names)", 0}, {"already sorted", 1}, {"reverse sorted", 2}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.What);
        std::vector<std::string> names;
        for (int r = 0; r < 1000; ++r) {
            char name[11];
            std::snprintf(name, sizeof name, "Level%04d", c.Kind == 1 ? r : 999 - r);
            names.push_back(c.Kind == 0 ? "" : name);
        }
        PutNames(names);
        ASSERT_EQ(Sort(1000), 0);
        std::vector<int> recNos = RecNos(1000);
        std::vector<std::string> sortedNames;
        for (int r : recNos) sortedNames.push_back(r >= 0 ? names[static_cast<std::size_t>(r)] : "?");
        EXPECT_TRUE(std::is_sorted(sortedNames.begin(), sortedNames.end()));
        std::sort(recNos.begin(), recNos.end());
        for (int r = 0; r < 1000; ++r) ASSERT_EQ(recNos[static_cast<std::size_t>(r)], r);
        if (c.Kind != 0) {
            EXPECT_EQ(sortedNames.front(), "Level0000");
        }
        EXPECT_EQ(CheckOwners(), 1000);
    }
}

} // namespace
