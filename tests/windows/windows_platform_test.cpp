// The DOS view of the files on Windows: the board's drive as it is, names
// matched ignoring case, device names refused, a second name seen, the
// replacing rename, the copy-based trade, the board lock (seen by another
// process), offsets past 4 GiB, the attributes and the DACL of new files.
// Run under Wine by the test command; on real temporary directories.

#include "platform/dosview/dos_platform.h"
#include "platform/host/host_calls.h"

#include <gtest/gtest.h>

#include <windows.h>

#include <aclapi.h>
#include <sddl.h>
// The Win32 macros of these names would hide the DOS file view's own.
#undef CreateFile
#undef DeleteFile
#undef ReplaceFile

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

using namespace platform;
namespace fs = std::filesystem;

namespace {

// A directory of its own under the system's temporary directory, in DOS form
// ("Z:\tmp\lvlorder-win-...") and as a host path with '/'.
struct WinTempDir {
    WinTempDir() {
        static int made = 0;
        fs::path p = fs::temp_directory_path() /
                     ("lvlorder-win-" + std::to_string(GetCurrentProcessId()) + "-" + std::to_string(++made));
        fs::create_directories(p);
        Path = p.string();
        for (char& c : Path)
            if (c == '\\') c = '/';
    }
    ~WinTempDir() {
        std::error_code ec;
        for (const auto& e : fs::recursive_directory_iterator(Path, ec))
            SetFileAttributesW(e.path().wstring().c_str(), FILE_ATTRIBUTE_NORMAL);
        fs::remove_all(Path, ec);
    }
    std::string Dos(const std::string& name) const {
        std::string d = Path;
        for (char& c : d)
            if (c == '/') c = '\\';
        return d + "\\" + name;
    }
    std::string Host(const std::string& name) const { return Path + "/" + name; }
    void Write(const std::string& name, const std::string& bytes) const {
        std::ofstream out(fs::path(Path) / name, std::ios::binary | std::ios::trunc);
        out << bytes;
    }
    std::string Read(const std::string& name) const {
        std::ifstream in(fs::path(Path) / name, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
    bool Exists(const std::string& name) const { return fs::exists(fs::path(Path) / name); }
    std::string Path;
};

struct WindowsFiles : ::testing::Test {
    void SetUp() override { ForgetRun(); }
    void TearDown() override {
        CloseAllTextFiles();
        ForgetRun();
    }
    WinTempDir T;
};

std::string Upper(std::string s) {
    for (char& c : s)
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 32);
    return s;
}

// The second process of the board-lock test: this test program run again
// for this test alone, LVLORDER_LOCK_BOARD naming the board's MAKEWILD.DAT.
// Its exit status is the DOS file layer's answer to the lock.
constexpr const char* LockChild = "BoardLockOfAnotherProcess.TakesTheLock";
constexpr int HeldByAnotherExit = 1; // the second process's status when the lock is another's

int LockInAnotherProcess(const std::string& dosMakewild) {
    wchar_t self[MAX_PATH];
    if (GetModuleFileNameW(nullptr, self, MAX_PATH) == 0) return -1;
    const std::string filter = std::string("--gtest_filter=") + LockChild;
    std::wstring command = L"\"" + std::wstring(self) + L"\" " + std::wstring(filter.begin(), filter.end());
    SetEnvironmentVariableW(L"LVLORDER_LOCK_BOARD", std::wstring(dosMakewild.begin(), dosMakewild.end()).c_str());
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION child{};
    const BOOL started =
        CreateProcessW(nullptr, command.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup, &child);
    SetEnvironmentVariableW(L"LVLORDER_LOCK_BOARD", nullptr);
    if (!started) return -1;
    DWORD status = static_cast<DWORD>(-1);
    if (WaitForSingleObject(child.hProcess, 60000) != WAIT_OBJECT_0 || !GetExitCodeProcess(child.hProcess, &status))
        TerminateProcess(child.hProcess, 1);
    CloseHandle(child.hThread);
    CloseHandle(child.hProcess);
    return static_cast<int>(status);
}

std::wstring WideOf(const std::string& path) { return fs::path(path).wstring(); }

// Another program's command line run to its end: its exit status, or -1
// where it could not be started.
int ExitStatusOf(std::wstring command) {
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION child{};
    if (!CreateProcessW(nullptr, command.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup, &child))
        return -1;
    DWORD status = static_cast<DWORD>(-1);
    if (WaitForSingleObject(child.hProcess, 60000) != WAIT_OBJECT_0 || !GetExitCodeProcess(child.hProcess, &status))
        TerminateProcess(child.hProcess, 1);
    CloseHandle(child.hThread);
    CloseHandle(child.hProcess);
    return static_cast<int>(status);
}

// The names a directory holds now, in order.
std::vector<std::string> NamesIn(const std::string& dir) {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(dir)) names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

// The DACL of a file in SDDL form, its protection ("P") included.
std::string DaclOf(const std::string& path) {
    PSECURITY_DESCRIPTOR descriptor = nullptr;
    std::wstring wide = WideOf(path);
    if (GetNamedSecurityInfoW(wide.data(), SE_FILE_OBJECT, DACL_SECURITY_INFORMATION, nullptr, nullptr, nullptr,
                              nullptr, &descriptor) != ERROR_SUCCESS)
        return "(not read)";
    LPWSTR text = nullptr;
    std::string sddl = "(not written)";
    if (ConvertSecurityDescriptorToStringSecurityDescriptorW(descriptor, SDDL_REVISION_1, DACL_SECURITY_INFORMATION,
                                                             &text, nullptr)) {
        sddl.clear();
        for (const wchar_t* c = text; *c; ++c) sddl += static_cast<char>(*c);
        LocalFree(text);
    }
    LocalFree(descriptor);
    return sddl;
}

// Gives a file the DACL written in SDDL form, protected where it says so.
bool SetDacl(const std::string& path, const std::wstring& sddl) {
    PSECURITY_DESCRIPTOR descriptor = nullptr;
    if (!ConvertStringSecurityDescriptorToSecurityDescriptorW(sddl.c_str(), SDDL_REVISION_1, &descriptor, nullptr))
        return false;
    BOOL present = FALSE, defaulted = FALSE;
    PACL dacl = nullptr;
    SECURITY_DESCRIPTOR_CONTROL control = 0;
    DWORD revision = 0;
    GetSecurityDescriptorDacl(descriptor, &present, &dacl, &defaulted);
    GetSecurityDescriptorControl(descriptor, &control, &revision);
    std::wstring wide = WideOf(path);
    const DWORD rc = SetNamedSecurityInfoW(
        wide.data(), SE_FILE_OBJECT,
        DACL_SECURITY_INFORMATION | ((control & SE_DACL_PROTECTED) ? PROTECTED_DACL_SECURITY_INFORMATION
                                                                   : UNPROTECTED_DACL_SECURITY_INFORMATION),
        nullptr, nullptr, dacl, nullptr);
    LocalFree(descriptor);
    return rc == ERROR_SUCCESS;
}

} // namespace

// Run by LockInAnotherProcess; skipped in the test run itself.
TEST(BoardLockOfAnotherProcess, TakesTheLock) {
    const char* board = std::getenv("LVLORDER_LOCK_BOARD");
    if (board == nullptr || *board == '\0') GTEST_SKIP() << "the second process of TheBoardLockKeepsASecondRunOut";
    const Failure locked = LockDirectory(board);
    std::_Exit(locked.Kind == ErrorKind::HeldByAnother ? HeldByAnotherExit : RunTimeNumberOf(locked));
}

TEST_F(WindowsFiles, TheDrivesAreTheHostsOwn) {
    char cwd[MAX_PATH];
    ASSERT_NE(host::WorkingDirectoryPath(cwd, sizeof cwd), nullptr);
    ASSERT_EQ(cwd[1], ':') << cwd;
    EXPECT_EQ(CurrentDrive(), Upper(std::string(1, cwd[0]))[0] - 'A' + 1);
    std::string host;
    // C:\ is C:/, as Windows has it, not the root of another file system.
    ASSERT_EQ(WordOf(ResolveDosPath("C:\\", host)), 0);
    EXPECT_EQ(Upper(host), "C:/");
    // The temporary directory, on whatever drive it is, by its DOS path.
    ASSERT_EQ(WordOf(ResolveDosPath(T.Dos("NEW.TXT"), host)), 0);
    EXPECT_EQ(Upper(host), Upper(T.Host("NEW.TXT")));
    // A letter with no drive behind it.
    char missing = 0;
    for (char letter = 'Q'; letter <= 'Y' && !missing; ++letter)
        if (GetDriveTypeA((std::string(1, letter) + ":\\").c_str()) == DRIVE_NO_ROOT_DIR) missing = letter;
    ASSERT_NE(missing, 0);
    EXPECT_EQ(WordOf(ResolveDosPath(std::string(1, missing) + ":\\X", host)), 271);
    EXPECT_EQ(WordOf(FindFile(std::string(1, missing) + ":\\X")), 271);
}

TEST_F(WindowsFiles, TheCurrentDirectoryAndADirectoryInDosForm) {
    std::string dir;
    ASSERT_EQ(WordOf(CurrentDirectory(dir)), 0);
    char cwd[MAX_PATH];
    ASSERT_NE(host::WorkingDirectoryPath(cwd, sizeof cwd), nullptr);
    std::string expected = std::string(cwd).substr(3);
    for (char& c : expected)
        if (c == '/') c = '\\';
    EXPECT_EQ(dir, expected);
    std::string dos;
    ASSERT_EQ(WordOf(DosFormOfDirectory(T.Path, dos)), 0);
    EXPECT_EQ(Upper(dos), Upper(T.Dos("").substr(0, T.Dos("").size() - 1)));
    ASSERT_EQ(WordOf(DosFormOfDirectory("C:/", dos)), 0);
    EXPECT_EQ(dos, "C:\\");
}

// The board's directory is held from its first look. While the run holds
// it, no program renames it (another process's move is refused). Its parent
// may be renamed (Wine allows that), and another directory put at its old
// path: every later look, new file and the board lock still reach the
// directory held, through its handle; a removal, a rename or a link there
// reaches it too, or is refused saying that it moved (under Wine, which
// makes those changes by the paths it keeps, and would make them in the
// other directory), and none reaches the other. Let go, it may be renamed.
TEST_F(WindowsFiles, AHeldDirectoryIsNotRenamedNorLookedUpByItsPathAgain) {
    fs::create_directories(T.Host("parent/board"));
    T.Write("parent/board/MAKEWILD.DAT", "board");
    T.Write("parent/board/SECLEVEL.DAT", "levels");
    T.Write("parent/board/SECLEVEL.OLD", "old levels");
    std::string dos;
    ASSERT_EQ(WordOf(DosFormOfDirectory(T.Host("parent/board"), dos)), 0);
    FileFacts first;
    ASSERT_EQ(WordOf(InspectFile(dos + "\\SECLEVEL.DAT", first)), 0);
    ASSERT_TRUE(first.Exists);
    const std::wstring board = WideOf(T.Host("parent/board")), elsewhere = WideOf(T.Host("parent/elsewhere"));
    EXPECT_NE(ExitStatusOf(L"cmd /c move \"" + board + L"\" \"" + elsewhere + L"\" >NUL 2>NUL"), 0);
    EXPECT_FALSE(MoveFileW(board.c_str(), elsewhere.c_str()));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_SHARING_VIOLATION));
    EXPECT_TRUE(fs::is_directory(T.Host("parent/board")));
    EXPECT_FALSE(fs::exists(T.Host("parent/elsewhere")));

    ASSERT_TRUE(MoveFileW(WideOf(T.Host("parent")).c_str(), WideOf(T.Host("moved")).c_str()));
    fs::create_directories(T.Host("parent/board"));
    T.Write("parent/board/MAKEWILD.DAT", "another board");
    T.Write("parent/board/SECLEVEL.DAT", "another board's");
    T.Write("parent/board/SECLEVEL.OLD", "another board's old");
    FileFacts again;
    ASSERT_EQ(WordOf(InspectFile(dos + "\\SECLEVEL.DAT", again)), 0);
    EXPECT_EQ(again.Inode, first.Inode);
    EXPECT_EQ(again.Bytes, 6);
    int handle = 0;
    const Failure made = CreateNewFile(dos + "\\SECLEVEL.$$$", handle);
    ASSERT_FALSE(made) << made.Text();
    EXPECT_EQ(WordOf(CloseFile(handle)), 0);
    const Failure locked = LockDirectory(dos + "\\MAKEWILD.DAT");
    EXPECT_FALSE(locked) << locked.Text();
    EXPECT_EQ(LockInAnotherProcess(T.Dos("moved\\board\\MAKEWILD.DAT")), HeldByAnotherExit);
    EXPECT_EQ(LockInAnotherProcess(T.Dos("parent\\board\\MAKEWILD.DAT")), 0);

    const Failure replaced = ReplaceFile(dos + "\\SECLEVEL.$$$", dos + "\\SECLEVEL.DAT");
    const Failure deleted = DeleteFile(dos + "\\SECLEVEL.OLD");
    std::vector<std::string> after{"MAKEWILD.DAT", "SECLEVEL.$$$", "SECLEVEL.DAT", "SECLEVEL.OLD"};
    for (const Failure* change : {&replaced, &deleted}) {
        if (*change) {
            EXPECT_NE(change->Text().find("The directory was moved since the run opened it"), std::string::npos)
                << change->Text();
        }
    }
    if (!replaced) {
        after.erase(after.begin() + 1);
        EXPECT_EQ(T.Read("moved/board/SECLEVEL.DAT"), "");
    }
    if (!deleted) after.pop_back();
    EXPECT_EQ(NamesIn(T.Host("moved/board")), after);
    EXPECT_EQ(NamesIn(T.Host("parent/board")),
              (std::vector<std::string>{"MAKEWILD.DAT", "SECLEVEL.DAT", "SECLEVEL.OLD"}));
    EXPECT_EQ(T.Read("parent/board/SECLEVEL.DAT"), "another board's");
    EXPECT_EQ(T.Read("parent/board/SECLEVEL.OLD"), "another board's old");

    ForgetRun(); // lets go of it
    EXPECT_TRUE(MoveFileW(WideOf(T.Host("moved/board")).c_str(), WideOf(T.Host("moved/let-go")).c_str()));
}

