#pragma once
// The job note, SECLEVEL.JOB: what a run that changes the board wrote down,
// and synced, before its first change, so that a later run can tell whether
// a SECLEVEL.OL$ it finds is that run's kept original, and which way that
// run ended. It names the original (its identity and a SHA-256 digest of its
// bytes) and, written and synced before the new file takes SECLEVEL.DAT's
// name, the new file the same way. The job's ending takes it away.
//
//     lvlorder job note
//     original DEVICE INODE BYTES DIGEST
//     new DEVICE INODE BYTES DIGEST
//
// A line that is not whole (a power cut while it was written) is no part of
// the note: the new file's line is written only after the original's is on
// disk, and the new file is put in place only after its own line is.

#include <cstdint>
#include <string>

// The SHA-256 digest (platform::BeginDigest) of every byte of the file open on a handle, read from its start.
// A read that fails goes to the error trap.
std::string DigestOfOpenFile(int handle);

// In place of a digest that was not taken: it matches no file.
inline constexpr const char* NoDigest = "-";

// One file as the note names it.
struct FileMark {
    bool Known = false;
    unsigned long long Device = 0, Inode = 0;
    long long Bytes = 0;
    std::string Digest;
};

struct JobNote {
    bool Present = false; // a SECLEVEL.JOB stands (Readable false: not a whole note)
    bool Readable = false;
    FileMark Original, New;
};

// The note's text, its lines in the order above (New only where Known).
std::string OriginalLine(const FileMark& original);
std::string NewLine(const FileMark& made);

// The note at a path, as far as its lines are whole.
JobNote ReadJobNote(const std::string& path);
