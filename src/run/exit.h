#pragma once
// The orderly exit: every path of the run ends here, with the last screen left
// visible.
[[noreturn]] void ExitProgram();
// Puts the original records back as SECLEVEL.DAT when the run stops before the
// new file is whole; says so on the screen. Called by ExitProgram.
void RestoreOriginalLevels();