TEST_F(WindowsFiles, PathIsADosListAsItStands) {
    const char* before = std::getenv("PATH");
    std::string saved = before ? before : "";
    for (std::string value : {"C:\\WC;C:\\Windows", "C:\\WC", "Z:\\srv\\bbs;relative\\dir"}) {
        SetEnvironmentVariableA("PATH", value.c_str());
        _putenv_s("PATH", value.c_str());
        std::string got;
        ASSERT_TRUE(GetPathVariable(got));
        EXPECT_EQ(got, value);
    }
    _putenv_s("PATH", saved.c_str());
    SetEnvironmentVariableA("PATH", saved.c_str());
}

TEST_F(WindowsFiles, NamesMatchIgnoringCase) {
    T.Write("seclevel.dat", "levels");
    EXPECT_EQ(WordOf(FindFile(T.Dos("SECLEVEL.DAT"))), 0);
    Failure why;
    EXPECT_EQ(CountEntries(T.Dos("SECLEVEL.*"), why), 1);
    int handle = 0;
    ASSERT_EQ(WordOf(OpenFile(T.Dos("SecLevel.Dat"), 0, handle)), 0);
    unsigned char buffer[16];
    unsigned count = sizeof buffer;
    ASSERT_EQ(WordOf(ReadFile(handle, buffer, count)), 0);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(buffer), count), "levels");
    EXPECT_EQ(WordOf(CloseFile(handle)), 0);
}

