/*
 * Runs the storage layer against real folders and real system errors: the choice of data folder,
 * whole-file replacement, setting damaged files aside, and the preference stores. Tests that write
 * files do so inside their own ScratchDir, while EnvGuard and FileSizeLimit change process-wide
 * state and put it back when they leave scope. A failure is staged first and then judged by return
 * values, error text, captured log lines and the folder listing. Preferences count as saved only
 * when a second store opened on the same path can read them.
 */
#include <atomic>
#include <cmath>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <gtest/gtest.h>
#include <limits>
#include <memory>
#include <optional>
#include <pwd.h>
#include <set>
#include <string>
#include <sys/resource.h>
#include <unistd.h>
#include <vector>

#include <nlohmann/json.hpp>

#include "platform/AppData.h"
#include "platform/AtomicFile.h"
#include "platform/Clock.h"
#include "platform/DataFiles.h"
#include "platform/Log.h"
#include "platform/Preferences.h"

namespace sotka {
namespace {

namespace fs = std::filesystem;
using namespace std::string_literals;

// A fresh folder per test; CTest runs tests as parallel processes.
class ScratchDir {
public:
    // The process id keeps parallel test processes apart and the counter keeps apart several
    // folders made by one test, such as those in the loops over store kinds or broken texts. The
    // test name is only there to help a reader of the temp folder.
    ScratchDir() {
        static std::atomic<int> counter{0};
        const auto* test = ::testing::UnitTest::GetInstance()->current_test_info();
        std::string name = "sotka-stores-" + std::to_string(::getpid()) + "-" + std::to_string(counter++);
        if (test) name += "-"s + test->name();
        for (char& c : name) {
            // Names of parameterised tests contain a slash, which would otherwise turn the name
            // into nested folders.
            if (c == '/') c = '_';
        }
        path_ = fs::temp_directory_path() / name;
        fs::create_directories(path_);
    }
    ~ScratchDir() {
        // The error_code overloads keep file system errors from throwing out of a destructor,
        // which would end the test process.
        std::error_code ec;
        // A test may leave a folder read-only; the clean-up must still work.
        for (auto it = fs::recursive_directory_iterator(path_, ec); !ec && it != fs::recursive_directory_iterator();
             it.increment(ec)) {
            if (it->is_directory(ec)) fs::permissions(it->path(), fs::perms::owner_all, fs::perm_options::add, ec);
        }
        // The iterator visits what is inside path_ but not path_ itself, and removing entries
        // needs write permission on the folder that holds them.
        fs::permissions(path_, fs::perms::owner_all, fs::perm_options::add, ec);
        fs::remove_all(path_, ec);
    }
    const fs::path& operator*() const { return path_; }
    fs::path operator/(const std::string& child) const { return path_ / child; }

private:
    fs::path path_;
};

// Returns bare names of the direct entries as a set, so comparisons do not depend on the order in
// which the system lists them. It throws if the folder cannot be read, which is why the staged
// read-only folders keep their read and execute bits.
std::set<std::string> Listing(const fs::path& folder) {
    std::set<std::string> names;
    for (const auto& entry : fs::directory_iterator(folder)) names.insert(entry.path().filename().string());
    return names;
}

// Writes directly, not through the code under test. The parent folder must exist, and a failure is
// silent.
void Put(const fs::path& file, const std::string& text) { std::ofstream(file, std::ios::binary) << text; }

// Root ignores permission bits, so a read-only folder only blocks writes for
// other users.
bool FolderRefusesWrites(const fs::path& folder) {
    const fs::path probe = folder / "probe";
    // The temporary stream is closed as soon as the condition has been evaluated, so the probe is
    // no longer open when it is removed.
    if (std::ofstream(probe)) {
        fs::remove(probe);
        return false;
    }
    return true;
}

// Makes every file write past `bytes` fail with EFBIG instead of a signal,
// whatever the user running the tests.
class FileSizeLimit {
public:
    explicit FileSizeLimit(rlim_t bytes) {
        // The signal has to be ignored before the limit drops, because the default action of
        // SIGXFSZ ends the process on the first write that is too long.
        oldHandler_ = std::signal(SIGXFSZ, SIG_IGN);
        getrlimit(RLIMIT_FSIZE, &old_);
        rlimit limit = old_;
        // Only the soft limit is lowered. The hard limit stays as it was, so the destructor can
        // raise the soft one again without privileges.
        limit.rlim_cur = bytes;
        setrlimit(RLIMIT_FSIZE, &limit);
    }
    ~FileSizeLimit() {
        // Undone in reverse order, so there is no moment with the low limit and the default signal
        // action together.
        setrlimit(RLIMIT_FSIZE, &old_);
        std::signal(SIGXFSZ, oldHandler_);
    }

private:
    rlimit old_{};
    void (*oldHandler_)(int) = nullptr;
};

// Restores the variables the data folder is chosen from.
class EnvGuard {
public:
    EnvGuard() {
        for (const char* name : kNames) {
            const char* value = std::getenv(name);
            // The value is copied because a later setenv may invalidate the pointer from getenv.
            // An empty optional records that the variable was unset, which differs from being set
            // to an empty text.
            saved_.push_back(value ? std::optional<std::string>(value) : std::nullopt);
        }
    }
    ~EnvGuard() {
        // saved_ was filled in the order of kNames, so the same index names the variable and its
        // old value.
        for (std::size_t i = 0; i < saved_.size(); ++i) Set(kNames[i], saved_[i] ? saved_[i]->c_str() : nullptr);
    }
    static void Set(const char* name, const char* value) {
        if (value) {
            setenv(name, value, 1);
        } else {
            unsetenv(name);
        }
    }
    // Only these names are saved and restored, so a variable that a test changes through Set has
    // to be listed here.
    static constexpr const char* kNames[] = {"SOTKA_DATA_DIR", "XDG_DATA_HOME", "HOME"};

private:
    std::vector<std::optional<std::string>> saved_;
};

// The home folder from the password database for the real user id, or "." when there is no entry
// or its folder is empty. The table below expects it when HOME gives nothing usable.
fs::path AccountHome() {
    const passwd* entry = getpwuid(getuid());
    return entry && entry->pw_dir && *entry->pw_dir ? fs::path(entry->pw_dir) : fs::path(".");
}

TEST(AppDataTest, DataFolderComesFromTheFirstUsableVariable) {
    struct Case {
        const char* sotka;  // nullptr: unset
        const char* xdg;
        const char* home;
        fs::path expected;
    };
    // Each row reads from left to right until a variable is usable. The first variable is taken as
    // it stands, even when relative, and gets no "sotka" suffix. The second must be an absolute
    // path: "/x" gives "/x/sotka", but "rel/x" is passed over and the answer comes from HOME as
    // "/h/.local/share/sotka". An empty value counts the same as an unset one in all three
    // columns.
    const Case cases[] = {
        {"/d/own", "/x", "/h", "/d/own"},
        {"rel/own", "/x", "/h", "rel/own"},
        {"", "/x", "/h", "/x/sotka"},
        {nullptr, "/x", "/h", "/x/sotka"},
        {nullptr, "rel/x", "/h", "/h/.local/share/sotka"},
        {nullptr, "", "/h", "/h/.local/share/sotka"},
        {nullptr, nullptr, "/h", "/h/.local/share/sotka"},
        {nullptr, nullptr, "", AccountHome() / ".local/share/sotka"},
        {nullptr, nullptr, nullptr, AccountHome() / ".local/share/sotka"},
    };
    EnvGuard guard;
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string("SOTKA_DATA_DIR=") + (c.sotka ? c.sotka : "(unset)") +
                     " XDG_DATA_HOME=" + (c.xdg ? c.xdg : "(unset)") + " HOME=" + (c.home ? c.home : "(unset)"));
        EnvGuard::Set("SOTKA_DATA_DIR", c.sotka);
        EnvGuard::Set("XDG_DATA_HOME", c.xdg);
        EnvGuard::Set("HOME", c.home);
        EXPECT_EQ(AppDataDir(), c.expected);
        EXPECT_EQ(SavesDir(), c.expected / "saves");
    }
}

