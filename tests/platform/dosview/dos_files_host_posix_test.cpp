// The host calls only Linux has, and their portable forms (built with
// LVLORDER_FALLBACKS), each as the DOS file view relies on it: the same
// test holds for both builds, with what each build's way must give. (POSIX
// hosts only: a Windows build has host calls of its own.)

#ifndef _WIN32

#include "platform/host/host_posix_calls.h"

#include "fakes/test_support.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <set>
#include <string>
#include <vector>

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

#ifdef LVLORDER_FALLBACKS
constexpr bool Portable = true;
#else
constexpr bool Portable = false;
#endif

int OpenIn(const TempDir& t, const std::string& name, int flags) {
    return ::open(t.File(name).c_str(), flags | O_CLOEXEC, 0644);
}

TEST(HostPosixCalls, APipeIsCloseOnExecAndNonBlockingAtBothEnds) {
    int fds[2] = {-1, -1};
    const int room = host::posix::OpenPipe(fds, 1 << 20);
    ASSERT_GE(room, PIPE_BUF);
    for (int fd : fds) {
        EXPECT_NE(::fcntl(fd, F_GETFD) & FD_CLOEXEC, 0);
        EXPECT_NE(::fcntl(fd, F_GETFL) & O_NONBLOCK, 0);
    }
    char byte = 0;
    EXPECT_EQ(::read(fds[0], &byte, 1), -1); // empty: no waiting
    EXPECT_EQ(errno, EAGAIN);
    EXPECT_EQ(::write(fds[1], "x", 1), 1);
    EXPECT_EQ(::read(fds[0], &byte, 1), 1);
    ::close(fds[0]);
    ::close(fds[1]);
}

// The portable forms refuse with the errors the DOS view takes for "not
// here", so that its own buffer paths run.
TEST(HostPosixCalls, CopiesAndSplicesAreTheHostsOrRefusedAsNotHere) {
    TempDir t;
    t.Write("A.DAT", "0123456789");
    int from = OpenIn(t, "A.DAT", O_RDONLY), to = OpenIn(t, "B.DAT", O_RDWR | O_CREAT);
    ASSERT_GE(from, 0);
    ASSERT_GE(to, 0);
    off_t in = 2, out = 0;
    const ssize_t copied = host::posix::CopyFileRange(from, &in, to, &out, 4);
    int fds[2];
    ASSERT_GE(host::posix::OpenPipe(fds, 4096), 0);
    in = 0;
    const ssize_t spliced = host::posix::Splice(from, &in, fds[1], nullptr, 4);
    if (Portable) {
        EXPECT_EQ(copied, -1);
        EXPECT_EQ(spliced, -1);
        EXPECT_EQ(errno, EINVAL);
        EXPECT_EQ(t.Read("B.DAT"), "");
    } else {
        EXPECT_EQ(copied, 4);
        EXPECT_EQ(in, 4);
        EXPECT_EQ(spliced, 4);
        EXPECT_EQ(t.Read("B.DAT"), "2345");
    }
    ::close(fds[0]);
    ::close(fds[1]);
    ::close(from);
    ::close(to);
}

TEST(HostPosixCalls, RenamingWithoutReplacingNeverTakesAnExistingName) {
    TempDir t;
    t.Write("NEW", "new");
    t.Write("TAKEN", "taken");
    EXPECT_EQ(host::posix::RenameNoReplace(AT_FDCWD, t.File("NEW").c_str(), AT_FDCWD, t.File("TAKEN").c_str()), -1);
    EXPECT_EQ(errno, EEXIST);
    EXPECT_EQ(t.Read("NEW"), "new");
    EXPECT_EQ(t.Read("TAKEN"), "taken");
    EXPECT_EQ(host::posix::RenameNoReplace(AT_FDCWD, t.File("NEW").c_str(), AT_FDCWD, t.File("FREE").c_str()), 0);
    EXPECT_EQ(t.Read("FREE"), "new");
    EXPECT_FALSE(t.Exists("NEW"));
    struct stat st;
    ASSERT_EQ(::stat(t.File("FREE").c_str(), &st), 0);
    EXPECT_EQ(st.st_nlink, 1u); // one name, not two
}