TEST_F(WindowsFiles, DeviceNamesAreNoBoardFiles) {
    for (std::string name : {"NUL", "con", "COM1", "lpt1.txt", "Aux.dat", "PRN"}) {
        SCOPED_TRACE(name);
        FileFacts facts;
        ASSERT_EQ(WordOf(InspectFile(T.Dos(name), facts)), 0);
        EXPECT_TRUE(facts.Exists);
        EXPECT_FALSE(facts.Regular);
        EXPECT_EQ(facts.Kind, "a character device");
        int handle = 0;
        EXPECT_EQ(WordOf(OpenFile(T.Dos(name), 2, handle)), 261);
        EXPECT_EQ(WordOf(CreateFile(T.Dos(name), 0, handle)), 261);
        EXPECT_NE(WordOf(FindFile(T.Dos(name))), 0);
        int channel = 0;
        EXPECT_NE(RunTimeNumberOf(CreateTextFile(T.Dos(name), channel)), 0);
    }
    // A name that only begins like one is a file like any other.
    int handle = 0;
    ASSERT_EQ(WordOf(CreateFile(T.Dos("CONFIG.DAT"), 0, handle)), 0);
    EXPECT_EQ(WordOf(CloseFile(handle)), 0);
    EXPECT_TRUE(T.Exists("CONFIG.DAT"));
}

TEST_F(WindowsFiles, ASecondNameIsSeenAndTheFileIsThenOneOfTwo) {
    T.Write("SECLEVEL.DAT", "original");
    int original = 0;
    ASSERT_EQ(WordOf(OpenFile(T.Dos("SECLEVEL.DAT"), 0, original)), 0);
    ASSERT_EQ(
        RunTimeNumberOf(LinkOrCopyFile(original, T.Dos("SECLEVEL.DAT"), T.Dos("SECLEVEL.OLD"), T.Dos("SECLEVEL.CPY"))),
        0);
    ASSERT_EQ(WordOf(CloseFile(original)), 0);
    EXPECT_EQ(T.Read("SECLEVEL.OLD"), "original");
    EXPECT_FALSE(T.Exists("SECLEVEL.CPY"));
    FileFacts dat, old;
    ASSERT_EQ(WordOf(InspectFile(T.Dos("SECLEVEL.DAT"), dat)), 0);
    ASSERT_EQ(WordOf(InspectFile(T.Dos("SECLEVEL.OLD"), old)), 0);
    EXPECT_TRUE(dat.Regular);
    EXPECT_EQ(dat.Links, 2u);
    EXPECT_EQ(old.Links, 2u);
    EXPECT_EQ(dat.Device, old.Device);
    EXPECT_EQ(dat.Inode, old.Inode);
    EXPECT_EQ(dat.Bytes, 8);
    // A file of one name is not the same file as another of one name.
    T.Write("OTHER.DAT", "other");
    FileFacts other;
    ASSERT_EQ(WordOf(InspectFile(T.Dos("OTHER.DAT"), other)), 0);
    EXPECT_EQ(other.Links, 1u);
    EXPECT_FALSE(other.Device == dat.Device && other.Inode == dat.Inode);
    // Nothing is written into a file that has another name.
    int handle = 0;
    EXPECT_EQ(WordOf(CreateFile(T.Dos("SECLEVEL.DAT"), 0, handle)), 261);
    EXPECT_EQ(T.Read("SECLEVEL.OLD"), "original");
}

TEST_F(WindowsFiles, ReplacingPutsTheNewFileInPlaceInOneStep) {
    T.Write("SECLEVEL.DAT", "old levels");
    T.Write("SECLEVEL.$$$", "new levels");
    ASSERT_EQ(RunTimeNumberOf(ReplaceFile(T.Dos("SECLEVEL.$$$"), T.Dos("SECLEVEL.DAT"))), 0);
    EXPECT_EQ(T.Read("SECLEVEL.DAT"), "new levels");
    EXPECT_FALSE(T.Exists("SECLEVEL.$$$"));
    // A file the program itself holds open for reading shares its deletion,
    // so that it can still be renamed away.
    int reading = 0;
    ASSERT_EQ(WordOf(OpenFile(T.Dos("SECLEVEL.DAT"), 0, reading)), 0);
    ASSERT_EQ(RunTimeNumberOf(ReplaceFile(T.Dos("SECLEVEL.DAT"), T.Dos("SECLEVEL.OLD"))), 0);
    EXPECT_EQ(T.Read("SECLEVEL.OLD"), "new levels");
    EXPECT_EQ(WordOf(CloseFile(reading)), 0);
}

