#pragma once
// The run's shared state and its start.

#include <cstdint>
#include <functional>
#include <string>

struct RunState {
    std::uint16_t ShareFlag = 0;
    std::string DatPath;
    std::string OldPath;
    bool ListMode = false;
    std::uint16_t OldChannel = 0;
    std::uint16_t DatChannel = 0;
    std::uint16_t TableNumber = 0;
    std::int32_t TableBytes = 0;
    std::uint16_t KeyCount = 0;
    std::uint16_t MaxKeyLen = 0;
    bool FormatError = false;
    std::string FormatFault;   // which list line is at fault, and why
    std::string RecordBuffer;
    int ListChannel = 0;       // SECLEVEL.LST while open, else 0
    // From the rename until the new SECLEVEL.DAT is whole and on disk, a stop
    // of any kind puts the original records back as SECLEVEL.DAT.
    bool LevelsAtRisk = false;
    int ExitStatus = 0;
};
extern RunState Run;

extern const char* const ListFileName; // "SECLEVEL.LST", in the current directory

// The program's entry: arguments, start-up, the main sequence, the exit.
// Returns only for --help and --version (with the exit status).
int StartUp(int argc, char** argv);

// Arms the trap and runs the steps; a failure in them goes to ErrorTrap, a
// stop to ExitProgram, and their end to ExitProgram. Never returns.
[[noreturn]] void RunUnderTrap(const std::function<void()>& steps);
void PrepareKeyTable();
