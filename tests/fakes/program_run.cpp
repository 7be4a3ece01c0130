#include "fakes/program_run.h"

#include "console/prompt.h"
#include "console/screen.h"
#include "dosservices/key_table.h"
#include "dosservices/record_channels.h"
#include "platform/dosview/dos_platform.h"
#include "run/exit.h"
#include "run/startup.h"
#include "run/board_job.h"
#include "wildcat/makewild_reader.h"

void ResetProgramState() {
    // What the last run still holds is let go, as the end of its process
    // would: its files, the handles in its records and the board's lock.
    platform::CloseAllTextFiles();
    std::uint16_t eCode = 0;
    ForgetBoard();
    if (Wildcat.MakewildHandle != 0) CloseHandle(Wildcat.MakewildHandle, eCode);
    platform::ForgetRun();
    for (int n = 0; n < TableCount; ++n) {
        std::int32_t unused = 0;
        std::uint16_t eCode = 0;
        ManageTable(ReleaseTable, static_cast<std::uint16_t>(n), unused, 0, eCode);
    }
    Run = RunState{};
    Wildcat = WildcatConfig{};
    Console = ConsoleState{};
    Errors = ErrorState{};
}

int RunProgram() { return RunProgramWith({}); }

int RunProgramWith(const std::vector<std::string>& args) {
    ResetProgramState();
    std::vector<std::string> words{"lvlorder"};
    words.insert(words.end(), args.begin(), args.end());
    std::vector<char*> argv;
    for (std::string& word : words) argv.push_back(word.data());
    argv.push_back(nullptr);
    try {
        return StartUp(static_cast<int>(words.size()), argv.data());
    } catch (const FakeProcessEnd& end) {
        return end.Status;
    }
}
