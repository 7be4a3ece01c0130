// The owners, groups and ACLs of the Windows host calls (see
// host_calls_windows.cpp): every file is the process's user's, and a copy
// takes its original's DACL and its hidden and system attributes.

#include "platform/host/host_windows_internal.h"

#include <aclapi.h>

#include <cstdlib>
#include <cstring>
#include <string>

namespace host {

using namespace windows;

namespace {

// Whether the volume of an open file keeps ACLs (FAT keeps none). A volume
// that does not say is tried.
bool KeepsAcls(HANDLE h) {
    DWORD flags = 0;
    if (!GetVolumeInformationByHandleW(h, nullptr, 0, nullptr, nullptr, &flags, nullptr, 0)) return true;
    return (flags & FILE_PERSISTENT_ACLS) != 0;
}

// A security call refused because the file system keeps no ACL there, or
// because the process lacks the right: the ACL is then left out, as POSIX
// leaves out an attribute it may not set.
bool AclLeftOut(DWORD error) {
    return error == ERROR_ACCESS_DENIED || error == ERROR_PRIVILEGE_NOT_HELD || error == ERROR_NOT_SUPPORTED ||
           error == ERROR_INVALID_FUNCTION;
}

// Gives the file open at to the DACL of the file open at from: its explicit
// entries, and its inheritance as it is there (a protected DACL stays
// protected, with none of the folder's entries; an unprotected one takes
// the entries the new file's folder passes on, as the file would have
// there). The owner stays the process's (giving a file away takes a
// privilege) and the audit list is not read (that takes one too). The
// handle at to was opened for its data: the DACL is set through a second
// handle of the same file opened for WRITE_DAC, which the file's creator
// has.
int CopyDacl(HANDLE from, HANDLE to) {
    if (!KeepsAcls(from) || !KeepsAcls(to)) return 0;
    PACL dacl = nullptr;
    PSECURITY_DESCRIPTOR descriptor = nullptr;
    DWORD error =
        GetSecurityInfo(from, SE_FILE_OBJECT, DACL_SECURITY_INFORMATION, nullptr, nullptr, &dacl, nullptr, &descriptor);
    if (error != ERROR_SUCCESS) return AclLeftOut(error) ? 0 : Fail(error);
    SECURITY_DESCRIPTOR_CONTROL control = 0;
    DWORD revision = 0;
    if (!GetSecurityDescriptorControl(descriptor, &control, &revision)) control = 0; // taken as unprotected
    const SECURITY_INFORMATION which =
        DACL_SECURITY_INFORMATION | ((control & SE_DACL_PROTECTED) != 0 ? PROTECTED_DACL_SECURITY_INFORMATION
                                                                        : UNPROTECTED_DACL_SECURITY_INFORMATION);
    HANDLE writer = ReOpenFile(to, WRITE_DAC | READ_CONTROL, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, 0);
    if (writer == INVALID_HANDLE_VALUE) {
        error = GetLastError();
    } else {
        // A DACL of none (everyone has every right) is set as none.
        error = SetSecurityInfo(writer, SE_FILE_OBJECT, which, nullptr, nullptr, dacl, nullptr);
        CloseHandle(writer);
        // Wine keeps a DACL as the host file's mode and answers a general
        // failure where the host's file system cannot change it (a FAT
        // folder through FUSE), though the volume says it keeps ACLs: one it
        // cannot keep.
        if (error == ERROR_GEN_FAILURE) error = ERROR_NOT_SUPPORTED;
    }
    LocalFree(descriptor);
    if (error != ERROR_SUCCESS) return AclLeftOut(error) ? 0 : Fail(error);
    return 0;
}

} // namespace

// The DACL, and the hidden and system attributes (read-only comes with the
// mode, SetPermissions). The attributes are set after the DACL, read-only as the new
// file had it before: Wine keeps a DACL as the Unix mode, which carries the
// read-only attribute too.
int CopyAttributes(Handle fromFile, Handle toFile) {
    HANDLE from = FileOf(fromFile), to = FileOf(toFile);
    if (from == INVALID_HANDLE_VALUE || to == INVALID_HANDLE_VALUE) return -1;
    FILE_BASIC_INFO model{}, before{};
    if (!GetFileInformationByHandleEx(from, FileBasicInfo, &model, sizeof model) ||
        !GetFileInformationByHandleEx(to, FileBasicInfo, &before, sizeof before))
        return Fail(GetLastError());
    if (CopyDacl(from, to) < 0) return -1;
    const DWORD kept = FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM;
    return SetAttributes(to, kept | FILE_ATTRIBUTE_READONLY,
                         (model.FileAttributes & kept) | (before.FileAttributes & FILE_ATTRIBUTE_READONLY));
}

// Every file is the caller's here (OpenFileFacts's owner is 0, and so is the
// process): a run is never refused for want of ownership.
std::uint32_t EffectiveUser() { return 0; }

// The name of the user the process runs as (the only user a file's facts
// name here), as the session gives it (USERNAME).
int UserName(std::uint32_t, char* buffer, std::size_t size) {
    const wchar_t* wide = _wgetenv(L"USERNAME");
    if (wide == nullptr || *wide == L'\0') return FailWith(ErrorKind::NotFound);
    const std::string name = Utf8(wide);
    if (name.size() + 1 > size) return FailWith(ErrorKind::BufferTooSmall);
    std::memcpy(buffer, name.c_str(), name.size() + 1);
    return 0;
}

// Files have no groups here (OpenFileFacts's group is 0): any is the process's.
bool InGroup(std::uint32_t) { return true; }

int GroupName(std::uint32_t, char*, std::size_t) { return FailWith(ErrorKind::NotFound); }

} // namespace host