// Without an exchange the DOS view trades by a synced copy (ENOSYS).
TEST(HostPosixCalls, AnExchangeTradesTheNamesOrIsRefusedAsNotHere) {
    TempDir t;
    t.Write("A", "a");
    t.Write("B", "b");
    const int rc = host::posix::RenameExchange(AT_FDCWD, t.File("A").c_str(), t.File("B").c_str());
    if (Portable) {
        EXPECT_EQ(rc, -1);
        EXPECT_EQ(errno, ENOSYS);
        EXPECT_EQ(t.Read("A"), "a");
    } else {
        EXPECT_EQ(rc, 0);
        EXPECT_EQ(t.Read("A"), "b");
        EXPECT_EQ(t.Read("B"), "a");
    }
}

// The lock another process sees, whichever way it asks (a lock of the
// descriptor or of the process), for as long as the descriptor is open.
TEST(HostPosixCalls, ARecordLockIsSeenByAnotherProcess) {
    TempDir t;
    t.Write("SECLEVEL.DAT", "levels");
    const int fd = OpenIn(t, "SECLEVEL.DAT", O_RDWR);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(host::posix::LockRecords(fd), 0);
    std::vector<int> commands = {F_SETLK};
#ifdef F_OFD_SETLK
    commands.push_back(F_OFD_SETLK);
#endif
    for (int command : commands) {
        const pid_t child = ::fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            const int other = ::open(t.File("SECLEVEL.DAT").c_str(), O_RDONLY);
            struct flock lock = {};
            lock.l_type = F_RDLCK;
            lock.l_whence = SEEK_SET;
            const bool refused = ::fcntl(other, command, &lock) < 0 && (errno == EAGAIN || errno == EACCES);
            ::_exit(refused ? 0 : 1);
        }
        int status = 0;
        ASSERT_EQ(::waitpid(child, &status, 0), child);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "another process took a lock beside it";
    }
    ::close(fd);
}

// A lock looked at (a dry run's): another process's read lock and write lock
// are seen, whichever way it holds them, and none is taken.
TEST(HostPosixCalls, ARecordLockIsLookedAtAndNoneTaken) {
    TempDir t;
    t.Write("SECLEVEL.DAT", "levels");
    const int fd = OpenIn(t, "SECLEVEL.DAT", O_RDONLY);
    ASSERT_GE(fd, 0);
    EXPECT_EQ(host::posix::TestRecordLock(fd), 0);
    std::vector<int> commands = {F_SETLK};
#ifdef F_OFD_SETLK
    commands.push_back(F_OFD_SETLK);
#endif
    for (int command : commands) {
        for (short type : {short(F_RDLCK), short(F_WRLCK)}) {
            int ready[2], done[2];
            ASSERT_EQ(::pipe(ready), 0);
            ASSERT_EQ(::pipe(done), 0);
            const pid_t child = ::fork();
            ASSERT_GE(child, 0);
            if (child == 0) {
                ::close(done[1]); // the end comes when the test closes its own
                const int other = ::open(t.File("SECLEVEL.DAT").c_str(), type == F_RDLCK ? O_RDONLY : O_RDWR);
                struct flock lock = {};
                lock.l_type = type;
                lock.l_whence = SEEK_SET;
                const char held = ::fcntl(other, command, &lock) == 0 ? 'y' : 'n';
                (void)!::write(ready[1], &held, 1);
                char end;
                (void)!::read(done[0], &end, 1);
                ::_exit(0);
            }
            char held = 0;
            ASSERT_EQ(::read(ready[0], &held, 1), 1);
            EXPECT_EQ(held, 'y');
            EXPECT_EQ(host::posix::TestRecordLock(fd), -1) << command << " " << type;
            EXPECT_EQ(errno, EWOULDBLOCK);
            ::close(done[1]);
            int status = 0;
            ASSERT_EQ(::waitpid(child, &status, 0), child);
            for (int p : {ready[0], ready[1], done[0]}) ::close(p);
        }
    }
    // Nothing was taken: a write lock of another description goes through.
    const int writer = OpenIn(t, "SECLEVEL.DAT", O_RDWR);
    ASSERT_GE(writer, 0);
    EXPECT_EQ(host::posix::LockRecords(writer), 0);
    ::close(writer);
    ::close(fd);
}

