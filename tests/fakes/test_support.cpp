#include "fakes/test_support.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <stdexcept>

#include <unistd.h>

namespace fs = std::filesystem;

TempDir::TempDir() {
    std::string pattern = (fs::temp_directory_path() / "lvlorder-test-XXXXXX").string();
    if (!mkdtemp(pattern.data())) throw std::runtime_error("mkdtemp failed");
    Path = fs::canonical(pattern).string();
}

TempDir::~TempDir() {
    std::error_code ec;
    fs::permissions(Path, fs::perms::owner_all, fs::perm_options::add, ec);
    fs::remove_all(Path, ec);
}

std::string TempDir::File(const std::string& name) const { return Path + "/" + name; }

std::string TempDir::Dos(const std::string& name) const { return DosFormOf(name.empty() ? Path : File(name)); }

void TempDir::Write(const std::string& name, const std::string& bytes) const {
    fs::path p = File(name);
    fs::create_directories(p.parent_path());
    std::ofstream out(p, std::ios::binary | std::ios::trunc);
    out << bytes;
}

std::string TempDir::Read(const std::string& name) const {
    std::ifstream in(File(name), std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

bool TempDir::Exists(const std::string& name) const {
    std::error_code ec;
    return fs::exists(File(name), ec);
}

void TempDir::MakeDir(const std::string& name) const { fs::create_directories(File(name)); }

ChangeDir::ChangeDir(const std::string& path) : Old(fs::current_path().string()) { fs::current_path(path); }
ChangeDir::~ChangeDir() {
    std::error_code ec;
    fs::current_path(Old, ec);
}

SetEnv::SetEnv(const std::string& name, const std::string& value, bool unset) : Name(name) {
    if (const char* old = std::getenv(name.c_str())) {
        HadOld = true;
        Old = old;
    }
    if (unset)
        unsetenv(name.c_str());
    else
        setenv(name.c_str(), value.c_str(), 1);
}
SetEnv::~SetEnv() {
    if (HadOld)
        setenv(Name.c_str(), Old.c_str(), 1);
    else
        unsetenv(Name.c_str());
}

std::string DosFormOf(const std::string& hostPath) {
    std::string dos = "C:";
    for (char c : hostPath) dos += (c == '/') ? '\\' : c;
    if (dos == "C:") dos += '\\';
    return dos;
}
