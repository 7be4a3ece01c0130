// The extended attributes of a file copied to another, through libattr's
// attr_copy_fd: the program and the tests' host calls share it. On macOS the
// system's fcopyfile copies the ACL and the attributes; the BSDs' own calls
// (extattr) are not used, and a file there keeps none of them.

#include "platform/host/host_calls.h"

#include <cerrno>

#if defined(__APPLE__)
#include <copyfile.h>

namespace host {

int CopyAttributes(Handle from, Handle to) {
    return ::fcopyfile(static_cast<int>(from.Native), static_cast<int>(to.Native), nullptr,
                       COPYFILE_ACL | COPYFILE_XATTR) == 0
               ? 0
               : -1;
}

} // namespace host

#elif !defined(__linux__)

namespace host {

int CopyAttributes(Handle, Handle) { return 0; } // none kept (see above)

} // namespace host

#else
#include <attr/error_context.h>
#include <attr/libattr.h>
#include <sys/xattr.h>

namespace host {

namespace {

// The attributes that are copied: every one libattr's policy (the host's
// /etc/xattr.conf) does not mark to be skipped. The access ACL, which that
// policy leaves to a copy of the permissions, is copied with the rest, once
// the mode is set.
int CopyThisAttribute(const char* name, struct error_context* context) {
    return attr_copy_action(name, context) != ATTR_ACTION_SKIP;
}

bool NoAttributesHere(int err) { return err == ENOTSUP || err == EOPNOTSUPP || err == ENOSYS; }

} // namespace

// libattr's attr_copy_fd lists, sizes and copies the attributes; the errors
// it meets go to the error context, which keeps the first one that is not
// a file system without attributes or a refusal of one attribute.
namespace {
int CopyErrno = 0;
void NoteCopyError(struct error_context*, const char*, ...) {
    int err = errno;
    if (CopyErrno == 0 && !NoAttributesHere(err) && err != EPERM && err != EACCES) CopyErrno = err;
}
const char* NoQuote(struct error_context*, const char* text) { return text; }
void NoFree(struct error_context*, const char*) {}
} // namespace

namespace {

// The access ACL as the kernel keeps it: one attribute, which a file has
// only where it has more than its permission bits say.
constexpr const char* AccessAcl = "system.posix_acl_access";

// A new file takes an access ACL from its directory's default ACL; where
// the model has none, the file is left with none either, so that only its
// permission bits (already the model's; the group bits were the ACL's mask,
// which stays as the mode once the ACL is gone) say who may use it.
int DropAclTheModelHasNot(int fromFd, int toFd) {
    if (::fgetxattr(fromFd, AccessAcl, nullptr, 0) >= 0) return 0;
    if (errno != ENODATA) return NoAttributesHere(errno) ? 0 : -1;
    if (::fremovexattr(toFd, AccessAcl) == 0 || errno == ENODATA || NoAttributesHere(errno)) return 0;
    return -1;
}

} // namespace

int CopyAttributes(Handle from, Handle to) {
    const int fromFd = static_cast<int>(from.Native), toFd = static_cast<int>(to.Native);
    struct error_context context = {NoteCopyError, NoQuote, NoFree};
    CopyErrno = 0;
    int rc = ::attr_copy_fd(nullptr, fromFd, nullptr, toFd, CopyThisAttribute, &context);
    if (rc != 0 && CopyErrno != 0) {
        errno = CopyErrno;
        return -1;
    }
    return DropAclTheModelHasNot(fromFd, toFd);
}

} // namespace host
#endif
