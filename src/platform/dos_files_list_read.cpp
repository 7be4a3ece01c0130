// A list read whole, from whatever it is given as: a regular file, a pipe, a
// FIFO, standard input. Only the board's own files must be regular; a list
// the operator hands in may come from anywhere that can be read.

#include "platform/dos_files_internal.h"
#include "platform/dos_files_open.h"
#include "platform/host_calls.h"

#include <cstdint>

namespace platform {

using namespace dosfiles;

namespace {

// The descriptor to read the list from: standard input for "-", else the
// file opened (a FIFO or terminal too, unless only a regular file will do).
Failure OpenListInput(const std::string& dosPath, bool regularOnly, std::string& path, bool& own, int& fd) {
    own = false;
    if (dosPath == "-" && !regularOnly) {
        path = "standard input";
        fd = 0;
        return {};
    }
    if (Failure failure = Resolve(dosPath, path, "opening")) return failure;
    Failure failure;
    if (regularOnly) {
        fd = OpenRegular(path, host::ReadOnly, 0, "opening", AnyName, failure);
    } else {
        fd = host::Open(path.c_str(), host::ReadOnly | host::CloseOnExec | host::NoTerminal, 0);
        if (fd < 0) failure = HostFailure("opening", path);
    }
    if (fd < 0) return failure;
    own = true;
    host::FileFacts st;
    if (host::Fstat(fd, st) == 0 && st.Kind == host::FileKind::Directory) {
        host::Close(fd);
        return OwnFailure(ErrorKind::IsADirectory, "Is a directory", "opening", path);
    }
    return {};
}

} // namespace

namespace {

// The text-file rules over bytes as they come: CR LF, LF or CR ends a line,
// a Ctrl-Z ends the file, a line past the limit ends the reading.
struct LineSplitter {
    std::vector<std::string>& Lines;
    std::size_t Limit, MaxLines;
    bool& More;
    std::string Line;
    bool InLine = false, LastWasCr = false, Ended = false;

    bool Done() const { return Ended || More; }

    void Take(int byte) {
        if (LastWasCr) {
            LastWasCr = false;
            if (byte == '\n') return; // CR LF is one line end
        }
        if (byte == CtrlZ) {
            Ended = true;
            return;
        }
        if (Lines.size() >= MaxLines) {
            More = true;
            return;
        }
        if (byte == '\n' || byte == '\r') {
            Lines.push_back(Line);
            Line.clear();
            InLine = false;
            LastWasCr = byte == '\r';
            return;
        }
        InLine = true;
        Line += static_cast<char>(byte);
        if (Line.size() > Limit) { // the rest is not read
            Lines.push_back(Line);
            InLine = false;
            More = true;
        }
    }

    // A last line without its end.
    void Finish() {
        if (InLine && !More) Lines.push_back(Line);
    }
};

} // namespace

Failure ReadTextLines(const std::string& dosPath, bool regularOnly, std::size_t limit, std::size_t maxLines,
                      std::vector<std::string>& lines, bool& more) {
    lines.clear();
    more = false;
    std::string path;
    bool own = false;
    int fd = -1;
    if (Failure failure = OpenListInput(dosPath, regularOnly, path, own, fd)) return failure;

    LineSplitter split{lines, limit, maxLines, more, {}};
    char chunk[4096];
    Failure failure;
    while (!split.Done()) {
        std::int64_t n = host::Read(fd, chunk, sizeof chunk);
        if (n < 0) {
            failure = HostFailure("reading", path);
            break;
        }
        if (n == 0) break;
        for (std::int64_t i = 0; i < n && !split.Done(); ++i) split.Take(static_cast<unsigned char>(chunk[i]));
    }
    if (!failure) split.Finish();
    if (own && host::Close(fd) < 0 && !failure) failure = HostFailure("closing", path);
    return failure;
}

Failure CreatePrivateFile(const std::string& lines, std::string& hostPath) {
    std::string text;
    const std::string lineEnd = host::TextLineEnd();
    for (char c : lines) {
        if (c == '\n')
            text += lineEnd;
        else
            text += c;
    }
    std::string pattern;
    int fd = host::CreatePrivateFile(pattern);
    if (fd < 0) return HostFailure("creating a file in", pattern.substr(0, pattern.rfind('/')));
    const char* data = text.data();
    std::size_t left = text.size();
    while (left > 0) {
        std::int64_t n = host::Write(fd, data, left);
        if (n <= 0) {
            Failure failure =
                n < 0 ? HostFailure("writing", pattern) : FailureOf(ErrorKind::NoSpace, "writing", pattern);
            host::Close(fd);
            host::Unlink(host::WorkingDir, pattern.c_str());
            return failure;
        }
        data += n;
        left -= static_cast<std::size_t>(n);
    }
    if (host::Close(fd) < 0) {
        Failure failure = HostFailure("closing", pattern);
        host::Unlink(host::WorkingDir, pattern.c_str());
        return failure;
    }
    hostPath = pattern;
    return {};
}

} // namespace platform
