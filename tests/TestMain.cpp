// The test binary's main: the whole run gets a temporary data folder, so no
// test ever reads or writes the player's own saves and preferences.

#include <cstdlib>
#include <filesystem>
#include <gtest/gtest.h>
#include <string>

int main(int argc, char** argv) {
    std::string tmpl = (std::filesystem::temp_directory_path() / "sotka-tests-XXXXXX").string();
    if (!mkdtemp(tmpl.data())) return 2;
    setenv("SOTKA_DATA_DIR", tmpl.c_str(), 1);
    ::testing::InitGoogleTest(&argc, argv);
    const int result = RUN_ALL_TESTS();
    std::error_code ec;
    std::filesystem::remove_all(tmpl, ec);
    return result;
}
