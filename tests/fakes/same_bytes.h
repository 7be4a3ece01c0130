#pragma once
// Equal bytes, told without printing binary records: the sizes and the first
// byte that differs. Shared by the unit and the end-to-end tests.

#include <gtest/gtest.h>

#include <cstddef>
#include <string>

inline ::testing::AssertionResult SameBytes(const std::string& got, const std::string& want) {
    if (got == want) return ::testing::AssertionSuccess();
    std::size_t at = 0;
    while (at < got.size() && at < want.size() && got[at] == want[at]) ++at;
    return ::testing::AssertionFailure() << got.size() << " bytes where " << want.size()
                                         << " were wanted, first difference at byte " << at;
}