TEST(AppDataTest, NamingTheFolderCreatesNothingAndTheFirstSaveCreatesItWithParents) {
    ScratchDir dir;
    EnvGuard guard;
    // setenv copies its text, so the temporary path may die at the end of this statement.
    EnvGuard::Set("SOTKA_DATA_DIR", (dir / "deep/data").c_str());
    const fs::path save = SavesDir() / "save1.txt";
    // SavesDir has already been called here, so this shows that asking for the path makes no
    // folders.
    EXPECT_FALSE(fs::exists(dir / "deep"));
    ASSERT_TRUE(WriteFileAtomically(save, "{}"));
    EXPECT_EQ(ReadTextFile(*dir / "deep/data/saves/save1.txt"), "{}");
}

TEST(AtomicFileTest, ReplacesTheWholeContentAndLeavesNoTemporaryFile) {
    ScratchDir dir;
    const fs::path file = dir / "save1.txt";
    const std::string big(3 << 20, 'x');  // more than one write(2) may take
    // The order matters because each text replaces the one before. A shorter text after a longer
    // one would expose a leftover tail, and the empty text comes straight after three mebibytes.
    // The s suffix keeps all 8 characters of the second text, where a plain literal would stop at
    // the zero byte.
    const std::string texts[] = {"first, longer text", "new\0text"s, big, ""};
    for (const std::string& text : texts) {
        std::string error;
        ASSERT_TRUE(WriteFileAtomically(file, text, &error)) << error;
        EXPECT_EQ(ReadTextFile(file), text);
        EXPECT_EQ(Listing(*dir), std::set<std::string>{"save1.txt"});
    }
}