TEST(HostPosixCalls, AFileAndADirectoryAreSynced) {
    TempDir t;
    t.Write("A", "a");
    const int file = OpenIn(t, "A", O_RDWR), dir = ::open(t.Path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    ASSERT_GE(file, 0);
    ASSERT_GE(dir, 0);
    EXPECT_EQ(host::posix::SyncToDisk(file), 0);
    EXPECT_EQ(host::posix::SyncToDisk(dir), 0);
    ::close(file);
    ::close(dir);
}

// The program's own terms from POSIX's: each errno the DOS view tells apart
// is its own kind, and its text stays strerror's, as the program printed it.
TEST(HostPosixCalls, ErrorsAreKindsWithTheHostsCodeAndText) {
    using host::ErrorKind;
    const struct {
        int Errno;
        ErrorKind Kind;
    } cases[] = {
        {ENOENT, ErrorKind::NotFound},
        {EEXIST, ErrorKind::Exists},
        {ENOTDIR, ErrorKind::NotADirectory},
        {EISDIR, ErrorKind::IsADirectory},
        {EACCES, ErrorKind::AccessDenied},
        {EPERM, ErrorKind::NotPermitted},
        {EROFS, ErrorKind::ReadOnly},
        {ENOSPC, ErrorKind::NoSpace},
        {EDQUOT, ErrorKind::Quota},
        {EFBIG, ErrorKind::FileTooLarge},
        {ENAMETOOLONG, ErrorKind::NameTooLong},
        {EMFILE, ErrorKind::TooManyOpen},
        {ENFILE, ErrorKind::TooManyOpen},
        {EMLINK, ErrorKind::TooManyLinks},
        {ELOOP, ErrorKind::SymbolicLink},
        {EAGAIN, ErrorKind::WouldBlock},
        {EWOULDBLOCK, ErrorKind::WouldBlock},
        {ETXTBSY, ErrorKind::InUse},
        {ENOSYS, ErrorKind::NotSupported},
        {EOPNOTSUPP, ErrorKind::NotSupported},
        {ENOLCK, ErrorKind::NotSupported},
        {EXDEV, ErrorKind::CrossDevice},
        {EINVAL, ErrorKind::Invalid},
        {EBADF, ErrorKind::BadDescriptor},
        {EINTR, ErrorKind::Interrupted},
        {ENOMEM, ErrorKind::NoMemory},
        {ENXIO, ErrorKind::NoDevice},
        {ERANGE, ErrorKind::BufferTooSmall},
        {EIO, ErrorKind::InputOutput},
        {EBUSY, ErrorKind::Other},
#ifdef ENOMEDIUM
        {ENOMEDIUM, ErrorKind::NoMedium},
#endif
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Errno);
        const host::Error err = host::posix::ErrorOfErrno(c.Errno);
        EXPECT_EQ(err.Kind, c.Kind);
        EXPECT_EQ(err.Code, c.Errno);
        EXPECT_EQ(host::posix::TextOf(err), std::strerror(c.Errno));
        // A kind the view finds for itself has a code of that kind (Other
        // has none of its own).
        if (c.Kind != ErrorKind::Other) {
            EXPECT_EQ(host::posix::ErrorOfKindHere(c.Kind).Kind, c.Kind);
        }
    }
    EXPECT_EQ(host::posix::TextOf(host::posix::ErrorOfKindHere(ErrorKind::NoSpace)), "No space left on device");
    errno = EXDEV;
    EXPECT_EQ(host::posix::CurrentError().Kind, ErrorKind::CrossDevice);
    host::posix::SetCurrentError(host::posix::ErrorOfKindHere(ErrorKind::IsADirectory));
    EXPECT_EQ(errno, EISDIR);
}

