// A fault of the processor in the program itself (a stray pointer, not a
// signal sent or raised) still gives the terminal back: the handler restores
// the modes, and the fault then takes its course.

#include "crash/traced_run.h"

#include <gtest/gtest.h>
#include <signal.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "board_files.h"

namespace {

namespace fs = std::filesystem;

std::string Text(const Bytes& bytes) { return std::string(bytes.begin(), bytes.end()); }

std::string ReadAll(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

TEST(ProcessorFault, AtTheFirstChangeRestoresTheTerminalAndLeavesTheOriginal) {
    const char* base = std::getenv("TMPDIR");
    std::string pattern = std::string(base && *base ? base : "/tmp") + "/lvlorder-fault-XXXXXX";
    ASSERT_NE(mkdtemp(pattern.data()), nullptr);
    const fs::path dir = pattern;
    const std::string original = Text(LevelFile({"Twit", "Sysop", "Guest"}, 411));
    std::ofstream(dir / "MAKEWILD.DAT", std::ios::binary) << Text(MakewildFile(MakewildFields{}));
    std::ofstream(dir / "SECLEVEL.DAT", std::ios::binary) << original;

    crash::TraceOptions o;
    o.Program = LVLORDER_BINARY;
    o.Cwd = dir.string();
    o.SetEnv = {{"PATH", dir.string()}};
    o.TypedKeys = " ";  // typed once the terminal is raw; no prompt has come yet to take it
    o.StopAtChange = 1; // the first call that changes the files: the screen is up
    o.Fault = true;
    crash::TracedRun run = crash::RunTraced(o);
    const std::string dat = ReadAll(dir / "SECLEVEL.DAT");
    std::error_code ec;
    fs::remove_all(dir, ec);

    ASSERT_TRUE(run.Started) << run.StartFault;
    if (run.SignalSent && !run.FaultMade) GTEST_SKIP() << "no fault can be made on this architecture";
    ASSERT_TRUE(run.KeysTyped) << "the program never put the terminal in raw mode";
    ASSERT_TRUE(run.FaultMade) << "the first change never came";
    EXPECT_FALSE(run.TimedOut);
    // The default action (or a sanitizer's report) ends it: never a run that goes on.
    EXPECT_FALSE(run.Exited && run.ExitCode == 0) << run.Ending();
    if (!run.Exited) { // the fault itself, or the abort that ends a sanitizer's report of it
        EXPECT_TRUE(run.TermSignal == SIGSEGV || run.TermSignal == SIGABRT) << run.Ending();
    }
    // The screen was given back as well, after the fault.
    EXPECT_NE(run.Output.rfind("\x1b[?25h"), std::string::npos) << "the cursor was never shown again";
    EXPECT_TRUE(run.ModesCooked()) << "the terminal was left raw; " << run.Ending();
    EXPECT_EQ(dat, original);
}

} // namespace