// One way to make a write fail. arrange runs after the old content is in place and may point file
// at another path; reason is a fragment of the system's message for the error.
struct FailedWrite {
    const char* name;
    // Sabotages the write; answers false when this machine cannot stage it.
    std::function<bool(const fs::path& dir, fs::path& file)> arrange;
    rlim_t sizeLimit;    // 0: none
    const char* reason;  // expected in the error text
};

// GoogleTest finds this by argument-dependent lookup and prints the name; without it a failing
// case would be shown as raw bytes.
void PrintTo(const FailedWrite& failure, std::ostream* os) { *os << failure.name; }

class AtomicFileFailureTest : public ::testing::TestWithParam<FailedWrite> {};

TEST_P(AtomicFileFailureTest, KeepsWhatWasThereReportsWhyAndCleansUp) {
    ScratchDir dir;
    fs::path file = dir / "save1.txt";
    ASSERT_TRUE(WriteFileAtomically(file, "old"));
    if (!GetParam().arrange(*dir, file)) GTEST_SKIP() << "cannot stage this failure here (running as root?)";
    // Taken after the sabotage, because staging may itself add entries such as "taken" or "plain".
    // The comparison at the end then covers only what the write did.
    const auto before = Listing(*dir);
    const auto oldText = ReadTextFile(file);

    std::string error;
    bool written = false;
    bool writtenUnasked = false;
    {
        // Scoped tightly: no test output may be cut by the limit.
        std::optional<FileSizeLimit> limit;
        // The optional lets the limit exist for some cases only, and the closing brace lifts it
        // before the first expectation can print.
        if (GetParam().sizeLimit) limit.emplace(GetParam().sizeLimit);
        written = WriteFileAtomically(file, "new text, longer than the limit", &error);
        // The error argument may be left out, and the failure is still reported by the return
        // value.
        writtenUnasked = WriteFileAtomically(file, "again, nobody asks why");
    }
    EXPECT_FALSE(written);
    EXPECT_FALSE(writtenUnasked);
    EXPECT_NE(error.find(GetParam().reason), std::string::npos) << error;
    EXPECT_EQ(ReadTextFile(file), oldText);
    EXPECT_EQ(Listing(*dir), before) << "a temporary file was left behind";
}