TEST_F(WindowsFiles, AFileHeldWithoutDeleteSharingIsRefusedAndKept) {
    T.Write("SECLEVEL.DAT", "old levels");
    T.Write("SECLEVEL.$$$", "new levels");
    // A board running in an emulator holds its file open without sharing
    // its deletion.
    HANDLE held =
        CreateFileW(fs::path(T.Host("SECLEVEL.DAT")).wstring().c_str(), GENERIC_READ | GENERIC_WRITE,
                    FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    ASSERT_NE(held, INVALID_HANDLE_VALUE);
    const Failure refused = ReplaceFile(T.Dos("SECLEVEL.$$$"), T.Dos("SECLEVEL.DAT"));
    EXPECT_NE(RunTimeNumberOf(refused), 0);
    EXPECT_NE(refused.Text().find("SECLEVEL.DAT"), std::string::npos) << refused.Text();
    CloseHandle(held);
    EXPECT_EQ(T.Read("SECLEVEL.DAT"), "old levels");
    EXPECT_EQ(T.Read("SECLEVEL.$$$"), "new levels");
}

TEST_F(WindowsFiles, ARenameNeverReplacesWhereItMustNot) {
    T.Write("A", "a");
    T.Write("B", "b");
    EXPECT_EQ(host::RenameNoReplace(host::WorkingDir, T.Host("A").c_str(), host::WorkingDir, T.Host("B").c_str()), -1);
    EXPECT_EQ(host::LastError().Kind, host::ErrorKind::Exists);
    EXPECT_EQ(T.Read("A"), "a");
    EXPECT_EQ(T.Read("B"), "b");
    ASSERT_EQ(host::RenameNoReplace(host::WorkingDir, T.Host("A").c_str(), host::WorkingDir, T.Host("C").c_str()), 0);
    EXPECT_EQ(T.Read("C"), "a");
    EXPECT_FALSE(T.Exists("A"));
}

// The calls on an entry of a held directory go by the directory's path.
TEST_F(WindowsFiles, TheCallsInAHeldDirectoryNameItsEntries) {
    T.Write("SECLEVEL.DAT", "levels");
    const host::Handle dir = host::Open(T.Host("").c_str(), host::ReadOnly | host::Directory, 0);
    ASSERT_TRUE(dir);
    host::FileFacts st;
    ASSERT_EQ(host::EntryFacts(dir, "SECLEVEL.DAT", st), 0);
    EXPECT_EQ(st.Kind, host::FileKind::Regular);
    EXPECT_EQ(st.Bytes, 6);
    const host::Handle fd = host::OpenEntry(dir, "SECLEVEL.DAT", host::ReadOnly, 0);
    ASSERT_TRUE(fd);
    EXPECT_EQ(host::Close(fd), 0);
    ASSERT_EQ(host::Link(dir, "SECLEVEL.DAT", dir, "SECLEVEL.OL$"), 0);
    ASSERT_EQ(host::RenameReplace(dir, "SECLEVEL.OL$", dir, "SECLEVEL.OLD"), 0);
    EXPECT_EQ(T.Read("SECLEVEL.OLD"), "levels");
    T.Write("SECLEVEL.LST", "list");
    EXPECT_EQ(host::RenameNoReplace(dir, "SECLEVEL.LST", dir, "SECLEVEL.DAT"), -1);
    EXPECT_EQ(host::LastError().Kind, host::ErrorKind::Exists);
    ASSERT_EQ(host::RemoveEntry(dir, "SECLEVEL.OLD"), 0);
    EXPECT_FALSE(T.Exists("SECLEVEL.OLD"));
    EXPECT_EQ(host::EntryFacts(dir, "SECLEVEL.OLD", st), -1);
    EXPECT_EQ(host::LastError().Kind, host::ErrorKind::NotFound);
    // A read-only file is removed as POSIX removes it; a directory is no
    // file to remove, and stays.
    T.Write("READONLY.DAT", "kept");
    ASSERT_TRUE(SetFileAttributesW(WideOf(T.Host("READONLY.DAT")).c_str(), FILE_ATTRIBUTE_READONLY));
    EXPECT_EQ(host::RemoveEntry(dir, "READONLY.DAT"), 0) << host::ErrorText(host::LastError());
    EXPECT_FALSE(T.Exists("READONLY.DAT"));
    fs::create_directories(T.Host("SUB"));
    EXPECT_EQ(host::RemoveEntry(dir, "SUB"), -1);
    EXPECT_TRUE(fs::is_directory(T.Host("SUB")));
    EXPECT_EQ(host::RemoveEmptyDirectory(dir, "SUB"), 0) << host::ErrorText(host::LastError());
    EXPECT_FALSE(fs::exists(T.Host("SUB")));
    // A file is no directory to take names in.
    const host::Handle file = host::Open(T.Host("SECLEVEL.DAT").c_str(), host::ReadOnly, 0);
    EXPECT_EQ(host::EntryFacts(file, "X", st), -1);
    EXPECT_EQ(host::LastError().Kind, host::ErrorKind::NotADirectory);
    EXPECT_EQ(host::Close(file), 0);
    EXPECT_EQ(host::Close(dir), 0);
}

// The record lock: a second holder is refused, as is a lock while another
// program locks any of the data; the holder still reads and writes the file.
TEST_F(WindowsFiles, TheRecordLockIsSeenByAnotherAndKeepsNoOneOutOfTheData) {
    T.Write("SECLEVEL.DAT", "levels");
    const std::string path = T.Host("SECLEVEL.DAT");
    const host::Handle first = host::Open(path.c_str(), host::ReadWrite, 0);
    const host::Handle second = host::Open(path.c_str(), host::ReadWrite, 0);
    ASSERT_TRUE(first);
    ASSERT_TRUE(second);
    ASSERT_EQ(host::LockRecords(first), 0);
    ASSERT_EQ(host::LockExclusive(first), 0); // the same descriptor takes both
    EXPECT_EQ(host::LockRecords(second), -1);
    EXPECT_EQ(host::LastError().Kind, host::ErrorKind::WouldBlock);
    char buffer[6];
    EXPECT_EQ(host::ReadAt(second, buffer, sizeof buffer, 0), 6); // nobody kept out of the data
    EXPECT_EQ(host::WriteAt(first, "L", 1, 0), 1);
    EXPECT_EQ(host::Close(first), 0);
    EXPECT_EQ(host::LockRecords(second), 0); // let go with its descriptor
    EXPECT_EQ(host::Close(second), 0);
    // Another program's lock over the data.
    HANDLE other =
        CreateFileW(fs::path(path).wstring().c_str(), GENERIC_READ | GENERIC_WRITE,
                    FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING, 0, nullptr);
    ASSERT_NE(other, INVALID_HANDLE_VALUE);
    OVERLAPPED at{};
    ASSERT_TRUE(LockFileEx(other, LOCKFILE_EXCLUSIVE_LOCK | LOCKFILE_FAIL_IMMEDIATELY, 0, 2, 0, &at));
    const host::Handle third = host::Open(path.c_str(), host::ReadOnly, 0);
    EXPECT_EQ(host::LockRecords(third), -1);
    EXPECT_EQ(host::LastError().Kind, host::ErrorKind::WouldBlock);
    EXPECT_EQ(host::Close(third), 0);
    CloseHandle(other);
    EXPECT_EQ(host::FileSizeLimit(), -1);
    EXPECT_EQ(host::EffectiveUser(), 0);
}

// A handle carries what it was opened for: the record lock of a handle
// that only reads is shared (a second reader takes it too), one that may
// write takes it alone and is refused beside a reader. The standard handles
// and a device name's are never closed here.
TEST_F(WindowsFiles, AHandleIsAskedWhatItIs) {
    T.Write("SECLEVEL.DAT", "levels");
    const std::string path = T.Host("SECLEVEL.DAT");
    const host::Handle reader = host::Open(path.c_str(), host::ReadOnly, 0);
    const host::Handle second = host::Open(path.c_str(), host::ReadOnly, 0);
    const host::Handle writer = host::Open(path.c_str(), host::ReadWrite, 0);
    ASSERT_TRUE(reader);
    ASSERT_TRUE(second);
    ASSERT_TRUE(writer);
    EXPECT_EQ(host::LockRecords(reader), 0);
    EXPECT_EQ(host::LockRecords(second), 0);
    EXPECT_EQ(host::LockRecords(writer), -1);
    EXPECT_EQ(host::LastError().Kind, host::ErrorKind::WouldBlock);
    EXPECT_EQ(host::Close(reader), 0);
    EXPECT_EQ(host::Close(second), 0);
    EXPECT_EQ(host::LockRecords(writer), 0);
    EXPECT_EQ(host::Close(writer), 0);

    const host::Handle device = host::Open(T.Host("NUL").c_str(), host::ReadWrite, 0);
    ASSERT_TRUE(device);
    char byte = 0;
    EXPECT_EQ(host::Read(device, &byte, 1), -1);
    EXPECT_EQ(host::LastError().Kind, host::ErrorKind::Invalid);
    host::FileFacts facts;
    ASSERT_EQ(host::OpenFileFacts(device, facts), 0);
    EXPECT_EQ(facts.Kind, host::FileKind::CharacterDevice);
    EXPECT_EQ(host::Close(device), 0);
    const host::Handle error = host::StandardError();
    ASSERT_TRUE(error);
    EXPECT_EQ(host::Close(error), 0);
    EXPECT_EQ(host::Write(error, "", 0), 0); // still open
    EXPECT_EQ(host::Close(host::NoHandle), -1);
    EXPECT_EQ(host::LastError().Kind, host::ErrorKind::BadDescriptor);
}

// A lock looked at (a dry run's): another descriptor's record lock is seen
// and none is taken; the exclusive lock taken to look is let go again.
TEST_F(WindowsFiles, ALockLookedAtIsNotHeld) {
    T.Write("SECLEVEL.DAT", "levels");
    const std::string path = T.Host("SECLEVEL.DAT");
    const host::Handle looking = host::Open(path.c_str(), host::ReadOnly, 0);
    const host::Handle other = host::Open(path.c_str(), host::ReadWrite, 0);
    ASSERT_TRUE(looking);
    ASSERT_TRUE(other);
    EXPECT_EQ(host::TestRecordLock(looking), 0);
    ASSERT_EQ(host::LockRecords(other), 0); // none was taken by the look
    EXPECT_EQ(host::TestRecordLock(looking), -1);
    EXPECT_EQ(host::LastError().Kind, host::ErrorKind::WouldBlock);
    ASSERT_EQ(host::LockExclusive(looking), 0);
    EXPECT_EQ(host::LockExclusive(other), -1);
    EXPECT_EQ(host::UnlockExclusive(looking), 0);
    EXPECT_EQ(host::LockExclusive(other), 0);
    EXPECT_EQ(host::Close(other), 0);
    EXPECT_EQ(host::Close(looking), 0);
}

// Windows renames nothing over an open file in one step: over the file this
// program holds open at the new name the new file is put by ReplaceFileW.
// The handle held reads on where it was and keeps its lock; a rename of the
// held file itself (its other name) is one step; nothing is left behind
// once the handle is closed.
TEST_F(WindowsFiles, ARenameOverAFileHeldOpenHereKeepsItsDescriptor) {
    T.Write("SECLEVEL.DAT", "original");
    T.Write("SECLEVEL.$$$", "new file");
    const host::Handle dir = host::Open(T.Host("").c_str(), host::ReadOnly | host::Directory, 0);
    const host::Handle held = host::OpenEntry(dir, "SECLEVEL.DAT", host::ReadWrite, 0);
    ASSERT_TRUE(held);
    ASSERT_EQ(host::LockRecords(held), 0);
    host::FileFacts original;
    ASSERT_EQ(host::OpenFileFacts(held, original), 0);
    char first[4];
    ASSERT_EQ(host::Read(held, first, sizeof first), 4);
    ASSERT_EQ(host::Link(dir, "SECLEVEL.DAT", dir, "SECLEVEL.OL$"), 0);
    ASSERT_EQ(host::RenameReplace(dir, "SECLEVEL.$$$", dir, "SECLEVEL.DAT"), 0) << host::ErrorText(host::LastError());
    EXPECT_EQ(T.Read("SECLEVEL.DAT"), "new file");
    EXPECT_FALSE(T.Exists("SECLEVEL.$$$"));
    char rest[4];
    ASSERT_EQ(host::Read(held, rest, sizeof rest), 4); // where it was
    EXPECT_EQ(std::string(rest, 4), "inal");
    host::FileFacts st, byName;
    ASSERT_EQ(host::OpenFileFacts(held, st), 0);
    EXPECT_EQ(st.Index, original.Index);
    const host::Handle other = host::OpenEntry(dir, "SECLEVEL.OL$", host::ReadWrite, 0);
    EXPECT_EQ(host::LockRecords(other), -1); // still locked
    EXPECT_EQ(host::Close(other), 0);
    // Renamed on while open, in one step; then replaced again while held.
    ASSERT_EQ(host::RenameReplace(dir, "SECLEVEL.OL$", dir, "SECLEVEL.OLD"), 0);
    ASSERT_EQ(host::EntryFacts(dir, "SECLEVEL.OLD", byName), 0);
    EXPECT_EQ(byName.Index, original.Index); // the same file, renamed while open
    T.Write("SECLEVEL.NEW", "newer");
    ASSERT_EQ(host::RenameReplace(dir, "SECLEVEL.NEW", dir, "SECLEVEL.OLD"), 0) << host::ErrorText(host::LastError());
    EXPECT_EQ(T.Read("SECLEVEL.OLD"), "newer");
    ASSERT_EQ(host::OpenFileFacts(held, st), 0);
    EXPECT_EQ(st.Bytes, 8);
    EXPECT_EQ(host::ReadAt(held, rest, sizeof rest, 0), 4);
    EXPECT_EQ(std::string(rest, 4), "orig");
    EXPECT_EQ(host::Close(held), 0);
    EXPECT_EQ(host::Close(dir), 0);
    // Nothing of the replaced file is left once its last handle is closed.
    EXPECT_EQ(NamesIn(T.Path), (std::vector<std::string>{"SECLEVEL.DAT", "SECLEVEL.OLD"}));
}

// A rename over a held file that cannot be made ends with both names as
// they were and nothing left beside them: a file there that another program
// holds without sharing its deletion, a directory there, a directory to be
// renamed, the file to be renamed held open too (which the caller must not
// do). Two names of one file are left as they are (as POSIX renames), a
// read-only file held there is replaced as any other.
TEST_F(WindowsFiles, ARenameOverAHeldFileEndsWithBothNamesWhole) {
    struct Case {
        const char* Label;
        enum { HeldUnshared, DirectoryThere, DirectoryMoved, BothHeld, SecondName, ReadOnlyThere } How;
        bool Renamed;
    } cases[] = {{"held without delete sharing", Case::HeldUnshared, false},
                 {"a directory at the new name", Case::DirectoryThere, false},
                 {"a directory renamed over a file", Case::DirectoryMoved, false},
                 {"the file renamed held open too", Case::BothHeld, false},
                 {"two names of one file", Case::SecondName, false},
                 {"read-only and held", Case::ReadOnlyThere, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Label);
        WinTempDir dir;
        const char* from = "SECLEVEL.$$$";
        if (c.How == Case::DirectoryMoved) {
            fs::create_directories(dir.Host("SUB"));
            from = "SUB";
        } else {
            dir.Write(from, "new");
        }
        if (c.How == Case::DirectoryThere)
            fs::create_directories(dir.Host("SECLEVEL.DAT"));
        else if (c.How == Case::SecondName) {
            ASSERT_TRUE(
                CreateHardLinkW(WideOf(dir.Host("SECLEVEL.DAT")).c_str(), WideOf(dir.Host(from)).c_str(), nullptr));
        } else
            dir.Write("SECLEVEL.DAT", "old");
        if (c.How == Case::ReadOnlyThere) {
            ASSERT_TRUE(SetFileAttributesW(WideOf(dir.Host("SECLEVEL.DAT")).c_str(), FILE_ATTRIBUTE_READONLY));
        }
        const std::vector<std::string> before = NamesIn(dir.Path);
        const host::Handle held = host::Open(dir.Path.c_str(), host::ReadOnly | host::Directory, 0);
        ASSERT_TRUE(held);
        // This program's own descriptor of the file there, and, for one case,
        // another program's that does not share its deletion.
        const host::Handle mine =
            c.How == Case::DirectoryThere ? host::NoHandle : host::OpenEntry(held, "SECLEVEL.DAT", host::ReadOnly, 0);
        HANDLE theirs = INVALID_HANDLE_VALUE;
        if (c.How == Case::HeldUnshared) {
            theirs = CreateFileW(WideOf(dir.Host("SECLEVEL.DAT")).c_str(), GENERIC_READ,
                                 FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING, 0, nullptr);
            ASSERT_NE(theirs, INVALID_HANDLE_VALUE);
        }
        const host::Handle renamed =
            c.How == Case::BothHeld ? host::OpenEntry(held, from, host::ReadOnly, 0) : host::NoHandle;
        const int rc = host::RenameReplace(held, from, held, "SECLEVEL.DAT");
        if (theirs != INVALID_HANDLE_VALUE) CloseHandle(theirs);
        if (renamed) {
            EXPECT_EQ(host::Close(renamed), 0);
        }
        if (mine) {
            EXPECT_EQ(host::Close(mine), 0);
        }
        EXPECT_EQ(host::Close(held), 0);
        if (c.Renamed) {
            EXPECT_EQ(rc, 0) << host::ErrorText(host::LastError());
            EXPECT_EQ(dir.Read("SECLEVEL.DAT"), "new");
            EXPECT_EQ(NamesIn(dir.Path), (std::vector<std::string>{"SECLEVEL.DAT"}));
        } else {
            EXPECT_EQ(rc, c.How == Case::SecondName ? 0 : -1);
            EXPECT_EQ(NamesIn(dir.Path), before);
            if (c.How == Case::HeldUnshared || c.How == Case::BothHeld) {
                EXPECT_EQ(dir.Read("SECLEVEL.DAT"), "old");
                EXPECT_EQ(dir.Read("SECLEVEL.$$$"), "new");
            }
        }
    }
}

// A file's times to the 100 ns Windows keeps (a change within the second
// shows), and its identity the whole 64-bit file index.
TEST_F(WindowsFiles, FileFactsKeepTheTimesBelowTheSecond) {
    T.Write("SECLEVEL.DAT", "levels");
    host::FileFacts first, again;
    ASSERT_EQ(host::PathFacts(T.Host("SECLEVEL.DAT").c_str(), first), 0);
    ASSERT_EQ(host::EntryFacts(host::WorkingDir, T.Host("SECLEVEL.DAT").c_str(), again), 0);
    EXPECT_EQ(first.Index, again.Index);
    EXPECT_EQ(first.Device, again.Device);
    FILETIME written{};
    HANDLE h = CreateFileW(fs::path(T.Host("SECLEVEL.DAT")).wstring().c_str(), FILE_WRITE_ATTRIBUTES,
                           FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING, 0, nullptr);
    ASSERT_NE(h, INVALID_HANDLE_VALUE);
    // 00:00:00.1234567 on 1 January 2024, in 100 ns since 1601.
    const unsigned long long ticks = 133485408001234567ULL;
    written.dwLowDateTime = static_cast<DWORD>(ticks & 0xFFFFFFFFu);
    written.dwHighDateTime = static_cast<DWORD>(ticks >> 32);
    ASSERT_TRUE(SetFileTime(h, nullptr, nullptr, &written));
    CloseHandle(h);
    ASSERT_EQ(host::PathFacts(T.Host("SECLEVEL.DAT").c_str(), again), 0);
    EXPECT_EQ(again.Modified, (133485408001234567LL - 116444736000000000LL) * 100);
}

TEST_F(WindowsFiles, TheTradeIsMadeByCopies) {
    T.Write("SECLEVEL.DAT", "sorted");
    T.Write("SECLEVEL.OLD", "original");
    EXPECT_EQ(host::RenameExchange(host::WorkingDir, T.Host("SECLEVEL.DAT").c_str(), T.Host("SECLEVEL.OLD").c_str()),
              -1);
    ASSERT_EQ(RunTimeNumberOf(ExchangeFiles(T.Dos("SECLEVEL.DAT"), T.Dos("SECLEVEL.OLD"), T.Dos("SECLEVEL.$$$"))), 0);
    EXPECT_EQ(T.Read("SECLEVEL.DAT"), "original");
    EXPECT_EQ(T.Read("SECLEVEL.OLD"), "sorted");
    EXPECT_FALSE(T.Exists("SECLEVEL.$$$"));
}

// The new file replaces SECLEVEL.DAT while the run holds it open and locked,
// what SECLEVEL.DAT held kept under a name of its own: that is the held
// file itself, its identity and bytes, still read through its descriptor
// and still locked; a backup name that is taken, or a replacement that is
// not there, changes nothing. A read-only SECLEVEL.DAT is replaced too.
TEST_F(WindowsFiles, AReplaceKeepsWhatItReplacedUnderItsOwnName) {
    for (const bool readOnly : {false, true}) {
        SCOPED_TRACE(readOnly ? "SECLEVEL.DAT read-only" : "SECLEVEL.DAT writable");
        WinTempDir d;
        d.Write("SECLEVEL.DAT", "original");
        d.Write("SECLEVEL.$$$", "new file");
        if (readOnly) {
            ASSERT_TRUE(SetFileAttributesW(WideOf(d.Host("SECLEVEL.DAT")).c_str(), FILE_ATTRIBUTE_READONLY));
            ASSERT_TRUE(SetFileAttributesW(WideOf(d.Host("SECLEVEL.$$$")).c_str(), FILE_ATTRIBUTE_READONLY));
        }
        const host::Handle dir = host::Open(d.Host("").c_str(), host::ReadOnly | host::Directory, 0);
        const host::Handle held = host::OpenEntry(dir, "SECLEVEL.DAT", readOnly ? host::ReadOnly : host::ReadWrite, 0);
        ASSERT_TRUE(held);
        ASSERT_EQ(host::LockRecords(held), 0);
        ASSERT_EQ(host::Link(dir, "SECLEVEL.DAT", dir, "SECLEVEL.OL$"), 0);
        host::FileFacts before;
        ASSERT_EQ(host::OpenFileFacts(held, before), 0);
        d.Write("SECLEVEL.DA$", "in the way");
        EXPECT_EQ(host::ReplaceKeeping(dir, "SECLEVEL.$$$", "SECLEVEL.DAT", "SECLEVEL.DA$"), -1);
        EXPECT_EQ(host::LastError().Kind, host::ErrorKind::Exists);
        EXPECT_EQ(d.Read("SECLEVEL.DAT"), "original");
        EXPECT_EQ(d.Read("SECLEVEL.$$$"), "new file");
        ASSERT_EQ(host::RemoveEntry(dir, "SECLEVEL.DA$"), 0);
        EXPECT_EQ(host::ReplaceKeeping(dir, "SECLEVEL.NEW", "SECLEVEL.DAT", "SECLEVEL.DA$"), -1);
        EXPECT_EQ(d.Read("SECLEVEL.DAT"), "original");
        EXPECT_FALSE(d.Exists("SECLEVEL.DA$"));

        ASSERT_EQ(host::ReplaceKeeping(dir, "SECLEVEL.$$$", "SECLEVEL.DAT", "SECLEVEL.DA$"), 0)
            << host::ErrorText(host::LastError());
        EXPECT_EQ(d.Read("SECLEVEL.DAT"), "new file");
        EXPECT_EQ(d.Read("SECLEVEL.DA$"), "original");
        EXPECT_FALSE(d.Exists("SECLEVEL.$$$"));
        host::FileFacts out, now;
        ASSERT_EQ(host::EntryFacts(dir, "SECLEVEL.DA$", out), 0);
        EXPECT_EQ(out.Index, before.Index) << "the file taken out keeps its identity";
        EXPECT_EQ(out.Device, before.Device);
        EXPECT_EQ(out.Modified, before.Modified);
        EXPECT_EQ(GetFileAttributesW(WideOf(d.Host("SECLEVEL.DA$")).c_str()) & FILE_ATTRIBUTE_READONLY,
                  readOnly ? FILE_ATTRIBUTE_READONLY : 0u);
        ASSERT_EQ(host::EntryFacts(dir, "SECLEVEL.DAT", now), 0);
        EXPECT_NE(now.Index, before.Index);
        char bytes[8];
        ASSERT_EQ(host::ReadAt(held, bytes, sizeof bytes, 0), 8);
        EXPECT_EQ(std::string(bytes, 8), "original");
        const host::Handle other = host::OpenEntry(dir, "SECLEVEL.DA$", host::ReadOnly, 0);
        EXPECT_EQ(host::TestRecordLock(other), -1) << "still locked";
        EXPECT_EQ(host::Close(other), 0);
        // The name taken out goes; the file is still the held one's, by its other name.
        ASSERT_EQ(host::RemoveEntry(dir, "SECLEVEL.DA$"), 0);
        EXPECT_EQ(d.Read("SECLEVEL.OL$"), "original");
        EXPECT_EQ(host::Close(held), 0);
        EXPECT_EQ(host::Close(dir), 0);
    }
}

// The DOS view's replace keeping the file it replaces: SECLEVEL.DAT names
// the new file from then on, and the name it was kept under the original.
TEST_F(WindowsFiles, TheDosViewsReplaceKeepsTheFileItReplaced) {
    T.Write("SECLEVEL.DAT", "original");
    T.Write("SECLEVEL.$$$", "new file");
    ASSERT_FALSE(ReplaceKeepingFile(T.Dos("SECLEVEL.$$$"), T.Dos("SECLEVEL.DAT"), T.Dos("SECLEVEL.DA$")));
    EXPECT_EQ(T.Read("SECLEVEL.DAT"), "new file");
    EXPECT_EQ(T.Read("SECLEVEL.DA$"), "original");
    FileFacts facts;
    ASSERT_FALSE(InspectFile(T.Dos("SECLEVEL.$$$"), facts));
    EXPECT_FALSE(facts.Exists);
    ASSERT_FALSE(InspectFile(T.Dos("SECLEVEL.DA$"), facts));
    EXPECT_EQ(facts.Bytes, 8);
}

// One run per board: the lock is the file system's, and another process (a
// second run) sees it -- whether MAKEWILD.DAT, which carries it, may be
// written or only read, and after the run has replaced SECLEVEL.DAT while
// holding it open and locked. Once the run lets go, the other process takes
// it.
TEST_F(WindowsFiles, TheBoardLockKeepsASecondRunOut) {
    for (const bool readOnly : {false, true}) {
        SCOPED_TRACE(readOnly ? "MAKEWILD.DAT read-only" : "MAKEWILD.DAT writable");
        WinTempDir dir;
        dir.Write("MAKEWILD.DAT", "board");
        dir.Write("SECLEVEL.DAT", "old levels");
        if (readOnly) {
            ASSERT_TRUE(SetFileAttributesW(WideOf(dir.Host("MAKEWILD.DAT")).c_str(), FILE_ATTRIBUTE_READONLY));
        }
        const std::string board = dir.Dos("MAKEWILD.DAT");
        const Failure locked = LockDirectory(board);
        ASSERT_FALSE(locked) << locked.Text();
        EXPECT_EQ(LockInAnotherProcess(board), HeldByAnotherExit);
        int level = 0;
        FileFacts facts;
        ASSERT_EQ(WordOf(OpenLevelFile(dir.Dos("SECLEVEL.DAT"), LevelFileUse::Writing, level, facts)), 0);
        ASSERT_EQ(WordOf(LockLevelFile(level)), 0);
        dir.Write("SECLEVEL.$$$", "new levels");
        const Failure replaced = ReplaceFile(dir.Dos("SECLEVEL.$$$"), dir.Dos("SECLEVEL.DAT"));
        ASSERT_FALSE(replaced) << replaced.Text();
        EXPECT_EQ(dir.Read("SECLEVEL.DAT"), "new levels");
        EXPECT_EQ(LockInAnotherProcess(board), HeldByAnotherExit);
        EXPECT_EQ(dir.Read("MAKEWILD.DAT"), "board"); // its data neither locked nor touched
        ForgetRun();                                  // lets go of it
        EXPECT_EQ(LockInAnotherProcess(board), 0);
    }
}

// A board lock that cannot be taken for another reason than a second run's
// is said as that failure, never as another lvlorder: MAKEWILD.DAT held by
// another program that shares neither its reading nor its writing, or gone
// from the held directory. Once nothing is in the way, it is taken.
TEST_F(WindowsFiles, ABoardLockThatCannotBeTakenIsReportedAsItIs) {
    for (const bool gone : {false, true}) {
        SCOPED_TRACE(gone ? "MAKEWILD.DAT gone" : "MAKEWILD.DAT held unshared");
        WinTempDir dir;
        dir.Write("MAKEWILD.DAT", "board");
        const std::string board = dir.Dos("MAKEWILD.DAT");
        const Failure held = HoldDirectory(board);
        ASSERT_FALSE(held) << held.Text();
        HANDLE theirs = INVALID_HANDLE_VALUE;
        if (gone) {
            ASSERT_TRUE(fs::remove(dir.Host("MAKEWILD.DAT")));
        } else {
            theirs = CreateFileW(WideOf(dir.Host("MAKEWILD.DAT")).c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0,
                                 nullptr);
            ASSERT_NE(theirs, INVALID_HANDLE_VALUE);
        }
        const Failure locked = LockDirectory(board);
        EXPECT_TRUE(locked);
        EXPECT_NE(locked.Kind, ErrorKind::HeldByAnother) << locked.Text();
        EXPECT_NE(locked.Kind, ErrorKind::WouldBlock) << locked.Text();
        EXPECT_NE(RunTimeNumberOf(locked), 0);
        if (theirs != INVALID_HANDLE_VALUE) CloseHandle(theirs);
        if (gone) dir.Write("MAKEWILD.DAT", "board");
        const Failure again = LockDirectory(board);
        EXPECT_FALSE(again) << again.Text();
        EXPECT_EQ(LockInAnotherProcess(board), HeldByAnotherExit);
        ForgetRun();
    }
}

TEST_F(WindowsFiles, PositionsPastFourGibibytes) {
    int handle = 0;
    ASSERT_EQ(WordOf(CreateFile(T.Dos("BIG.DAT"), 0, handle)), 0);
    const long long beyond = (5LL << 30) + 7;
    const unsigned char byte = 'x';
    unsigned count = 1;
    ASSERT_EQ(WordOf(WriteFileAt(handle, beyond, &byte, count)), 0);
    EXPECT_EQ(count, 1u);
    long long position = 0;
    ASSERT_EQ(WordOf(SeekFile(handle, 0, 2, position)), 0);
    EXPECT_EQ(position, beyond + 1);
    unsigned char back = 0;
    count = 1;
    ASSERT_EQ(WordOf(ReadFileAt(handle, beyond, &back, count)), 0);
    EXPECT_EQ(back, 'x');
    FileFacts facts;
    ASSERT_EQ(WordOf(InspectFile(T.Dos("BIG.DAT"), facts)), 0);
    EXPECT_EQ(facts.Bytes, beyond + 1);
    EXPECT_EQ(WordOf(CloseFile(handle)), 0);
}

TEST_F(WindowsFiles, FilesAreBinaryAndTextLinesEndInCrLf) {
    int channel = 0;
    ASSERT_EQ(RunTimeNumberOf(CreateTextFile(T.Dos("SECLEVEL.LST"), channel)), 0);
    ASSERT_EQ(RunTimeNumberOf(WriteTextLine(channel, "line\none")), 0);
    ASSERT_EQ(RunTimeNumberOf(CloseTextFile(channel)), 0);
    EXPECT_EQ(T.Read("SECLEVEL.LST"), "line\none\r\n");
    T.Write("RAW.DAT", std::string("a\r\n\x1A\nb", 6));
    int handle = 0;
    ASSERT_EQ(WordOf(OpenFile(T.Dos("RAW.DAT"), 0, handle)), 0);
    unsigned char buffer[16];
    unsigned count = sizeof buffer;
    ASSERT_EQ(WordOf(ReadFile(handle, buffer, count)), 0);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(buffer), count), std::string("a\r\n\x1A\nb", 6));
    EXPECT_EQ(WordOf(CloseFile(handle)), 0);
}

