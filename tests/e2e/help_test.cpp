// --help and --version as a Unix user expects them: the help fits in 80
// columns and shows the short options, -h and -V do what the long ones do,
// and --version has the GNU form.

#include "e2e/mode_run.h"

#include <gtest/gtest.h>

#include <sstream>
#include <string>

namespace {

using e2e::Ending;
using e2e::Lvlorder;

Ending RunWith(std::vector<std::string> args) {
    e2e::Invocation how;
    how.Args = std::move(args);
    return Lvlorder(how);
}

TEST(Help, FitsIn80ColumnsAndShowsTheShortOptions) {
    Ending e = RunWith({"--help"});
    ASSERT_EQ(e.Status, 0) << e;
    std::istringstream lines(e.Out);
    std::string line;
    while (std::getline(lines, line)) EXPECT_LT(line.size(), 80u) << line;
    for (const char* shown : {"-h, --help", "-V, --version", "-n, --dry-run", "--edit", "--json"})
        EXPECT_NE(e.Out.find(shown), std::string::npos) << shown;
    EXPECT_EQ(RunWith({"-h"}).Out, e.Out);
}

TEST(Version, HasTheGnuFormAndVIsTheSame) {
    Ending e = RunWith({"--version"});
    ASSERT_EQ(e.Status, 0) << e;
    EXPECT_EQ(e.Out.substr(0, e.Out.find('\n')), std::string("lvlorder ") + LVLORDER_VERSION);
    Ending v = RunWith({"-V"});
    EXPECT_EQ(v.Status, 0) << v;
    EXPECT_EQ(v.Out, e.Out);
}

} // namespace
