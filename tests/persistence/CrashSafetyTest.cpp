// A save interrupted at any moment leaves the old record or the new one,
// never a broken file: a child process saves over and over and is killed at
// random moments.

#include <csignal>
#include <gtest/gtest.h>
#include <random>
#include <sys/wait.h>
#include <unistd.h>

#include "TestWorld.h"
#include "persistence/GameSaveProfile.h"
#include "platform/AtomicFile.h"

namespace sotka {
namespace {

std::string Record(int money) {
    GameSaveProfile p;
    p.profile = -2;
    p.money = money;
    p.Date = "2026-03-10 09:00:00";
    // A full field makes the write take long enough to be caught midway.
    for (int i = 0; i < 469; ++i) p.tilesData += "AK";
    p.daysData = std::vector<std::string>(31, "None");
    return p.ToJson();
}

TEST(CrashSafetyTest, KillingASaveAtAnyMomentLeavesALoadableRecord) {
    test::TempDataDir data;
    const auto file = data.dir / "saves" / "save-2.txt";
    const std::string texts[2] = {Record(1), Record(2)};
    ASSERT_TRUE(WriteFileAtomically(file, texts[0]));
    std::mt19937 random(12345);
    CapturingLog log;
    for (int round = 0; round < 25; ++round) {
        const pid_t child = fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            for (int i = 0;; ++i) WriteFileAtomically(file, texts[i % 2]);
        }
        usleep(std::uniform_int_distribution<useconds_t>(200, 20000)(random));
        kill(child, SIGKILL);
        int status = 0;
        waitpid(child, &status, 0);
        const auto text = ReadTextFile(file);
        ASSERT_TRUE(text) << "round " << round;
        ASSERT_TRUE(*text == texts[0] || *text == texts[1]) << "round " << round << ": a torn save";
        ASSERT_TRUE(GameSaveProfile::LoadJson(file, log)) << "round " << round;
    }
    EXPECT_FALSE(log.Contains("Wrong Format"));
}

}  // namespace
}  // namespace sotka
