// The arranging of --arrange under any sequence of keys: a list of up to
// 1000 levels (names from a small alphabet, so that searches find some),
// then one operation a byte, each checked against what it promises. After
// every operation the list is a permutation of its levels, the cursor on
// one of them and in view, the view within the list and its last page full.
//
// Input: byte 0 the count of levels (scaled to 0-1000), byte 1 the rows shown
// (1-64), then operations: the byte's low four bits choose one, the next
// byte (where there is one) is its argument.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "run/arrange_list.h"

namespace {

void Check(bool holds, const char* what) {
    if (holds) return;
    std::fprintf(stderr, "== check failed: %s\n", what);
    std::abort();
}

// Three-letter names of a/B/c, so that starts of every case match.
std::string NameOf(std::size_t record) {
    static const char Letters[] = {'a', 'B', 'c', 'A', 'b', 'C'};
    std::string name;
    for (std::size_t n = record, k = 0; k < 3; ++k, n /= 6) name += Letters[n % 6];
    return name + std::string(7, ' ');
}

void CheckShape(const Arrangement& list) {
    const int count = static_cast<int>(list.Order.size());
    std::vector<std::int32_t> sorted = list.Order;
    std::sort(sorted.begin(), sorted.end());
    Check(sorted == list.OnDisk, "the order is a permutation of the levels");
    Check(list.Rows >= 1, "at least one row shown");
    Check(list.Cursor >= 0 && list.Cursor <= std::max(0, count - 1), "the cursor on a level");
    Check(list.Top >= 0 && list.Top <= std::max(0, count - list.Rows), "the view within the list, its last page full");
    Check(count == 0 || (list.Top <= list.Cursor && list.Cursor < list.Top + list.Rows), "the cursor in view");
}

bool Folded(char a, char b) {
    auto up = [](char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c; };
    return up(a) == up(b);
}

bool Begins(const std::string& name, const std::string& start) {
    if (start.size() > name.size()) return false;
    for (std::size_t n = 0; n < start.size(); ++n)
        if (!Folded(name[n], start[n])) return false;
    return true;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 2) return 0;
    const std::size_t count = static_cast<std::size_t>(data[0]) * 1000 / 255;
    std::vector<std::string> names;
    for (std::size_t record = 0; record < count; ++record) names.push_back(NameOf(record));
    std::vector<std::int32_t> sorted(count);
    for (std::size_t n = 0; n < count; ++n) sorted[n] = static_cast<std::int32_t>(n);
    std::stable_sort(sorted.begin(), sorted.end(), [&](std::int32_t a, std::int32_t b) {
        return names[static_cast<std::size_t>(a)] < names[static_cast<std::size_t>(b)];
    });
    Arrangement list = StartArrangement(names, sorted);
    ShowRows(list, 1 + data[1] % 64);
    CheckShape(list);

    for (std::size_t at = 2; at < size; ++at) {
        const int op = data[at] & 0x0F;
        const int arg = at + 1 < size ? data[at + 1] : 0;
        const Arrangement before = list;
        const int last = static_cast<int>(count) - 1;
        switch (op) {
        case 0:
        case 1:
            CursorBy(list, op == 0 ? -1 : 1);
            Check(list.Cursor == std::clamp(before.Cursor + (op == 0 ? -1 : 1), 0, std::max(0, last)),
                  "up and down move the cursor by one, stopping at the ends");
            break;
        case 2:
        case 3:
            PageBy(list, op == 2 ? -1 : 1);
            Check(op == 2 ? list.Cursor <= before.Cursor : list.Cursor >= before.Cursor, "a page goes its way");
            break;
        case 4:
        case 5: {
            const bool moved = MoveLevel(list, op == 4 ? -1 : 1);
            const int to = before.Cursor + (op == 4 ? -1 : 1);
            Check(moved == (count > 0 && to >= 0 && to <= last), "a level moves unless at the end");
            if (moved) {
                Check(list.Cursor == to, "the cursor goes with the level");
                Check(list.Order[static_cast<std::size_t>(to)] == before.Order[static_cast<std::size_t>(before.Cursor)],
                      "the level is where the cursor is");
                Check(list.Order[static_cast<std::size_t>(before.Cursor)] == before.Order[static_cast<std::size_t>(to)],
                      "its neighbour takes its place");
            } else {
                Check(list.Order == before.Order && list.Cursor == before.Cursor, "nothing moves at the end");
            }
            break;
        }
        case 6:
            CursorToPlace(list, arg * 4);
            Check(list.Cursor == std::clamp(arg * 4, 0, std::max(0, last)), "the cursor to a place");
            break;
        case 7:
        case 8: {
            // A start of one to three letters from the next bytes.
            std::string start;
            for (std::size_t k = 0; k < static_cast<std::size_t>(1 + arg % 3) && at + 1 + k < size; ++k)
                start += "aBcAbC"[data[at + 1 + k] % 6];
            const bool found = FindLevel(list, start, op == 7 ? 1 : -1);
            bool any = false;
            for (std::size_t n = 0; n < count; ++n) any = any || Begins(names[n], start);
            Check(found == any, "found exactly when some level begins so");
            if (found)
                Check(Begins(names[static_cast<std::size_t>(list.Order[static_cast<std::size_t>(list.Cursor)])], start),
                      "the cursor on a level that begins so");
            else
                Check(list.Cursor == before.Cursor, "the cursor stays when nothing is found");
            // Nothing between the cursor before and the one found begins so.
            if (found && count > 0)
                for (int step = 1;; ++step) {
                    const int place = ((before.Cursor + (op == 7 ? step : -step)) % static_cast<int>(count) +
                                       static_cast<int>(count)) %
                                      static_cast<int>(count);
                    if (place == list.Cursor) break;
                    Check(!Begins(names[static_cast<std::size_t>(list.Order[static_cast<std::size_t>(place)])], start),
                          "the next that begins so, none passed over");
                }
            break;
        }
        case 9:
        case 10: {
            const std::int32_t level = count > 0 ? before.Order[static_cast<std::size_t>(before.Cursor)] : 0;
            TakeOrder(list, op == 9 ? list.Sorted : list.OnDisk);
            Check(list.Order == (op == 9 ? list.Sorted : list.OnDisk), "the whole order taken");
            Check(count == 0 || list.Order[static_cast<std::size_t>(list.Cursor)] == level,
                  "the cursor stays on its level");
            Check(Rearranged(list) == (list.Order != list.OnDisk), "changed exactly when not the disk's order");
            break;
        }
        case 11:
            ShowRows(list, 1 + arg % 64);
            Check(list.Cursor == before.Cursor, "a new height keeps the cursor");
            break;
        default:
            break;
        }
        CheckShape(list);
    }
    return 0;
}
