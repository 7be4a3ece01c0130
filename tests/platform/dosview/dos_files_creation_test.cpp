// Creating a file never goes through a symbolic link: not to a regular file
// of one name (which the hard-link refusal would let through), nor to a name
// where nothing is yet (which the creation would make).

#include "platform/dosview/dos_platform.h"

#include "fakes/faulty_host_calls.h"
#include "fakes/test_support.h"
#include "platform/dosview/dos_files_fixture.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

using namespace platform;

namespace {

struct Creation : DosFilesFixture {};

struct Creator {
    const char* Label;
    int (*Create)(const std::string& dosPath, Failure& why); // 0, a service word or a run-time number
    int Refused;                                             // what a refusal gives
};

const Creator Creators[] = {
    {"CreateFile",
     [](const std::string& dosPath, Failure& why) {
         int handle = 0;
         why = CreateFile(dosPath, 0, handle);
         if (!why) CloseFile(handle);
         return WordOf(why);
     },
     261},
    {"CreateTextFile",
     [](const std::string& dosPath, Failure& why) {
         int channel = 0;
         why = CreateTextFile(dosPath, channel);
         if (!why) CloseTextFile(channel);
         return RunTimeNumberOf(why);
     },
     75},
};

TEST_F(Creation, NeverGoesThroughASymbolicLink) {
    T.Write("target", "keep");
    ASSERT_EQ(symlink(T.File("target").c_str(), T.File("LINK.LST").c_str()), 0);
    ASSERT_EQ(symlink(T.File("absent").c_str(), T.File("DANGLING.LST").c_str()), 0);
    for (const Creator& c : Creators) {
        SCOPED_TRACE(c.Label);
        struct stat st {};
        ASSERT_EQ(stat(T.File("target").c_str(), &st), 0);
        ASSERT_EQ(st.st_nlink, 1u) << "the target has one name: only the link refusal stands in the way";
        Failure why;
        EXPECT_EQ(c.Create(T.Dos("LINK.LST"), why), c.Refused);
        EXPECT_NE(why.Text().find("symbolic link"), std::string::npos) << why.Text();
        EXPECT_EQ(T.Read("target"), "keep");
        EXPECT_EQ(c.Create(T.Dos("DANGLING.LST"), why), c.Refused);
        EXPECT_FALSE(T.Exists("absent")) << "made through the link";
        // A name of its own is created.
        EXPECT_EQ(c.Create(T.Dos("OWN.LST"), why), 0);
        EXPECT_TRUE(T.Exists("OWN.LST"));
    }
}

} // namespace
