// Sequential text files, as the BASIC run-time kept them: lines ending in
// CR LF written in blocks, lines read up to a limit.

#include "platform/dosview/dos_platform.h"
#include "platform/dosview/dos_files_internal.h"
#include "platform/dosview/dos_files_open.h"

#include "platform/host/host_calls.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <map>
#include <vector>

namespace platform::dosfiles {
// --- Text files.

namespace {
// Indexed by channel; 0 is never one. Empty until the first file, so that
// nothing is allocated before the program has begun. Process-wide, as the
// run-time's file numbers were (CloseAllTextFiles closes what the trap and
// the exit find open); only this file reads or changes it.
std::vector<TextFile> TextFiles;
} // namespace

namespace {

TextFile* TextOf(int channel) {
    if (channel > 0 && channel < int(TextFiles.size()) && TextFiles[channel].File) return &TextFiles[channel];
    return nullptr;
}

Failure BadFileNumber(int channel) {
    return OwnFailure(ErrorKind::BadFileNumber, "Bad file number " + std::to_string(channel));
}

Failure AddTextFile(host::Handle fd, bool writing, const std::string& path, int& channel) {
    if (TextFiles.empty()) TextFiles.emplace_back();
    int c = 1;
    while (c < int(TextFiles.size()) && TextFiles[c].File) ++c;
    if (c == int(TextFiles.size())) TextFiles.emplace_back();
    TextFiles[c] = TextFile{};
    TextFiles[c].File = fd;
    TextFiles[c].Writing = writing;
    TextFiles[c].Path = path;
    channel = c;
    return {};
}

constexpr std::size_t TextWriteBytes = 4096; // what a text file holds back at most

// Writes what a text file holds back.
Failure WriteTextBuffer(TextFile& file) {
    if (file.Buffer.empty()) return {};
    std::string bytes;
    bytes.swap(file.Buffer);
    // What would take the file past the process's size limit is not written:
    // the host would answer it with a signal (SIGXFSZ), not a word, and the
    // limit is the reason.
    if (const long long limit = host::FileSizeLimit(); limit >= 0) {
        const std::int64_t at = host::Seek(file.File, 0, host::SeekFrom::Current);
        if (at >= 0 && at + static_cast<long long>(bytes.size()) > limit)
            return FailureOf(ErrorKind::FileTooLarge, "writing", file.Path);
    }
    std::int64_t n = host::Write(file.File, bytes.data(), bytes.size());
    if (n < 0) return HostFailure("writing", file.Path);
    if (std::size_t(n) < bytes.size()) {
        const std::int64_t reached = host::Seek(file.File, 0, host::SeekFrom::Current);
        auto writeRest = [&] {
            return static_cast<long long>(host::Write(file.File, bytes.data() + n, bytes.size() - std::size_t(n)));
        };
        return ShortWrite(n, static_cast<long long>(bytes.size()), file.Path, reached, writeRest);
    }
    return {};
}

// The next byte without taking it: -1 when the file has ended (a Ctrl-Z ends
// it for good).
Failure PeekByte(TextFile& file, int& byte) {
    byte = -1;
    if (file.Ended) return {};
    if (file.Pos >= file.Buffer.size()) {
        char chunk[4096];
        std::int64_t n = host::Read(file.File, chunk, sizeof chunk);
        if (n < 0) return HostFailure("reading", file.Path);
        if (n == 0) {
            file.Ended = true;
            return {};
        }
        file.Buffer.assign(chunk, std::size_t(n));
        file.Pos = 0;
    }
    byte = static_cast<unsigned char>(file.Buffer[file.Pos]);
    if (byte == CtrlZ) {
        file.Ended = true;
        byte = -1;
    }
    return {};
}

// A list is written only into a regular file of its own name, never through
// a symbolic link or into a file that has another name as well.
Failure OpenTextWith(const std::string& dosPath, bool writing, int& channel) {
    const char* doing = writing ? "creating" : "opening";
    std::string path;
    if (Failure failure = Resolve(dosPath, path, doing)) return failure;
    Failure failure;
    const host::Handle fd = writing
                                ? OpenRegular(path, host::WriteOnly | host::Create, 0666, doing, OneNameOnly, failure)
                                : OpenRegular(path, host::ReadOnly, 0, doing, AnyName, failure);
    if (!fd) return failure;
    if (writing && host::SetFileLength(fd, 0) < 0) {
        failure = HostFailure(doing, path);
        host::Close(fd);
        return failure;
    }
    if (writing) BindDos(dosPath, path);
    return AddTextFile(fd, writing, path, channel);
}

} // namespace

} // namespace platform::dosfiles

