#pragma once
// The key table sort's steps written out plainly over a vector of texts, as a
// model for the table's own sort: the iterative quicksort with the middle
// entry as pivot, a stack of upper bounds, and the comparison in which two
// different entries with equal keys compare as less. It sorts places 1..n of
// an order of text numbers (place 0 unused) and touches nothing else.

#include <cstddef>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace plain_key_sort {

// Less than 0, 0 or greater than 0, as the key of text a is below, equal to
// or above text b's, for two different places (a byte past a text's end is
// below every byte; where both are past their ends the rest counts as equal).
inline int Compare(const std::string& a, const std::string& b, std::size_t offset, std::size_t keyLength) {
    const std::size_t n = keyLength != 0 ? keyLength : a.size();
    if (n == 0) return b.empty() ? 0 : -1;
    const std::size_t pairs = n <= b.size() ? n : b.size();
    for (std::size_t i = 0; i < pairs; ++i) {
        const std::size_t at = offset + i;
        const bool hasA = at < a.size(), hasB = at < b.size();
        if (!hasA && !hasB) break;
        if (!hasA) return -1;
        if (!hasB) return 1;
        const unsigned char x = static_cast<unsigned char>(a[at]), y = static_cast<unsigned char>(b[at]);
        if (x != y) return x < y ? -1 : 1;
    }
    if (n <= b.size()) return n == b.size() ? 0 : -1;
    return 1;
}

// order[place] is the number of the text at that place; texts[k] is text k.
inline void Sort(std::vector<int>& order, const std::vector<std::string>& texts, int n, int keyStart, int keyLength) {
    const std::size_t offset = keyStart == 0 ? 0 : static_cast<std::size_t>(keyStart - 1);
    auto compare = [&](int a, int b) {
        if (a == b) return 0;
        return Compare(texts[static_cast<std::size_t>(order[static_cast<std::size_t>(a)])],
                       texts[static_cast<std::size_t>(order[static_cast<std::size_t>(b)])], offset,
                       static_cast<std::size_t>(keyLength));
    };
    auto swap = [&](int a, int b) {
        std::swap(order[static_cast<std::size_t>(a)], order[static_cast<std::size_t>(b)]);
    };
    std::vector<int> bounds(static_cast<std::size_t>(n) + 2);
    bounds[1] = n + 1;
    int level = 1, lo = 1;
    for (;;) {
        int hi = bounds[static_cast<std::size_t>(level)];
        for (;;) {
            int i = lo - 1, j = hi;
            if (hi - lo < 3) break;
            const int p = (i + j) / 2;
            for (;;) {
                ++i;
                if (i == j) break;
                if (compare(i, p) <= 0) continue;
                bool met = false;
                for (;;) {
                    --j;
                    if (j == i) {
                        met = true;
                        break;
                    }
                    if (compare(j, p) >= 0) continue;
                    break;
                }
                if (met) break;
                swap(i, j);
            }
            const int m = i;
            const int q = m > p ? m - 1 : m;
            if (m != p) swap(p, q);
            bounds[static_cast<std::size_t>(++level)] = q;
            hi = q;
        }
        if (hi - lo == 2 && compare(lo, lo + 1) > 0) swap(lo, lo + 1);
        lo = bounds[static_cast<std::size_t>(level)] + 1;
        if (--level == 0) break;
    }
}

} // namespace plain_key_sort
