#pragma once
// Memory with a settable limit, for the key table.

// Paragraphs the next allocation may take at most; 0 means no limit.
extern unsigned FakeFreeParagraphs;
// Number of blocks handed out and not yet returned.
extern int FakeBlocksInUse;
void FakeMemoryReset();
