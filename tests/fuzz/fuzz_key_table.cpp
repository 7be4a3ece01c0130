// The key tables under a run of operations decoded from the input (see
// fuzz_inputs.h), against a plain model: each table's entries as a map of
// entry number to text. After every operation the stored texts are read back
// through the block's layout and compared with the model, and each one's
// header must name its entry as owner. A sort must keep the multiset of texts
// of entries 1..n, leave them in key order, and in the very order the sort's
// steps written out plainly give (dosservices/plain_key_sort.h), equal keys
// included; a put refused for want of room must have had none.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "dosservices/key_table.h"
#include "dosservices/key_table_layout.h"
#include "dosservices/key_table_sort.h"
#include "dosservices/plain_key_sort.h"
#include "fakes/fake_memory.h"
#include "fuzz_inputs.h"

using namespace KeyTableLayout;

namespace {

constexpr std::uint16_t Done = 0, NoMemory = 1, InUse = 2, BadTable = 3, NoBudget = 6, BadCapacity = 7, BadEntry = 8,
                        NoRoom = 10;
constexpr int ModelTables = 4;
constexpr std::size_t MaxOperations = 4000;
constexpr std::size_t MaxPuts = 3000; // fills included, so that an input stays quick; enough for several heap blocks

struct ModelTable {
    bool Block = false; // a block is held for the number
    bool Live = false;  // created: entries can be put
    std::uint16_t Capacity = 0;
    std::uint32_t FreeBytes = 0;                  // what the create reported
    std::map<std::uint16_t, std::string> Entries; // non-empty texts only
    std::uint64_t LiveBytes = 0;                  // the texts' bytes with their headers
    std::size_t PutsUnchecked = 0;                // puts since every entry was last compared