namespace platform {

using namespace dosfiles;

Failure CreateTextFile(const std::string& dosPath, int& channel) { return OpenTextWith(dosPath, true, channel); }

Failure OpenTextFile(const std::string& dosPath, int& channel) { return OpenTextWith(dosPath, false, channel); }

Failure WriteTextLine(int channel, const std::string& line) {
    TextFile* file = TextOf(channel);
    if (!file) return BadFileNumber(channel);
    if (!file->Writing) return OwnFailure(ErrorKind::BadFileMode, "Bad file mode", "writing", file->Path);
    file->Buffer += line;
    file->Buffer += "\r\n";
    return file->Buffer.size() >= TextWriteBytes ? WriteTextBuffer(*file) : Failure{};
}

Failure ReadTextLine(int channel, std::string& line, std::size_t limit) {
    TextFile* file = TextOf(channel);
    if (!file) return BadFileNumber(channel);
    if (file->Writing) return OwnFailure(ErrorKind::BadFileMode, "Bad file mode", "reading", file->Path);
    int byte;
    if (Failure failure = PeekByte(*file, byte)) return failure;
    if (byte < 0) return OwnFailure(ErrorKind::InputPastEnd, "Input past end of file", "reading", file->Path);
    std::string text;
    for (;;) {
        if (Failure failure = PeekByte(*file, byte)) return failure;
        if (byte < 0) break;                                            // a last line without its end
        if (byte != '\n' && byte != '\r' && text.size() > limit) break; // the rest is not read
        ++file->Pos;
        if (byte == '\n') break;
        if (byte == '\r') {
            if (Failure failure = PeekByte(*file, byte)) return failure;
            if (byte == '\n') ++file->Pos;
            break;
        }
        text += char(byte);
    }
    line = text;
    return {};
}

// A read failure here is left for the next ReadTextLine to report, so that a
// loop reading to the end cannot stop early without a word.
bool TextFileAtEnd(int channel) {
    TextFile* file = TextOf(channel);
    if (!file) return true;
    if (file->Writing) return true;
    int byte;
    if (PeekByte(*file, byte)) return false;
    return byte < 0;
}

Failure CloseTextFile(int channel) {
    TextFile* file = TextOf(channel);
    if (!file) return BadFileNumber(channel);
    Failure failure = file->Writing ? WriteTextBuffer(*file) : Failure{};
    TextFile was = *file;
    *file = TextFile{};
    if (host::Close(was.File) < 0 && !failure) return HostFailure("closing", was.Path);
    return failure;
}

Failure SyncTextFile(int channel) {
    TextFile* file = TextOf(channel);
    if (!file) return BadFileNumber(channel);
    if (!file->Writing) return OwnFailure(ErrorKind::BadFileMode, "Bad file mode", "syncing", file->Path);
    if (Failure failure = WriteTextBuffer(*file)) return failure;
    // Those that keep nothing to flush (a pipe, a read-only file system) have it.
    if (host::SyncToDisk(file->File) < 0 && LastKind() != ErrorKind::Invalid && LastKind() != ErrorKind::ReadOnly)
        return HostFailure("syncing", file->Path);
    return {};
}

void CloseAllTextFiles() {
    for (std::size_t c = 1; c < TextFiles.size(); ++c)
        if (TextFiles[c].File) CloseTextFile(int(c));
}

} // namespace platform