// The editor's buffer: Windows line ends, in a folder of its own, read back
// through that folder and removed with it.
TEST_F(WindowsFiles, TheEditorsFileHasWindowsLineEnds) {
    PrivateBuffer buffer;
    ASSERT_EQ(RunTimeNumberOf(CreatePrivateBuffer("BASIC\nSYSOP\n", buffer)), 0);
    std::ifstream in(buffer.Path, std::ios::binary);
    const std::string bytes{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    in.close();
    EXPECT_EQ(bytes, "BASIC\r\nSYSOP\r\n");
    std::vector<std::string> lines;
    bool more = false;
    ASSERT_EQ(RunTimeNumberOf(ReadPrivateBuffer(buffer, 100, 100, lines, more)), 0);
    EXPECT_EQ(lines, (std::vector<std::string>{"BASIC", "SYSOP"}));
    const std::string folder = buffer.DirectoryPath;
    EXPECT_TRUE(std::filesystem::is_directory(folder));
    RemovePrivateBuffer(buffer);
    EXPECT_FALSE(std::filesystem::exists(folder));
}

TEST_F(WindowsFiles, ReadOnlyHiddenAndSystemAreKeptOnTheNewFiles) {
    struct Case {
        DWORD Attributes;
    } cases[] = {{FILE_ATTRIBUTE_READONLY},
                 {FILE_ATTRIBUTE_HIDDEN},
                 {FILE_ATTRIBUTE_SYSTEM | FILE_ATTRIBUTE_HIDDEN},
                 {FILE_ATTRIBUTE_ARCHIVE}};
    const DWORD watched = FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Attributes);
        WinTempDir dir;
        dir.Write("SECLEVEL.DAT", "levels");
        const std::wstring dat = fs::path(dir.Host("SECLEVEL.DAT")).wstring();
        ASSERT_TRUE(SetFileAttributesW(dat.c_str(), c.Attributes));
        // The new file, as the run makes it.
        int handle = 0;
        ASSERT_EQ(WordOf(CreateFile(dir.Dos("SECLEVEL.$$$"), 0, handle)), 0);
        int model = 0;
        ASSERT_EQ(WordOf(OpenFile(dir.Dos("SECLEVEL.DAT"), 0, model)), 0);
        ASSERT_EQ(WordOf(CopyOwnership(model, handle)), 0);
        EXPECT_EQ(WordOf(CloseFile(model)), 0);
        EXPECT_EQ(WordOf(CloseFile(handle)), 0);
        EXPECT_EQ(GetFileAttributesW(fs::path(dir.Host("SECLEVEL.$$$")).wstring().c_str()) & watched,
                  c.Attributes & watched);
        // The copy that a trade makes.
        dir.Write("SECLEVEL.OLD", "before");
        const Failure traded = ExchangeFiles(dir.Dos("SECLEVEL.DAT"), dir.Dos("SECLEVEL.OLD"), dir.Dos("SECLEVEL.CPY"));
        ASSERT_FALSE(traded) << traded.Text();
        EXPECT_EQ(GetFileAttributesW(fs::path(dir.Host("SECLEVEL.OLD")).wstring().c_str()) & watched,
                  c.Attributes & watched);
        EXPECT_EQ(dir.Read("SECLEVEL.OLD"), "levels");
        ForgetRun();
    }
}

