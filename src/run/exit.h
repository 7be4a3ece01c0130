#pragma once
// The orderly exit: every path of the run ends here, with the last screen left
// visible.
[[noreturn]] void ExitProgram();
// Puts the original records back as SECLEVEL.DAT when the run stops before the
// new file is whole; says so on the screen. Called by ExitProgram.
void RestoreOriginalLevels();

// Standard output closed (CloseStandardOutput) and the status the process
// ends with: a write to standard output or error that failed is reported on
// standard error ("lvlorder: write error: ...", saying so where the job itself
// was done) and ends with status 1, unless the status already tells of a
// failure or a stop.
int StatusAfterOutput(int status);
