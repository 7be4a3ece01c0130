// The host's files, directories and environment, seen the way DOS shows them.
// Every system call goes through the host:: set, so that tests can put a set
// that fails on demand underneath.
//
// Handles. DOS handles are small numbers of this layer's own, 5 and up (0-4
// belong to the standard devices on DOS), each naming one host handle; the
// lowest free number is given out, as DOS does. Text-file channels are a
// separate table numbered from 1, as the BASIC run-time's file numbers were.
//
// Sharing modes. DOS open modes carry a sharing mode in bits 4-6 (64 deny-none,
// 0 compatibility, 16-48 the deny modes). POSIX has no mandatory sharing, so
// every file here is opened as if deny-none: other programs may open, read and
// write it meanwhile, which is what the program asks for whenever SHARE-aware
// DOS is present. The sharing bits and the inheritance bit (7) are accepted and
// not enforced; host handles are close-on-exec all the same.
//
// File attributes. Read-only (bit 0) becomes a file without write permission;
// hidden, system and archive have no host counterpart and are ignored; a
// volume label or directory cannot be created as a file (access denied).
//
// The layer is in four files by what it serves: this one, a write the disk
// took only in part; dos_files_paths.cpp, DOS paths, the names bound for the
// run, presence and PATH; dos_files_handles.cpp, the handles of the record
// channels; dos_files_text.cpp, the sequential text files;
// dos_files_board.cpp, the board's files as a whole (links, renames);
// dos_files_directories.cpp, the directories held open (the board's, its lock).

#include "platform/dosview/dos_platform.h"
#include "platform/dosview/dos_files_internal.h"

#include "platform/host/host_calls.h"

namespace platform::dosfiles {

Failure ShortWrite(long long written, long long wanted, const std::string& path, long long reached,
                   const std::function<long long()>& writeRest) {
    // At the file-size limit the host would answer the rest with a signal
    // (SIGXFSZ), not a word: the limit is the reason.
    const long long limit = host::FileSizeLimit();
    Failure failure;
    if (limit >= 0 && reached >= limit) {
        failure = FailureOf(ErrorKind::FileTooLarge, "writing", path);
    } else {
        const long long more = writeRest();
        if (more == wanted - written) return {};
        if (more < 0) failure = HostFailure("writing", path);
        if (!failure) failure = FailureOf(ErrorKind::NoSpace, "writing", path);
    }
    if (failure.Kind == ErrorKind::NoSpace && written >= 0)
        failure.Why = host::ErrorText({failure.Kind, failure.HostCode}) + " (only " + std::to_string(written) + " of " +
                      std::to_string(wanted) + " bytes written)";
    return failure;
}

} // namespace platform::dosfiles