    void Set(std::uint16_t entry, const std::string& text) {
        Erase(entry);
        if (text.empty()) return;
        Entries[entry] = text;
        LiveBytes += text.size() + KeyTableLayout::TextHeaderBytes;
    }
    void Erase(std::uint16_t entry) {
        auto it = Entries.find(entry);
        if (it == Entries.end()) return;
        LiveBytes -= it->second.size() + KeyTableLayout::TextHeaderBytes;
        Entries.erase(it);
    }
};
ModelTable Model[ModelTables];
std::size_t Puts = 0; // of this input
// The plain steps the sort is checked against take about n * n / 2
// comparisons where the keys are equal (every empty entry has an empty key):
// an input sorts at most this many n * n in all (about 630 equal keys), so
// that an input stays quick; the keys' order does not depend on how many
// there are.
constexpr std::uint64_t MaxSortWork = 400'000;
std::uint64_t SortWork = 0;
// Memory the creates of an input may take (the fake fills every block it
// hands out), so that an input of many large creates stays quick too.
constexpr std::int64_t MaxCreateBytes = 8 << 20;
std::int64_t CreateBytes = 0;

std::string Code(std::uint16_t eCode) { return "ECode " + std::to_string(eCode); }

std::uint16_t DecodeTable(ByteReader& in) {
    std::uint8_t b = in.Byte();
    return b % 5 == 4 ? static_cast<std::uint16_t>(TableCount + (b >> 3)) : static_cast<std::uint16_t>(b % 5);
}

ModelTable* ModelOf(std::uint16_t table) { return table < ModelTables ? &Model[table] : nullptr; }

std::uint16_t DecodeEntry(ByteReader& in, std::uint16_t table) {
    std::uint16_t w = in.Word();
    if (w & 0x8000) return w;
    const ModelTable* m = ModelOf(table);
    const std::uint32_t span = (m && m->Live ? m->Capacity : 0) + 2u;
    return static_cast<std::uint16_t>(w % span);
}

// The text stored for an entry, read through the layout, or "" when empty.
std::string StoredText(std::uint16_t table, std::uint16_t entry) {
    const unsigned char* text;
    std::size_t length;
    if (!EntryText(TableStates[table], entry, text, length)) return {};
    return std::string(reinterpret_cast<const char*>(text), length);
}

// The entry holds exactly want ("" for an empty entry).
bool Holds(std::uint16_t table, std::uint16_t entry, const std::string& want) {
    const unsigned char* text;
    std::size_t length;
    if (!EntryText(TableStates[table], entry, text, length)) return want.empty();
    return length == want.size() && std::memcmp(text, want.data(), length) == 0;
}

std::string Where(std::uint16_t table, std::uint32_t entry) {
    return "table " + std::to_string(table) + " entry " + std::to_string(entry);
}

// The table's texts are the model's, each owned by its entry; with every,
// the entries outside the model are empty as well.
void Verify(std::uint16_t table, bool every) {
    const ModelTable& m = Model[table];
    if (!m.Live) {
        Require(TableStates[table].SlotCount == 0, "a table that is not live has no slots", Where(table, 0));
        return;
    }
    const TableState& state = TableStates[table];
    Require(state.SlotCount == m.Capacity + 1u, "slots are capacity + 1", Where(table, 0));
    for (const auto& [entry, text] : m.Entries) {
        // The details are made only for a failure: this runs after every put.
        if (!Holds(table, entry, text)) Require(false, "an entry holds the text last put", Where(table, entry));
        const unsigned char* header = StoredTextOf(state, entry);
        if (header == nullptr || header[StateField] != LiveText)
            Require(false, "a stored text is live", Where(table, entry));
        if (ReadWord(header + OwnerField) != DescriptorBytes * entry)
            Require(false, "a stored text's owner is its entry",
                    Where(table, entry) + " owner " + std::to_string(ReadWord(header + OwnerField)));
    }
    if (!every) return;
    const unsigned char* text;
    std::size_t length;
    for (std::uint32_t entry = 0; entry <= m.Capacity; ++entry)
        if (EntryText(state, entry, text, length) && !m.Entries.count(static_cast<std::uint16_t>(entry)))
            Require(false, "an entry never put is empty", Where(table, entry));
}

void DoCreate(ByteReader& in) {
    const std::uint16_t table = DecodeTable(in);
    const std::uint8_t budgetKind = in.Byte();
    std::int32_t budget = 65536;
    switch (budgetKind % 4) {
    case 0:
        budget = in.Word();
        break;
    case 1:
        budget = static_cast<std::int32_t>(in.Word()) * 16;
        break;
    case 2:
        budget = static_cast<std::int32_t>(in.Long());
        break;
    default:
        break;
    }
    const std::uint8_t capacityKind = in.Byte();
    std::uint16_t capacity;
    switch (capacityKind % 4) {
    case 2:
        capacity = static_cast<std::uint16_t>(13040 + in.Byte() % 16);
        break;
    case 3:
        capacity = in.Word();
        break;
    default:
        capacity = static_cast<std::uint16_t>(in.Word() % 1100);
        break;
    }
    FakeFreeParagraphs = in.Byte() % 4 == 0 ? in.Word() : 0;
    if (budget > 0 && budget <= 1048560) {
        CreateBytes += (static_cast<std::int64_t>(budget) + 15) / 16 * 16;
        if (CreateBytes > MaxCreateBytes) {
            FakeFreeParagraphs = 0;
            return;
        }
    }

    const int blocksBefore = FakeBlocksInUse;
    std::int32_t bytes = budget;
    std::uint16_t eCode = 0xBEEF;
    ManageTable(CreateTable, table, bytes, capacity, eCode);
    FakeFreeParagraphs = 0;
    const int taken = FakeBlocksInUse - blocksBefore;
    const std::string told = Code(eCode) + " for " + Where(table, 0) + ", budget " + std::to_string(budget) +
                             ", capacity " + std::to_string(capacity);

    Require(eCode == Done || eCode == NoMemory || eCode == InUse || eCode == BadTable || eCode == NoBudget ||
                eCode == BadCapacity,
            "a create gives a known ECode", told);
    if (budget == 0) Require(eCode == NoBudget, "no budget, no table", told);
    if (budget != 0 && table >= TableCount) Require(eCode == BadTable, "a number past the tables", told);
    ModelTable* m = ModelOf(table);
    if (m && m->Block && budget != 0) Require(eCode == InUse, "a number that holds a table is in use", told);
    if (eCode != Done && eCode != NoMemory) Require(bytes == budget, "a refused create leaves the budget", told);
    if (eCode != Done && eCode != BadCapacity) Require(taken == 0, "a refused create takes no memory", told);
    if (!m) return;

    if (eCode == Done) {
        Require(taken == 1, "a table takes one block", told);
        // The block is the budget in whole paragraphs; the index, the
        // reserve and a heap block header come off it.
        const std::int64_t block = (static_cast<std::int64_t>(budget) + 15) / 16 * 16;
        Require(bytes > 0 && bytes <= block - 5 * (capacity + 1) - 256 - 10,
                "the free bytes lie within the budget, behind the index and the reserve",
                told + ", free " + std::to_string(bytes));
        *m = ModelTable{true, true, capacity, static_cast<std::uint32_t>(bytes), {}};
        Verify(table, true);
    } else if (eCode == BadCapacity) {
        Require(taken == 0 || taken == 1, "a create takes at most one block", told);
        if (taken == 1) *m = ModelTable{true, false, 0, 0, {}};
        Require(TableStates[table].SlotCount == 0 || m->Live, "a refused table has no slots", told);
    }
}

void PutOne(std::uint16_t table, std::uint16_t entry, const std::string& text) {
    ++Puts;
    std::uint16_t eCode = 0xBEEF;
    PutEntry(table, entry, text, eCode);
    auto told = [&] {
        return Code(eCode) + " putting " + std::to_string(text.size()) + " bytes at " + Where(table, entry);
    };
    ModelTable* m = ModelOf(table);
    if (!m || !m->Live) {
        RequireThat(eCode == BadTable, "a put into no table", told);
        return;
    }
    if (entry > m->Capacity) {
        RequireThat(eCode == BadEntry, "a put past the capacity", told);
        Verify(table, false);
        return;
    }
    RequireThat(eCode == Done || eCode == NoRoom, "a put is done or finds no room", told);
    // Room: the free bytes less the other texts.
    auto old = m->Entries.find(entry);
    const std::uint64_t others = m->LiveBytes - (old == m->Entries.end() ? 0 : old->second.size() + TextHeaderBytes);
    const std::int64_t free = static_cast<std::int64_t>(m->FreeBytes) - static_cast<std::int64_t>(others);
    const std::int64_t need = static_cast<std::int64_t>(text.size() + TextHeaderBytes);
    const std::int64_t blocks = static_cast<std::int64_t>(HeapBlockCount(TableStates[table]));
    if (eCode == Done) {
        RequireThat(text.empty() || free > need, "a put that is done had room", told);
        m->Set(entry, text);
    } else {
        RequireThat(!text.empty(), "an empty text always fits", told);
        // No block had more than need bytes once its discarded texts were
        // squeezed out; with one block that is exact.
        RequireThat(free <= blocks * need, "no room only when the blocks hold no room", [&] {
            return told() + ", " + std::to_string(free) + " free in " + std::to_string(blocks) + " blocks";
        });
        m->Erase(entry); // the old text is gone all the same
    }
    // The entry now; all of the model's entries (a put may move the others
    // when it squeezes the heap) once there have been as many puts as there
    // are entries, so that the checks cost no more than the puts.
    auto it = m->Entries.find(entry);
    if (!Holds(table, entry, it == m->Entries.end() ? std::string() : it->second))
        Require(false, "an entry holds the text last put", told());
    if (++m->PutsUnchecked >= std::max<std::size_t>(16, m->Entries.size())) {
        Verify(table, false);
        m->PutsUnchecked = 0;
    }
}

void DoPut(ByteReader& in) {
    const std::uint16_t table = DecodeTable(in);
    const std::uint16_t entry = DecodeEntry(in, table);
    std::size_t length = in.Byte();
    if (length == 255) length = in.Word();
    PutOne(table, entry, in.Bytes(length));
}

void DoFill(ByteReader& in) {
    const std::uint16_t table = DecodeTable(in);
    const std::uint16_t first = DecodeEntry(in, table);
    const std::uint8_t count = in.Byte();
    const std::uint8_t length = in.Byte();
    const std::uint8_t pattern = in.Byte();
    for (unsigned k = 0; k < count && Puts < MaxPuts; ++k) {
        std::string text(length, '\0');
        for (std::size_t j = 0; j < text.size(); ++j) text[j] = static_cast<char>(pattern + 7 * k + j);
        PutOne(table, static_cast<std::uint16_t>(first + k), text);
    }
}

void DoGet(ByteReader& in) {
    const std::uint16_t table = DecodeTable(in);
    const std::uint16_t entry = DecodeEntry(in, table);
    const std::size_t width = in.Word() % 300;
    std::string buffer(width, '#');
    std::uint16_t length = 0xBEEF;
    std::uint16_t eCode = 0xBEEF;
    GetEntry(length, table, entry, buffer, eCode);
    const std::string told = Code(eCode) + " getting " + Where(table, entry) + " at width " + std::to_string(width);
    const ModelTable* m = ModelOf(table);
    if (!m || !m->Live || entry > m->Capacity) {
        Require(eCode == (!m || !m->Live ? BadTable : BadEntry), "a get outside the tables or their entries", told);
        Require(length == 0xBEEF && buffer == std::string(width, '#'), "a refused get leaves length and buffer", told);
        return;
    }
    Require(eCode == Done, "a get inside a table is done", told);
    auto it = m->Entries.find(entry);
    const std::string text = it == m->Entries.end() ? std::string() : it->second;
    if (width == 0) {
        Require(length == text.size() && buffer.empty(), "a get at width 0 gives the length", told);
        return;
    }
    std::string want = (text + std::string(width, ' ')).substr(0, width);
    Require(buffer == want, "a get gives the text cut or blank-filled to the width", told);
    Require(length == std::min(text.size(), width), "a get gives the bytes it copied", told);
}

// The key field as the sort compares it: the bytes from the key start, as many
// as the key length (0: to the end of the text) and as the text has; a
// missing byte is below every byte, so a shorter field is below a longer one
// it begins.
std::string KeyField(const std::string& text, std::size_t offset, std::size_t length) {
    if (offset >= text.size()) return {};
    return text.substr(offset, length == 0 ? std::string::npos : length);
}

void DoSort(ByteReader& in) {
    const std::uint16_t table = DecodeTable(in);
    const std::uint16_t n = DecodeEntry(in, table);
    const std::uint16_t keyStart = in.Byte() % 24;
    const std::uint16_t keyLength = in.Byte() % 24;
    const ModelTable* known = ModelOf(table);
    if (known && known->Live && n <= known->Capacity) {
        const std::uint64_t work = static_cast<std::uint64_t>(n) * n;
        if (SortWork + work > MaxSortWork) return;
        SortWork += work;
    }
    std::uint16_t eCode = 0xBEEF;
    SortEntries(n, table, 1, keyStart, keyLength, eCode);
    const std::string told = Code(eCode) + " sorting " + std::to_string(n) + " entries of " + Where(table, 0) +
                             ", key " + std::to_string(keyStart) + "/" + std::to_string(keyLength);
    ModelTable* m = ModelOf(table);
    if (!m || !m->Live) {
        Require(eCode == BadTable, "a sort of no table", told);
        return;
    }
    if (n > m->Capacity) {
        Require(eCode == BadEntry, "a sort past the capacity", told);
        Verify(table, false);
        return;
    }
    Require(eCode == Done, "a sort inside the table is done", told);

    std::vector<std::string> before, after;
    for (std::uint16_t e = 1; e <= n; ++e) {
        auto it = m->Entries.find(e);
        before.push_back(it == m->Entries.end() ? std::string() : it->second);
        after.push_back(StoredText(table, e));
    }
    const std::size_t offset = keyStart == 0 ? 0 : keyStart - 1u;
    for (std::size_t i = 1; i < after.size(); ++i)
        Require(KeyField(after[i - 1], offset, keyLength) <= KeyField(after[i], offset, keyLength),
                "sorted entries are in key order",
                told + ", entries " + std::to_string(i) + " and " + std::to_string(i + 1));
    std::vector<std::string> a = before, b = after;
    std::sort(a.begin(), a.end());
    std::sort(b.begin(), b.end());
    Require(a == b, "a sort keeps the texts it sorts", told);
    std::vector<std::string> numbered(1);
    numbered.insert(numbered.end(), before.begin(), before.end());
    std::vector<int> order(numbered.size());
    for (std::size_t e = 0; e < order.size(); ++e) order[e] = static_cast<int>(e);
    plain_key_sort::Sort(order, numbered, n, keyStart, keyLength);
    for (std::uint16_t e = 1; e <= n; ++e)
        if (after[e - 1u] != numbered[static_cast<std::size_t>(order[e])])
            Require(false, "a sort puts the texts in the plain steps' order", told + ", entry " + std::to_string(e));
    for (std::uint16_t e = 1; e <= n; ++e) m->Set(e, after[e - 1u]);
    Verify(table, false);
}

void DoRelease(std::uint16_t table) {
    const int blocksBefore = FakeBlocksInUse;
    std::int32_t unused = 0;
    std::uint16_t eCode = 0xBEEF;
    ManageTable(ReleaseTable, table, unused, 0, eCode);
    const std::string told = Code(eCode) + " releasing " + Where(table, 0);
    ModelTable* m = ModelOf(table);
    if (table >= TableCount) {
        Require(eCode == BadTable, "a release past the tables", told);
        return;
    }
    Require(eCode == Done, "a release is done", told);
    if (!m) return;
    Require(blocksBefore - FakeBlocksInUse == (m->Block ? 1 : 0), "a release gives back the table's block", told);
    Require(TableStates[table].Paragraphs == 0 && TableStates[table].SlotCount == 0, "a released number is free", told);
    *m = ModelTable{};
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    FakeMemoryReset();
    Require(FakeBlocksInUse == 0, "no block outlives an input");
    Puts = 0;
    SortWork = 0;
    CreateBytes = 0;
    ByteReader in(data, size);
    for (std::size_t op = 0; op < MaxOperations && Puts < MaxPuts && !in.Empty(); ++op) {
        switch (in.Byte() % KeyOps::Count) {
        case KeyOps::Create:
            DoCreate(in);
            break;
        case KeyOps::Put:
            DoPut(in);
            break;
        case KeyOps::Get:
            DoGet(in);
            break;
        case KeyOps::Sort:
            DoSort(in);
            break;
        case KeyOps::Release:
            DoRelease(DecodeTable(in));
            break;
        case KeyOps::Fill:
            DoFill(in);
            break;
        }
    }
    for (std::uint16_t table = 0; table < ModelTables; ++table) {
        Verify(table, true);
        DoRelease(table);
    }
    Require(FakeBlocksInUse == 0, "every block is given back");
    return 0;
}