// The facts of a file as stat gives them, in the program's terms; the open
// flags and the working directory's handle as POSIX's.
TEST(HostPosixCalls, FactsFlagsAndListingsAreThoseOfPosix) {
    TempDir t;
    t.Write("A.DAT", "0123456789");
    ASSERT_EQ(::chmod(t.File("A.DAT").c_str(), 0640), 0);
    ASSERT_EQ(::symlink("A.DAT", t.File("LINK").c_str()), 0);
    struct stat st;
    ASSERT_EQ(::stat(t.File("A.DAT").c_str(), &st), 0);
    const host::FileFacts facts = host::posix::FactsOf(st);
    EXPECT_EQ(facts.Kind, host::FileKind::Regular);
    EXPECT_EQ(facts.Bytes, 10);
    EXPECT_EQ(facts.Links, 1u);
    EXPECT_EQ(facts.Permissions, 0640u);
    EXPECT_EQ(facts.Device, static_cast<std::uint64_t>(st.st_dev));
    EXPECT_EQ(facts.Index, static_cast<std::uint64_t>(st.st_ino));
    EXPECT_EQ(facts.Owner, static_cast<std::uint32_t>(st.st_uid));
#if defined(__APPLE__)
    const struct timespec &modified = st.st_mtimespec, &changed = st.st_ctimespec;
#else
    const struct timespec &modified = st.st_mtim, &changed = st.st_ctim;
#endif
    EXPECT_EQ(facts.Modified, modified.tv_sec * 1000000000LL + modified.tv_nsec);
    EXPECT_EQ(facts.Changed, changed.tv_sec * 1000000000LL + changed.tv_nsec);
    ASSERT_EQ(::lstat(t.File("LINK").c_str(), &st), 0);
    EXPECT_EQ(host::posix::FactsOf(st).Kind, host::FileKind::SymbolicLink);
    ASSERT_EQ(::stat(t.Path.c_str(), &st), 0);
    EXPECT_EQ(host::posix::FactsOf(st).Kind, host::FileKind::Directory);

    EXPECT_EQ(host::posix::Flags(host::ReadOnly), O_RDONLY);
    EXPECT_EQ(host::posix::Flags(host::WriteOnly | host::Create | host::Truncate), O_WRONLY | O_CREAT | O_TRUNC);
    EXPECT_EQ(host::posix::Flags(host::ReadWrite | host::Create | host::Exclusive | host::NoFollow | host::CloseOnExec),
              O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC);
    EXPECT_EQ(host::posix::Flags(host::ReadOnly | host::Directory | host::NonBlocking | host::NoTerminal),
              O_RDONLY | O_DIRECTORY | O_NONBLOCK | O_NOCTTY);
    EXPECT_EQ(host::posix::DirFd(host::WorkingDir), AT_FDCWD);
    EXPECT_EQ(host::posix::Whence(host::SeekFrom::End), SEEK_END);

    std::string listed;
    ASSERT_EQ(host::posix::ListDirectory(AT_FDCWD, t.Path.c_str(), listed), 0);
    ASSERT_TRUE(!listed.empty() && listed.back() == '\0'); // each name with its NUL
    std::vector<std::string> names;
    for (std::size_t at = 0; at < listed.size(); at = listed.find('\0', at) + 1)
        names.emplace_back(listed.c_str() + at);
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<std::string>{"A.DAT", "LINK"})); // "." and ".." left out
    // More entries than one read of the kernel's takes: each name once.
    const std::string many = t.File("many");
    ASSERT_EQ(::mkdir(many.c_str(), 0755), 0);
    for (int n = 0; n < 1500; ++n) {
        const int fd = ::open((many + "/a-longer-name-" + std::to_string(10000 + n)).c_str(),
                              O_CREAT | O_WRONLY | O_CLOEXEC, 0644);
        ASSERT_GE(fd, 0);
        ::close(fd);
    }
    ASSERT_EQ(host::posix::ListDirectory(AT_FDCWD, many.c_str(), listed), 0);
    std::set<std::string> seen;
    std::size_t count = 0;
    for (std::size_t at = 0; at < listed.size(); at = listed.find('\0', at) + 1, ++count)
        seen.insert(listed.c_str() + at);
    EXPECT_EQ(count, 1500u);
    EXPECT_EQ(seen.size(), 1500u);
    EXPECT_EQ(*seen.begin(), "a-longer-name-10000");
    EXPECT_EQ(*seen.rbegin(), "a-longer-name-11499");
    EXPECT_EQ(host::posix::ListDirectory(AT_FDCWD, t.File("NONE").c_str(), listed), -1);
    EXPECT_EQ(errno, ENOENT);
    EXPECT_TRUE(listed.empty());
}

} // namespace

#endif