// Each case breaks a different part of the write: creating a file in the folder, replacing the
// target, storing the bytes, and making the parent folder. In FileCannotGrow the text has 31
// characters against a limit of 4 bytes, so the write is cut short while the old file must stay
// whole.
INSTANTIATE_TEST_SUITE_P(
    Sabotage, AtomicFileFailureTest,
    ::testing::Values(FailedWrite{"ReadOnlyFolder",
                                  [](const fs::path& dir, fs::path&) {
                                      // Read and execute still allow listing the folder and
                                      // reading the old file, but nothing can be created in it.
                                      // ScratchDir adds the write permission back when it cleans
                                      // up.
                                      fs::permissions(dir, fs::perms::owner_read | fs::perms::owner_exec);
                                      return FolderRefusesWrites(dir);
                                  },
                                  0, "Permission denied"},
                      FailedWrite{"TargetIsAFolder",
                                  [](const fs::path& dir, fs::path& file) {
                                      file = dir / "taken";
                                      // The entry inside keeps the target folder from being empty,
                                      // so it cannot simply be removed to make room.
                                      fs::create_directories(file / "inside");
                                      return true;
                                  },
                                  0, "Is a directory"},
                      FailedWrite{"FileCannotGrow", [](const fs::path&, fs::path&) { return true; }, 4,
                                  "File too large"},
                      FailedWrite{"ParentIsAFile",
                                  [](const fs::path& dir, fs::path& file) {
                                      Put(dir / "plain", "plain");
                                      // The path runs through a plain file, so its parent can be
                                      // neither used nor created as a folder.
                                      file = dir / "plain" / "prefs.json";
                                      return true;
                                  },
                                  0, "Not a directory"}),
    [](const ::testing::TestParamInfo<FailedWrite>& param) { return std::string(param.param.name); });

TEST(AtomicFileTest, SetAsideTakesATimeStampedNameAndCountsUpWhenTaken) {
    ScratchDir dir;
    const fs::path file = dir / "save1.txt";
    // The fixed time gives each round the same stamp, 20260102-030405, which forces the names to
    // collide.
    const LocalDateTime now{2026, 1, 2, 3, 4, 5};
    const std::string expected[] = {"save1.txt.unreadable-20260102-030405", "save1.txt.unreadable-20260102-030405-1",
                                    "save1.txt.unreadable-20260102-030405-2"};
    for (const std::string& name : expected) {
        // The file is made anew each round with its own text, because the round before moved it
        // away.
        Put(file, "broken " + name);
        const auto aside = SetAsideUnreadable(file, now);
        ASSERT_TRUE(aside);
        EXPECT_EQ(*aside, dir / name);
        EXPECT_FALSE(fs::exists(file));
    }
    // Read back only after all three rounds, so an earlier copy overwritten by a later one would
    // show up here.
    for (const std::string& name : expected) EXPECT_EQ(ReadTextFile(dir / name), "broken " + name);

    std::string error;
    EXPECT_FALSE(SetAsideUnreadable(dir / "missing.txt", now, &error));
    EXPECT_NE(error.find("No such file"), std::string::npos) << error;
}

// Gives the stamp 20261223-101500 in the names of files set aside by the preference tests.
const LocalDateTime kNow{2026, 12, 23, 10, 15, 0};

// Builds one kind of store behind the common interface, so that the same expectations run against
// each kind. The memory store ignores both arguments.
struct StoreKind {
    const char* name;
    std::function<std::unique_ptr<IPreferenceStore>(const fs::path& file, ILog& log)> make;
};

const StoreKind kStoreKinds[] = {
    {"memory", [](const fs::path&, ILog&) { return std::make_unique<MemoryPreferenceStore>(); }},
    {"file", [](const fs::path& file,
                ILog& log) { return std::make_unique<FilePreferenceStore>(file, log, ManualClock(FromLocal(kNow))); }},
};

