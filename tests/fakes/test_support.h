#pragma once
// Temporary directories, files and environment for the tests.

#include <string>
#include <vector>

// A fresh directory under the system's temporary directory, removed with all
// it holds when the object goes.
struct TempDir {
    TempDir();
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;
    std::string Path;                                // host path, no trailing '/'
    std::string File(const std::string& name) const; // Path + "/" + name
    // The DOS form of a host path under it: "/tmp/x/A" -> "C:\tmp\x\A".
    std::string Dos(const std::string& name = "") const;
    void Write(const std::string& name, const std::string& bytes) const; // makes parent dirs
    std::string Read(const std::string& name) const;                     // "" when missing
    bool Exists(const std::string& name) const;
    void MakeDir(const std::string& name) const;
};

// Changes the working directory for the object's life.
struct ChangeDir {
    explicit ChangeDir(const std::string& path);
    ~ChangeDir();
    std::string Old;
};

// Sets (or, with unset, removes) an environment variable for the object's life.
struct SetEnv {
    SetEnv(const std::string& name, const std::string& value, bool unset = false);
    ~SetEnv();
    std::string Name, Old;
    bool HadOld = false;
};

std::string DosFormOf(const std::string& hostPath);