// The DACL of SECLEVEL.DAT is the new file's too, and the copy's that a trade
// makes: its explicit entries, and its protection where the host keeps that.
// (Wine keeps a file's DACL as its Unix mode: an entry giving everyone every
// right shows there, a protection does not.)
TEST_F(WindowsFiles, TheDaclIsKeptOnTheNewFiles) {
    for (const wchar_t* sddl : {L"D:(A;;FA;;;WD)", L"D:P(A;;FA;;;WD)(A;;FR;;;BU)"}) {
        SCOPED_TRACE(std::string(sddl, sddl + wcslen(sddl)));
        WinTempDir dir;
        dir.Write("SECLEVEL.DAT", "levels");
        dir.Write("FRESH.DAT", "");
        ASSERT_TRUE(SetDacl(dir.Host("SECLEVEL.DAT"), sddl));
        const std::string model = DaclOf(dir.Host("SECLEVEL.DAT"));
        ASSERT_NE(model, DaclOf(dir.Host("FRESH.DAT"))) << "a new file has that DACL already";
        int handle = 0, original = 0;
        ASSERT_EQ(WordOf(CreateFile(dir.Dos("SECLEVEL.$$$"), 0, handle)), 0);
        ASSERT_EQ(WordOf(OpenFile(dir.Dos("SECLEVEL.DAT"), 0, original)), 0);
        const Failure owned = CopyOwnership(original, handle);
        ASSERT_FALSE(owned) << owned.Text();
        EXPECT_EQ(WordOf(CloseFile(original)), 0);
        EXPECT_EQ(WordOf(CloseFile(handle)), 0);
        EXPECT_EQ(DaclOf(dir.Host("SECLEVEL.$$$")), model);
        EXPECT_EQ(GetFileAttributesW(WideOf(dir.Host("SECLEVEL.$$$")).c_str()) & FILE_ATTRIBUTE_READONLY, 0u);
        dir.Write("SECLEVEL.OLD", "before");
        const Failure traded = ExchangeFiles(dir.Dos("SECLEVEL.DAT"), dir.Dos("SECLEVEL.OLD"), dir.Dos("SECLEVEL.CPY"));
        ASSERT_FALSE(traded) << traded.Text();
        EXPECT_EQ(dir.Read("SECLEVEL.OLD"), "levels");
        EXPECT_EQ(DaclOf(dir.Host("SECLEVEL.OLD")), model);
        ForgetRun();
    }
}

