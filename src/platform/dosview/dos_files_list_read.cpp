// A list read whole, from whatever it is given as: a regular file, a pipe, a
// FIFO, standard input. Only the board's own files must be regular; a list
// the operator hands in may come from anywhere that can be read.

#include "platform/dosview/dos_files_internal.h"
#include "platform/dosview/dos_files_open.h"
#include "platform/host/host_calls.h"

#include <cstdint>

namespace platform {

using namespace dosfiles;

namespace {

// The handle to read the list from: standard input for "-", else the file
// opened (a FIFO or terminal too, unless only a regular file will do).
Failure OpenListInput(const std::string& dosPath, bool regularOnly, std::string& path, bool& own, host::Handle& fd) {
    own = false;
    if (dosPath == "-" && !regularOnly) {
        path = "standard input";
        fd = host::StandardInput();
        return {};
    }
    if (Failure failure = Resolve(dosPath, path, "opening")) return failure;
    Failure failure;
    if (regularOnly) {
        fd = OpenRegular(path, host::ReadOnly, 0, "opening", AnyName, failure);
    } else {
        fd = host::Open(path.c_str(), host::ReadOnly | host::CloseOnExec | host::NoTerminal, 0);
        if (!fd) failure = HostFailure("opening", path);
    }
    if (!fd) return failure;
    own = true;
    host::FileFacts st;
    if (host::OpenFileFacts(fd, st) == 0 && st.Kind == host::FileKind::Directory) {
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

namespace {

// The lines of an open file, read to its end (or to the split's limits).
Failure ReadLinesFrom(host::Handle fd, const std::string& path, std::size_t limit, std::size_t maxLines,
                      std::vector<std::string>& lines, bool& more) {
    LineSplitter split{lines, limit, maxLines, more, {}};
    char chunk[4096];
    while (!split.Done()) {
        std::int64_t n = host::Read(fd, chunk, sizeof chunk);
        if (n < 0) return HostFailure("reading", path);
        if (n == 0) break;
        for (std::int64_t i = 0; i < n && !split.Done(); ++i) split.Take(static_cast<unsigned char>(chunk[i]));
    }
    split.Finish();
    return {};
}

} // namespace

Failure ReadTextLines(const std::string& dosPath, bool regularOnly, std::size_t limit, std::size_t maxLines,
                      std::vector<std::string>& lines, bool& more) {
    lines.clear();
    more = false;
    std::string path;
    bool own = false;
    host::Handle fd;
    if (Failure failure = OpenListInput(dosPath, regularOnly, path, own, fd)) return failure;
    Failure failure = ReadLinesFrom(fd, path, limit, maxLines, lines, more);
    if (own && host::Close(fd) < 0 && !failure) failure = HostFailure("closing", path);
    return failure;
}

namespace {

constexpr const char* BufferName = "order.txt";

// The file of the buffer made, exclusively, holding text in the host's line ends.
Failure WriteBufferFile(const PrivateBuffer& buffer, const std::string& lines) {
    std::string text;
    const std::string lineEnd = host::TextLineEnd();
    for (char c : lines) {
        if (c == '\n')
            text += lineEnd;
        else
            text += c;
    }
    const host::Handle fd =
        host::OpenEntry(buffer.Directory, BufferName,
                        host::WriteOnly | host::Create | host::Exclusive | host::NoFollow | host::CloseOnExec,
                        host::Permission::OwnerRead | host::Permission::OwnerWrite);
    if (!fd) return HostFailure("creating", buffer.Path);
    const char* data = text.data();
    std::size_t left = text.size();
    while (left > 0) {
        std::int64_t n = host::Write(fd, data, left);
        if (n <= 0) {
            Failure failure =
                n < 0 ? HostFailure("writing", buffer.Path) : FailureOf(ErrorKind::NoSpace, "writing", buffer.Path);
            host::Close(fd);
            return failure;
        }
        data += n;
        left -= static_cast<std::size_t>(n);
    }
    if (host::Close(fd) < 0) return HostFailure("closing", buffer.Path);
    return {};
}

} // namespace

Failure CreatePrivateBuffer(const std::string& text, PrivateBuffer& buffer) {
    buffer = PrivateBuffer{};
    const std::string folder = host::TemporaryFolder();
    // The folder itself: nobody but the user (or root) may take away or
    // replace the private directory made in it.
    const host::Handle fd = host::Open(folder.c_str(), host::ReadOnly | host::Directory | host::CloseOnExec, 0);
    if (!fd) return HostFailure("opening the folder for temporary files", folder);
    host::FileFacts facts;
    const bool looked = host::OpenFileFacts(fd, facts) == 0;
    Failure lookFailure = looked ? Failure{} : HostFailure("looking at", folder);
    host::Close(fd);
    if (!looked) return lookFailure;
    if (host::OthersMayRename(facts))
        return OwnFailure(ErrorKind::AccessDenied,
                          "the folder for temporary files " + folder +
                              ": other accounts may rename what it holds; set TMPDIR to a directory of your own");
    std::string directory;
    if (host::MakePrivateDirectory(folder, directory) < 0) return HostFailure("creating a directory in", folder);
    buffer.Directory =
        host::Open(directory.c_str(), host::ReadOnly | host::Directory | host::NoFollow | host::CloseOnExec, 0);
    if (!buffer.Directory) {
        Failure failure = HostFailure("opening", directory);
        host::RemoveEmptyDirectory(host::WorkingDir, directory.c_str());
        return failure;
    }
    buffer.DirectoryPath = directory;
    buffer.Path = directory + "/" + BufferName;
    if (Failure failure = WriteBufferFile(buffer, text)) {
        RemovePrivateBuffer(buffer);
        return failure;
    }
    return {};
}

Failure RefillPrivateBuffer(PrivateBuffer& buffer, const std::string& text) {
    if (host::RemoveEntry(buffer.Directory, BufferName) < 0 && host::LastError().Kind != ErrorKind::NotFound)
        return HostFailure("removing", buffer.Path);
    return WriteBufferFile(buffer, text);
}

Failure ReadPrivateBuffer(const PrivateBuffer& buffer, std::size_t limit, std::size_t maxLines,
                          std::vector<std::string>& lines, bool& more) {
    lines.clear();
    more = false;
    const host::Handle fd =
        host::OpenEntry(buffer.Directory, BufferName,
                        host::ReadOnly | host::NoFollow | host::NonBlocking | host::NoTerminal | host::CloseOnExec, 0);
    if (!fd) {
        Failure failure = HostFailure("opening", buffer.Path);
        if (failure.Kind == ErrorKind::SymbolicLink) failure.Kind = ErrorKind::LinkAtName; // a link at the name
        return failure;
    }
    host::FileFacts facts;
    const bool looked = host::OpenFileFacts(fd, facts) == 0;
    if (!looked || facts.Kind != host::FileKind::Regular) {
        Failure failure = looked ? OwnFailure(ErrorKind::NotRegular, "not a regular file", "opening", buffer.Path)
                                 : HostFailure("looking at", buffer.Path);
        failure.Kind = ErrorKind::NotRegular; // a path/file access error, either way
        host::Close(fd);
        return failure;
    }
    Failure failure = ReadLinesFrom(fd, buffer.Path, limit, maxLines, lines, more);
    if (host::Close(fd) < 0 && !failure) failure = HostFailure("closing", buffer.Path);
    return failure;
}

void RemovePrivateBuffer(PrivateBuffer& buffer) {
    if (!buffer.Directory) return;
    // The directory is the process's own: whatever the editor left in it
    // goes with it (a directory in it, which no editor makes, stays).
    std::string names;
    if (host::ListDirectory(buffer.Directory, ".", names) == 0)
        for (std::size_t at = 0; at < names.size(); at = names.find('\0', at) + 1)
            host::RemoveEntry(buffer.Directory, names.c_str() + at);
    host::Close(buffer.Directory);
    buffer.Directory = host::NoHandle;
    host::RemoveEmptyDirectory(host::WorkingDir, buffer.DirectoryPath.c_str());
}

void KeepPrivateBuffer(PrivateBuffer& buffer) {
    if (!buffer.Directory) return;
    host::Close(buffer.Directory);
    buffer.Directory = host::NoHandle;
}

} // namespace platform
