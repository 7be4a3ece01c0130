// The process's standard streams on Windows (see windows_console.cpp): text
// written to standard output and error, UTF-16 to a console and the bytes as
// they are to a file or pipe, and the first write that failed. A pipe whose
// reader has gone is the stop a POSIX pipe gives.

#include "platform/terminal/console_streams.h"
#include "platform/terminal/windows_console_state.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string_view>

namespace platform {

namespace windows_console {

namespace {

std::string FirstOutputFailure; // the host's text for the first failed write

// Keeps the first failure of a write to standard output or error.
void NoteOutputFailure(DWORD error) {
    if (!FirstOutputFailure.empty()) return;
    const int err = error == ERROR_DISK_FULL || error == ERROR_HANDLE_DISK_FULL ? ENOSPC : EIO;
    FirstOutputFailure = std::strerror(err);
}

} // namespace

// Bytes to a handle: UTF-16 to a console, the bytes as they are elsewhere.
// A pipe whose reader has gone stops the run; nothing more is written then.
void WriteTo(HANDLE h, const std::string& bytes, bool stopWhenGone) {
    if (bytes.empty() || h == INVALID_HANDLE_VALUE) return;
    DWORD mode = 0;
    if (GetConsoleMode(h, &mode)) {
        std::wstring wide = WideOfUtf8(bytes);
        const wchar_t* p = wide.data();
        std::size_t left = wide.size();
        while (left > 0) {
            DWORD n = 0;
            if (!WriteConsoleW(h, p, static_cast<DWORD>(std::min<std::size_t>(left, 16384)), &n, nullptr) || n == 0) {
                if (stopWhenGone) NoteOutputFailure(GetLastError());
                return;
            }
            p += n;
            left -= n;
        }
        return;
    }
    const char* p = bytes.data();
    std::size_t left = bytes.size();
    while (left > 0) {
        DWORD n = 0;
        if (!WriteFile(h, p, static_cast<DWORD>(std::min<std::size_t>(left, 1 << 20)), &n, nullptr)) {
            DWORD error = GetLastError();
            if (stopWhenGone && (error == ERROR_NO_DATA || error == ERROR_BROKEN_PIPE))
                RaiseStop(StopPipe);
            else if (stopWhenGone)
                NoteOutputFailure(error);
            OutputGone = OutputGone || stopWhenGone;
            return;
        }
        p += n;
        left -= n;
    }
}

} // namespace windows_console

using namespace windows_console;

void GuardStandardDescriptors() {
    // Windows hands out no descriptor numbers that a closed standard one
    // could be taken for: the files are opened as handles of their own.
}

void PrintText(std::string_view text, bool toError) {
    WriteTo(StdHandle(toError ? STD_ERROR_HANDLE : STD_OUTPUT_HANDLE), std::string(text), true);
}

std::string OutputFailure() { return FirstOutputFailure; }

// A file or pipe is closed (the system writes what it put off then); a
// console has nothing put off.
void CloseStandardOutput() {
    std::fflush(stdout);
    HANDLE out = StdHandle(STD_OUTPUT_HANDLE);
    DWORD mode = 0;
    if (out == INVALID_HANDLE_VALUE || GetConsoleMode(out, &mode)) return;
    if (!FlushFileBuffers(out) && GetFileType(out) == FILE_TYPE_DISK) NoteOutputFailure(GetLastError());
    if (!CloseHandle(out)) NoteOutputFailure(GetLastError());
    SetStdHandle(STD_OUTPUT_HANDLE, INVALID_HANDLE_VALUE);
}

} // namespace platform