TEST(PreferencesTest, AKeyAnswersOnlyInTheTypeItWasLastSetWith) {
    for (const StoreKind& kind : kStoreKinds) {
        SCOPED_TRACE(kind.name);
        ScratchDir dir;
        CapturingLog log;
        auto store = kind.make(dir / "prefs.json", log);
        store->SetInt("i", 5);
        store->SetFloat("f", 2.0f);
        store->SetString("s", "7");
        store->SetString("retyped", "text");
        // The new type replaces the old entry instead of standing beside it, so the text can no
        // longer be read under this key.
        store->SetInt("retyped", 3);

        EXPECT_EQ(store->GetInt("i", -1), 5);
        // The int 5 is not converted to 5.0. The defaults in these calls differ from the stored
        // values, so a fallback cannot be mistaken for a hit.
        EXPECT_EQ(store->GetFloat("i", -1.5f), -1.5f);
        EXPECT_EQ(store->GetString("i", "dflt"), "dflt");
        EXPECT_EQ(store->GetFloat("f", -1.5f), 2.0f);
        EXPECT_EQ(store->GetInt("f", -1), -1);
        EXPECT_EQ(store->GetString("s", "dflt"), "7");
        EXPECT_EQ(store->GetInt("s", -1), -1);
        EXPECT_EQ(store->GetInt("retyped", -1), 3);
        EXPECT_EQ(store->GetString("retyped", "dflt"), "dflt");
        EXPECT_EQ(store->GetInt("missing"), 0);
        EXPECT_EQ(store->GetFloat("missing"), 0.0f);
        EXPECT_EQ(store->GetString("missing"), "");
        EXPECT_FALSE(store->HasKey("missing"));
        // Asking for a missing key or the wrong type is normal use and leaves no log line.
        EXPECT_TRUE(log.lines.empty());
    }
}

TEST(PreferencesTest, DumpIsSortedByKeyAndKeepsTheTypes) {
    MemoryPreferenceStore store;
    store.SetString("c", "x");
    store.SetInt("b", 1);
    store.SetFloat("a", 0.5f);
    store.SetFloat("d", 2.0f);  // a whole float is still a float
    EXPECT_EQ(store.ToJson().dump(), R"({"a":0.5,"b":1,"c":"x","d":2.0})");
}