// A model whose ACL the process may not read (here a directory, held
// without the right to read its security): the ACL is left out, the
// attributes are still copied, and the copy does not fail.
TEST_F(WindowsFiles, AnAclThatMayNotBeReadIsLeftOut) {
    T.Write("NEW.DAT", "");
    const std::string before = DaclOf(T.Host("NEW.DAT"));
    fs::create_directories(T.Host("MODEL"));
    ASSERT_TRUE(SetFileAttributesW(WideOf(T.Host("MODEL")).c_str(), FILE_ATTRIBUTE_HIDDEN));
    const host::Handle model = host::Open(T.Host("MODEL").c_str(), host::ReadOnly | host::Directory, 0);
    const host::Handle file = host::Open(T.Host("NEW.DAT").c_str(), host::ReadWrite, 0);
    ASSERT_TRUE(model);
    ASSERT_TRUE(file);
    EXPECT_EQ(host::CopyAttributes(model, file), 0) << host::ErrorText(host::LastError());
    EXPECT_EQ(host::Close(file), 0);
    EXPECT_EQ(host::Close(model), 0);
    EXPECT_NE(GetFileAttributesW(WideOf(T.Host("NEW.DAT")).c_str()) & FILE_ATTRIBUTE_HIDDEN, 0u);
    EXPECT_EQ(DaclOf(T.Host("NEW.DAT")), before);
}
