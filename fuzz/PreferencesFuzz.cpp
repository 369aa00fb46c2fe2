// The preference store: any bytes as its file. Loading must not fail hard;
// what it keeps must save and load back to the same entries.

#include <cstddef>
#include <cstdint>
#include <fstream>

#include "FuzzWorld.h"
#include "platform/Clock.h"
#include "platform/Log.h"
#include "platform/Preferences.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const auto dir = sotka::fuzz::ScratchDir() / "prefs";
    std::filesystem::remove_all(dir);
    std::filesystem::create_directories(dir);
    const auto file = dir / "prefs.json";
    std::ofstream(file, std::ios::binary)
        .write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
    sotka::CapturingLog log;
    const sotka::ManualClock clock;
    sotka::FilePreferenceStore store(file, log, clock);
    const sotka::PreferenceEntries kept = store.Entries();
    store.SetInt("fuzz", 1);
    if (!store.Save()) return 0;
    const sotka::FilePreferenceStore again(file, log, clock);
    sotka::PreferenceEntries expected = kept;
    expected.erase("fuzz");
    sotka::PreferenceEntries got = again.Entries();
    got.erase("fuzz");
    if (got != expected) __builtin_trap();
    return 0;
}