// Every change reaches the file by itself: none of these tests call Save()
// before reopening, as a crash would not.
TEST(PreferencesTest, EveryTypeAndEveryValueSurvivesReopeningTheFile) {
    ScratchDir dir;
    CapturingLog log;
    const ManualClock clock(FromLocal(kNow));
    const fs::path file = dir / "prefs.json";
    // 0.1f and one third show whether enough digits are written, and the limits show whether the
    // range holds. JSON numbers have no form for infinity or NaN, so the last three have to be
    // carried in some other way.
    const float floats[] = {0.1f,
                            1.0f / 3.0f,
                            1.0f,
                            -0.0f,
                            std::numeric_limits<float>::min(),
                            std::numeric_limits<float>::denorm_min(),
                            std::numeric_limits<float>::max(),
                            std::numeric_limits<float>::lowest(),
                            std::numeric_limits<float>::infinity(),
                            -std::numeric_limits<float>::infinity(),
                            std::numeric_limits<float>::quiet_NaN()};
    const int ints[] = {0, -1, std::numeric_limits<int>::min(), std::numeric_limits<int>::max()};
    const std::string strings[] = {"", "plain", "кириллица и 🌱", "quote \" backslash \\ newline \n tab \t",
                                   "nul\0inside"s};
    {
        FilePreferenceStore store(file, log, clock);
        store.SetFloat("f-1", 0.0f);  // then -0.0 over it must still be a change
        for (std::size_t i = 0; i < std::size(floats); ++i) store.SetFloat("f" + std::to_string(i), floats[i]);
        for (std::size_t i = 0; i < std::size(ints); ++i) store.SetInt("i" + std::to_string(i), ints[i]);
        for (std::size_t i = 0; i < std::size(strings); ++i) store.SetString("s" + std::to_string(i), strings[i]);
        store.SetString("ключ 🌱 \"key\"", "utf-8 key");
        store.SetInt("gone", 1);
        store.DeleteKey("gone");
        // Deleting a key that does not exist is allowed and must not disturb the others.
        store.DeleteKey("never there");
        // -0.0f == 0.0f is true, so a store that skipped unchanged values by comparing with ==
        // would lose this write. The sign bit is checked after reopening.
        store.SetFloat("f-1", -0.0f);
    }
    FilePreferenceStore reopened(file, log, clock);
    for (std::size_t i = 0; i < std::size(floats); ++i) {
        SCOPED_TRACE(floats[i]);
        ASSERT_TRUE(reopened.HasKey("f" + std::to_string(i)));
        const float back = reopened.GetFloat("f" + std::to_string(i), 42.0f);
        // NaN is not equal to itself, so it needs its own test; the sign bit below is checked
        // because == cannot tell the two zeros apart.
        if (std::isnan(floats[i])) {
            EXPECT_TRUE(std::isnan(back));
        } else {
            EXPECT_EQ(back, floats[i]);
            EXPECT_EQ(std::signbit(back), std::signbit(floats[i]));
        }
        // The type has to survive the file as well: a key saved as a float still gives the default
        // when read as an int.
        EXPECT_EQ(reopened.GetInt("f" + std::to_string(i), 42), 42);
    }
    EXPECT_TRUE(std::signbit(reopened.GetFloat("f-1", 1.0f)));
    for (std::size_t i = 0; i < std::size(ints); ++i) EXPECT_EQ(reopened.GetInt("i" + std::to_string(i), 42), ints[i]);
    for (std::size_t i = 0; i < std::size(strings); ++i) {
        EXPECT_EQ(reopened.GetString("s" + std::to_string(i), "default"), strings[i]);
    }
    EXPECT_EQ(reopened.GetString("ключ 🌱 \"key\""), "utf-8 key");
    EXPECT_FALSE(reopened.HasKey("gone"));
    // 11 floats, 4 ints and 5 strings make 20; the two extra entries are "f-1" and the key with
    // the emoji, while "gone" must not be counted.
    EXPECT_EQ(reopened.Entries().size(), std::size(floats) + std::size(ints) + std::size(strings) + 2);

    // DeleteAll reaches the disk by itself too. The file stays in place but holds no entries.
    reopened.DeleteAll();
    EXPECT_TRUE(FilePreferenceStore(file, log, clock).Entries().empty());
    EXPECT_EQ(Listing(*dir), std::set<std::string>{"prefs.json"});
    EXPECT_TRUE(log.lines.empty());
}

TEST(PreferencesTest, UnreadableFileIsSetAsideAndTheStoreStartsEmpty) {
    // The cases go from text that is not JSON at all to valid JSON with the wrong shape: a list at
    // the top, an unknown section, a value of the wrong type or one key under two types. Two are
    // out of range: 4294967296 is 2^32 and does not fit a 32-bit int, and 1e300 is beyond a float.
    // One bad value condemns the whole file, so nothing is loaded from it in part.
    const std::string texts[] = {
        "",
        "{\"ints\": {\"a\": 1}",
        "[1, 2]",
        R"({"ints": {"a": 1.5}})",
        R"({"ints": {"a": 4294967296}})",
        R"({"floats": {"a": "1.5"}})",
        R"({"floats": {"a": 1e300}})",
        R"({"strings": {"a": 1}})",
        R"({"ints": {"a": 1}, "strings": {"a": "x"}})",
        R"({"ints": [1]})",
        R"({"colours": {}})",
        "{\"strings\": {\"a\": \"\xff\"}}",
    };
    for (const std::string& text : texts) {
        SCOPED_TRACE(text);
        ScratchDir dir;
        CapturingLog log;
        const fs::path file = dir / "prefs.json";
        const fs::path aside = dir / "prefs.json.unreadable-20261223-101500";
        Put(file, text);

        FilePreferenceStore store(file, log, ManualClock(FromLocal(kNow)));
        EXPECT_TRUE(store.Entries().empty());
        ASSERT_EQ(log.lines.size(), 1u);
        EXPECT_EQ(log.lines[0].level, LogLevel::Warning);
        EXPECT_NE(log.lines[0].text.find(aside.string()), std::string::npos) << log.lines[0].text;
        EXPECT_EQ(ReadTextFile(aside), text);
        EXPECT_FALSE(fs::exists(file));

        // The store is usable straight away: this write makes a new prefs.json and leaves the copy
        // set aside untouched.
        store.SetInt("a", 2);
        EXPECT_EQ(ReadTextFile(aside), text);
        EXPECT_EQ(FilePreferenceStore(file, log, ManualClock()).GetInt("a"), 2);
    }
}

