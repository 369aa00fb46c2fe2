// The desktop's browser opener hands the link to the program as one
// argument of its own: no character of it reaches a shell, and a link that
// is not https never starts anything.

#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <sstream>
#include <sys/stat.h>

#include "TestWorld.h"
#include "platform/BrowserOpener.h"

namespace sotka {
namespace {

class SpawnBrowserOpenerTest : public ::testing::Test {
protected:
    void SetUp() override {
        // A stand-in for xdg-open that writes down its arguments.
        std::ofstream(opener) << "#!/bin/sh\nprintf '%s\\n' \"$#\" \"$@\" > '" << out.string() << "'\n";
        chmod(opener.c_str(), 0755);
    }
    std::string Written() {
        std::ifstream in(out);
        std::stringstream s;
        s << in.rdbuf();
        return s.str();
    }
    test::TempDataDir dir;
    std::filesystem::path opener = dir.dir / "opener";
    std::filesystem::path out = dir.dir / "args.txt";
    CapturingLog log;
};

TEST_F(SpawnBrowserOpenerTest, TheLinkArrivesAsOneArgumentAndNothingInItRuns) {
    SpawnBrowserOpener browser(log, opener.string());
    const std::string pwned = (dir.dir / "pwned").string();
    const std::string link =
        "https://example.org/a;touch${IFS}" + pwned + "&b=$(touch${IFS}" + pwned + ")`touch${IFS}" + pwned + "`|id";
    ASSERT_TRUE(browser.OpenLink(link));
    EXPECT_EQ(browser.Reap(true), 0u);
    EXPECT_EQ(Written(), "1\n" + link + "\n");
    EXPECT_FALSE(std::filesystem::exists(pwned));
}

TEST_F(SpawnBrowserOpenerTest, ARefusedLinkStartsNothing) {
    SpawnBrowserOpener browser(log, opener.string());
    for (const char* link :
         {"file:///etc/passwd", "-https://example.org", "https://exa mple.org", "http://example.org"})
        EXPECT_FALSE(browser.OpenLink(link)) << link;
    browser.Reap(true);
    EXPECT_FALSE(std::filesystem::exists(out));
}

TEST_F(SpawnBrowserOpenerTest, AMissingOpenerIsReportedNotThrown) {
    SpawnBrowserOpener browser(log, (dir.dir / "no-such-opener").string());
    EXPECT_FALSE(browser.OpenLink("https://example.org"));
    EXPECT_EQ(log.Count(LogLevel::Warning), 1u);
}

}  // namespace
}  // namespace sotka
