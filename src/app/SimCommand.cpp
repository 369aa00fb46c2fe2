// `sotka sim`: the soak and the balance bot, an entry point of their own.

#include "app/SimCommand.h"

#include <cstdlib>
#include <cstring>
#include <iostream>
#include <optional>
#include <string_view>

#include "app/Sim.h"
#include "platform/DataFiles.h"

namespace sotka {
namespace {

// Empty text leaves `end` at the start and "12x" leaves it on the x, so both answer nothing. A
// number too big for strtoll comes back as its largest value, which the `high` of both callers
// then rejects. The range is tested before the cast to long.
std::optional<long> Number(const char* text, long low, long high) {
    char* end = nullptr;
    const long long v = std::strtoll(text, &end, 10);
    if (end == text || *end != '\0' || v < low || v > high) return std::nullopt;
    return static_cast<long>(v);
}

// 2 keeps a badly written command apart from the 0 or 1 that CheckSave and RunSim answer.
int SimUsage() {
    std::cerr << "usage: sotka sim [--days N] [--seed S] [--bot greedy] [--verbose]\n"
                 "                 [--data-dir DIR] [--journal FILE]\n"
                 "       sotka sim --check-save DIR --journal FILE\n";
    return 2;
}

}  // namespace

int RunSimCommand(int argc, char** argv) {
    SimOptions options;
    std::filesystem::path check;
    for (int i = 2; i < argc; ++i) {
        const std::string_view a = argv[i];
        // An option that needs a value but stands last matches no branch below and ends in the
        // usage text, so `argv[++i]` stays within argc.
        const bool hasValue = i + 1 < argc;
        if (a == "--days" && hasValue) {
            const auto v = Number(argv[++i], 1, 10'000'000);
            if (!v) return SimUsage();
            options.days = *v;
        } else if (a == "--seed" && hasValue) {
            const auto v = Number(argv[++i], 0, 1'000'000'000'000L);
            if (!v) return SimUsage();
            options.seed = static_cast<std::uint64_t>(*v);
        } else if (a == "--bot" && hasValue) {
            if (std::string_view(argv[++i]) != "greedy") return SimUsage();
            options.player = SimOptions::Player::Greedy;
        } else if (a == "--verbose") {
            options.verbose = true;
        } else if (a == "--data-dir" && hasValue) {
            options.dataDir = argv[++i];
        } else if (a == "--journal" && hasValue) {
            options.journal = argv[++i];
        } else if (a == "--check-save" && hasValue) {
            check = argv[++i];
        } else {
            return SimUsage();
        }
    }
    // Decided only after the loop, so --journal may stand before or after --check-save. The check
    // plays nothing: --days, --seed and --bot are still parsed but have no effect on it.
    if (!check.empty()) {
        if (options.journal.empty()) return SimUsage();
        return CheckSave(GameDataRoot(), check, options.journal, std::cerr);
    }
    return RunSim(GameDataRoot(), options, std::cout, std::cerr);
}

}  // namespace sotka