TEST(PreferencesTest, UnreadableFileThatCannotBeMovedIsNeverOverwritten) {
    ScratchDir dir;
    CapturingLog log;
    const fs::path file = dir / "prefs.json";
    Put(file, "{broken");
    // Renaming a file needs write permission on its folder, so the store can read the broken file
    // but cannot move it away.
    fs::permissions(*dir, fs::perms::owner_read | fs::perms::owner_exec);
    if (!FolderRefusesWrites(*dir)) GTEST_SKIP() << "the folder stays writable here (running as root?)";

    FilePreferenceStore store(file, log, ManualClock(FromLocal(kNow)));
    ASSERT_EQ(log.lines.size(), 1u);
    // An error here, where the file that could be moved gave only a warning, since from now on
    // changes are not kept on disk.
    EXPECT_EQ(log.lines[0].level, LogLevel::Error);
    store.SetInt("a", 2);
    // Values still work in memory for the life of the store, although Save reports failure.
    EXPECT_EQ(store.GetInt("a"), 2);
    EXPECT_FALSE(store.Save());
    fs::permissions(*dir, fs::perms::owner_all, fs::perm_options::add);
    // The refusal outlasts its cause. The folder is writable again, but this store still leaves
    // the broken file as it is.
    store.SetInt("b", 3);
    EXPECT_EQ(ReadTextFile(file), "{broken");
    EXPECT_EQ(Listing(*dir), std::set<std::string>{"prefs.json"});
}

TEST(PreferencesTest, FailedWriteIsLoggedAndMadeGoodBySave) {
    ScratchDir dir;
    CapturingLog log;
    const ManualClock clock(FromLocal(kNow));
    const fs::path file = dir / "prefs.json";
    FilePreferenceStore store(file, log, clock);
    {
        // Four bytes cannot hold the entry, so the write made by SetInt fails. The braces lift the
        // limit before anything else is written.
        FileSizeLimit limit(4);
        store.SetInt("lost?", 1);
    }
    ASSERT_EQ(log.lines.size(), 1u);
    EXPECT_EQ(log.lines[0].level, LogLevel::Error);
    // The second store shares the log, so a half-written file would be set aside and add a line;
    // the count at the end of the test is still 1.
    EXPECT_FALSE(FilePreferenceStore(file, log, clock).HasKey("lost?"));

    // The value stayed in memory after the failed write, so Save has something to write again.
    EXPECT_TRUE(store.Save());
    EXPECT_EQ(FilePreferenceStore(file, log, clock).GetInt("lost?"), 1);
    EXPECT_EQ(log.lines.size(), 1u);
}

TEST(PreferencesTest, TextThatIsNotUtf8IsRefusedAndDoesNotBlockLaterWrites) {
    ScratchDir dir;
    CapturingLog log;
    const ManualClock clock(FromLocal(kNow));
    const fs::path file = dir / "prefs.json";
    FilePreferenceStore store(file, log, clock);
    store.SetString("bad value", "\xff\xfe");
    // \xc3 opens a two-byte sequence that never finishes. Keys are checked as well as values, and
    // each refusal gives one warning.
    store.SetInt("bad key \xc3", 1);
    EXPECT_TRUE(store.Entries().empty());
    EXPECT_EQ(log.Count(LogLevel::Warning), 2u);

    // JSON output has to be valid UTF-8, so a bad text kept in memory would make this write and
    // the ones after it fail too.
    store.SetString("good", "ok");
    EXPECT_EQ(FilePreferenceStore(file, log, clock).GetString("good"), "ok");
}

}  // namespace
}  // namespace sotka
