#include "run/run_fixture.h"

#include "dosservices/key_table.h"
#include "fakes/fake_memory.h"
#include "run/startup.h"

namespace {

class KeyTableLifetime : public BoardRun {
protected:
    void TearDown() override {
        BoardRun::TearDown();
        FakeMemoryReset();
    }
};

TEST_F(KeyTableLifetime, TheTableLivesFromStartToExit) {
    Levels({"Twit", "Sysop"});
    FakeMemoryReset();
    int before = FakeBlocksInUse;
    EXPECT_EQ(Run("A"), 0);
    EXPECT_EQ(FakeBlocksInUse, before);
    EXPECT_EQ(TableStates[1].Paragraphs, 0);
    EXPECT_EQ(::Run.TableNumber, 0);
}

TEST_F(KeyTableLifetime, MemoryRefusedEndsTheRunBeforeAnyFileIsTouched) {
    Levels({"Twit", "Sysop"});
    FakeMemoryReset();
    FakeFreeParagraphs = 100;
    EXPECT_EQ(Run("A"), 1);
    EXPECT_TRUE(SameBytes(Board.Read("SECLEVEL.DAT"), Original));
    EXPECT_FALSE(Board.Exists("SECLEVEL.OLD"));
    EXPECT_FALSE(Board.Exists("SECLEVEL.LST"));
    EXPECT_NE(Shown(22).find(">>PLEASE WRITE DOWN THE ERROR INFORMATION<<"), std::string::npos);
}

} // namespace
