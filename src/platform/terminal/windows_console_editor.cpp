// The Windows console and the operator's editor (see windows_console.cpp):
// the editor run with the console's modes put back afterwards, and a line
// typed at the console or read from a pipe.

#include "platform/terminal/console_editor.h"
#include "platform/terminal/windows_console_state.h"

#include <cstdlib>
#include <string>

namespace platform {

using namespace windows_console;

bool TerminalOnInputAndOutput() {
    DWORD mode = 0;
    return GetConsoleMode(StdHandle(STD_INPUT_HANDLE), &mode) && GetConsoleMode(StdHandle(STD_OUTPUT_HANDLE), &mode);
}

// The editor is %VISUAL%, else %EDITOR%, else notepad, run by cmd /c with
// the file (in its Windows spelling) as its argument; the console's modes
// are put back afterwards. cmd's "not recognized" (9009) is 127, as a POSIX
// shell's. A console's Ctrl-C reaches the editor and this program alike:
// while the editor runs, this program lets it pass.
EditorEnd RunEditor(const std::string& hostPath) {
    const wchar_t* named = _wgetenv(L"VISUAL");
    if (named == nullptr || *named == L'\0') named = _wgetenv(L"EDITOR");
    std::wstring editor = named != nullptr && *named != L'\0' ? named : L"notepad";
    std::wstring file = WideOfUtf8(hostPath);
    for (wchar_t& c : file)
        if (c == L'/') c = L'\\';
    std::wstring command = L"cmd /s /c \"" + editor + L" \"" + file + L"\"\"";
    HANDLE in = StdHandle(STD_INPUT_HANDLE), out = StdHandle(STD_OUTPUT_HANDLE);
    DWORD inMode = 0, outMode = 0;
    const bool inSaved = GetConsoleMode(in, &inMode) != 0, outSaved = GetConsoleMode(out, &outMode) != 0;
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION process{};
    EditorRuns = true;
    if (!CreateProcessW(nullptr, command.data(), nullptr, nullptr, TRUE, 0, nullptr, nullptr, &startup, &process)) {
        EditorRuns = false;
        return {};
    }
    WaitForSingleObject(process.hProcess, INFINITE);
    EditorRuns = false;
    DWORD code = 1;
    GetExitCodeProcess(process.hProcess, &code);
    CloseHandle(process.hThread);
    CloseHandle(process.hProcess);
    if (inSaved) SetConsoleMode(in, inMode);
    if (outSaved) SetConsoleMode(out, outMode);
    return {EditorEnding::Exited, code == 9009 ? 127 : static_cast<int>(code & 0xFF), 0};
}

// A line from the console in its own line editing (echoed), or from a pipe
// or file byte by byte.
bool ReadTypedLine(std::string& line) {
    HANDLE in = StdHandle(STD_INPUT_HANDLE);
    DWORD mode = 0;
    std::string got;
    if (GetConsoleMode(in, &mode)) {
        SetConsoleMode(in, mode | ENABLE_LINE_INPUT | ENABLE_ECHO_INPUT | ENABLE_PROCESSED_INPUT);
        HANDLE self = nullptr;
        DuplicateHandle(GetCurrentProcess(), GetCurrentThread(), GetCurrentProcess(), &self, 0, FALSE,
                        DUPLICATE_SAME_ACCESS);
        LineReader = self;
        std::wstring wide;
        bool whole = true;
        for (;;) {
            wchar_t ch = 0;
            DWORD n = 0;
            if (StopNumber != 0 || !ReadConsoleW(in, &ch, 1, &n, nullptr) || n == 0 || StopNumber != 0) {
                whole = false;
                break;
            }
            if (ch == L'\n') break;
            if (ch != L'\r') wide += ch;
        }
        LineReader = nullptr;
        if (self) CloseHandle(self);
        SetConsoleMode(in, mode);
        if (!whole) return false;
        if (!wide.empty()) {
            const int size = WideCharToMultiByte(CP_UTF8, 0, wide.data(), static_cast<int>(wide.size()), nullptr, 0,
                                                 nullptr, nullptr);
            got.assign(static_cast<std::size_t>(size > 0 ? size : 0), '\0');
            if (size > 0)
                WideCharToMultiByte(CP_UTF8, 0, wide.data(), static_cast<int>(wide.size()), got.data(), size, nullptr,
                                    nullptr);
        }
    } else {
        for (;;) {
            char ch = 0;
            DWORD n = 0;
            if (!ReadFile(in, &ch, 1, &n, nullptr) || n == 0) {
                if (got.empty()) return false;
                break;
            }
            if (ch == '\n') break;
            if (ch != '\r') got += ch;
        }
    }
    if (StopNumber != 0) return false;
    line = got;
    return true;
}

} // namespace platform
