// The settings: the record and its keys, the manager that applies it for
// the whole run, and the panel's controls.

#include <chrono>
#include <cmath>
#include <cstdlib>
#include <ctime>
#include <gtest/gtest.h>
#include <limits>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "calendar/RealTImeManager.h"
#include "persistence/SettingsManager.h"
#include "persistence/SettingsPanel.h"
#include "persistence/SettingsProfile.h"
#include "platform/Audio.h"
#include "platform/Preferences.h"
#include "platform/Scene.h"
#include "platform/Widgets.h"
#include "services/GameServices.h"
#include "ui/AudioManager.h"

namespace sotka {
namespace {

using namespace std::chrono_literals;
using Keys = SettingsProfile;

// The arguments run effects, master, music, not master first. Profile(0.25f, 0.8f, 0.5f, 3, false,
// true) is effects 0.25, master 0.8, music 0.5, day point 3, notifications off and skip armed.
SettingsProfile Profile(float effects, float master, float music, int point, bool notify, bool skip) {
    SettingsProfile p;
    p.effectsVolume = effects;
    p.masterVolume = master;
    p.musicVolume = music;
    p.newDayPoint = point;
    p.sendNotifications = notify;
    p.skipOne = skip;
    return p;
}

// ---- The record ----

TEST(SettingsProfileTest, AFreshRecordIsZeroAndAnEmptyStoreLoadsTheDefaults) {
    // A record built without Load is all zero and false, which differs from Defaults(). The
    // defaults arrive only through Load, which uses them for keys the store lacks, so a record
    // must be loaded before its volumes mean anything.
    SettingsProfile p;
    EXPECT_EQ(p, Profile(0, 0, 0, 0, false, false));
    MemoryPreferenceStore empty;
    p.Load(empty);
    EXPECT_EQ(p, Profile(0.5f, 1.0f, 0.5f, 2, true, false));
    EXPECT_EQ(p, SettingsProfile::Defaults());
    EXPECT_TRUE(empty.Entries().empty()) << "loading writes nothing";
}

TEST(SettingsProfileTest, SaveWritesTheSixKeysWithTheirTypesAndLoadReadsThemBack) {
    // The second record holds day point 7, which the day-point table does not know. It must still
    // come back as 7: the record stores the index unchecked, and the check belongs to whoever
    // turns the index into a time.
    for (const SettingsProfile& p : {Profile(0.25f, 0.75f, 0.125f, 3, true, true), Profile(0, 1, 0, 7, false, false)}) {
        MemoryPreferenceStore store;
        EXPECT_TRUE(p.Save(store));
        // Entries compare by type as well as value: volumes are floats, the day point is an int,
        // and the two booleans are the ints 1 and 0.
        const PreferenceEntries expected = {
            {"effectsVolume", p.effectsVolume},
            {"masterVolume", p.masterVolume},
            {"musicVolume", p.musicVolume},
            {"newDayPoint", p.newDayPoint},
            {"sendNotifications", p.sendNotifications ? 1 : 0},
            {"skipOne", p.skipOne ? 1 : 0},
        };
        EXPECT_EQ(store.Entries(), expected);
        SettingsProfile back;
        back.Load(store);
        EXPECT_EQ(back, p);
        const SettingsProfile copy(p);
        EXPECT_EQ(copy, p);
    }
}

TEST(SettingsProfileTest, ABooleanIsTrueOnlyWhenItsKeyHoldsOne) {
    // The same stored value goes under both boolean keys, because their defaults differ. A missing
    // key gives true for notifications and false for the skip, while a stored 2 or -1 gives false
    // for both: a wrong number is not replaced by the default.
    const struct {
        const char* what;
        std::optional<PreferenceValue> stored;
        bool sendNotifications;
        bool skipOne;
    } cases[] = {
        {"missing", std::nullopt, true, false},
        {"1", 1, true, true},
        {"0", 0, false, false},
        {"2", 2, false, false},
        {"-1", -1, false, false},
        {"a float is not an int", 1.0f, true, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        MemoryPreferenceStore store;
        // An empty optional leaves both keys out of the store, which is the "missing" case. The
        // float case ends the same way, since a value of the wrong type counts as no value and
        // each flag takes its own default.
        if (c.stored) {
            store.SetValue(Keys::kSendNotificationsKey, *c.stored);
            store.SetValue(Keys::kSkipOneKey, *c.stored);
        }
        SettingsProfile p;
        p.Load(store);
        EXPECT_EQ(p.sendNotifications, c.sendNotifications);
        EXPECT_EQ(p.skipOne, c.skipOne);
    }
}

TEST(SettingsProfileTest, AHandEditedVolumeNeverLeavesZeroToOne) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    // Finite values are clamped to the nearer end, so 1.5 loads as 1 and -0.2 as 0. NaN and
    // infinity give the default instead: -inf loads as 1, where a plain clamp would give 0.
    const struct {
        float stored;
        float loaded;  // for master, whose default is 1
    } cases[] = {{0.25f, 0.25f}, {1.5f, 1.0f}, {-0.2f, 0.0f}, {nan, 1.0f}, {-inf, 1.0f}, {0.0f, 0.0f}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.stored);
        MemoryPreferenceStore store;
        store.SetFloat(Keys::kMasterVolumeKey, c.stored);
        SettingsProfile p;
        p.Load(store);
        EXPECT_EQ(p.masterVolume, c.loaded);
    }
}

TEST(SettingsProfileTest, ClearDeletesTheSixKeysAndNothingElse) {
    MemoryPreferenceStore store;
    Profile(0.1f, 0.2f, 0.3f, 1, false, true).Save(store);
    // A key that is no setting shares the store, so Clear has to delete its six keys by name and
    // may not empty the store.
    store.SetInt("SaveDropped 26.02", 3);
    SettingsProfile::Clear(store);
    EXPECT_EQ(store.Entries(), (PreferenceEntries{{"SaveDropped 26.02", 3}}));
}

// ---- The manager and the panel ----

// Effects named after their sound ("Button_1"), one long song.
AudioData SmallAudio() {
    // One clip is made for each value of Sounds, so whichever sound the tested code asks for has a
    // clip in the library. The names are predictable, which lets ButtonSounds count the plays of
    // "Button_1".
    AudioData d;
    for (const auto& e : EnumEntries(Sounds{})) {
        const std::string name = std::string(e.name) + "_1";
        d.clips[e.value] = {name};
        d.library.push_back({name, 0.5});
    }
    d.songs = {"song"};
    d.library.push_back({"song", 100});
    d.effectPlayers = 2;
    return d;
}

// The game services, as far as the settings reach them.
class FakeGPS final : public IGPSManager {
public:
    // Calls are kept as text in the order they came, so a test can compare the whole sequence at
    // once. IsAuthenticated is a query and leaves no entry, and Initialize does not sign in: a
    // test sets authenticated itself.
    void Initialize() override { calls.push_back("Initialize"); }
    bool IsAuthenticated() const override { return authenticated; }
    void InitializeNotifications() override { calls.push_back("InitializeNotifications"); }
    void NewDayNotification(bool isOn) override { calls.push_back(isOn ? "NewDay on" : "NewDay off"); }

    std::vector<std::string> calls;
    bool authenticated = false;
};

// One run of the program: audio, and the settings object with its canvas,
// manager and panel, on a store that outlives the run.
struct Session {
    // The manager and the panel go on the same object, which is how the manager finds its panel on
    // the first frame. With firstFrame false no frame has run yet, so a test can look at the state
    // before the settings apply or change what the manager will find.
    explicit Session(IPreferenceStore& store, bool firstFrame = true) {
        audio = &engine.activeScene()->CreateObject("Audio").AddComponent<AudioManager>();
        audio->Configure(device, SmallAudio());
        SceneObject& object = engine.activeScene()->CreateObject("Settings");
        canvas = &object.AddComponent<Canvas>();
        manager = &object.AddComponent<SettingsManager>(&store);
        panel = &object.AddComponent<SettingsPanel>(&canvas->root);
        if (firstFrame) engine.Step(0.02);
    }
    CapturingLog& log() { return static_cast<CapturingLog&>(engine.log()); }
    // Counts only Error lines whose whole text is "error", the line an unknown day point writes.
    // Other errors in the log do not disturb the number.
    std::size_t Errors() {
        std::size_t n = 0;
        for (const LogLine& l : log().lines)
            if (l.level == LogLevel::Error && l.text == "error") ++n;
        return n;
    }
    // Reads the volume set on the source itself, which is the product of the master and music
    // volumes. EffectsVolume does the same for the first effects source.
    float MusicVolume() const { return audio->musicSource->volume(); }
    float EffectsVolume() const { return audio->effectsSource.front()->volume(); }
    // Plays on source 0 are left out, as are clips other than the button's.
    std::size_t ButtonSounds() const {
        std::size_t n = 0;
        for (const PlayRecord& p : device.plays)
            if (p.source != 0 && p.clip == "Button_1") ++n;
        return n;
    }

    // Declared before the engine so that it is destroyed after it: the audio manager inside the
    // engine was configured with this device.
    RecordingAudioDevice device;
    Engine engine;
    AudioManager* audio = nullptr;
    Canvas* canvas = nullptr;
    SettingsManager* manager = nullptr;
    SettingsPanel* panel = nullptr;
};

// The real-time rules and the game services' instance are shared by the
// whole test program: each test starts them as the program starts and puts
// them back. Times are UTC so no daylight-saving jump falls inside a test.
class SettingsTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The value is copied into a string because setenv may invalidate the pointer from getenv.
        // If TZ was not set the optional stays empty, and TearDown then unsets the variable
        // instead of giving it a value.
        if (const char* tz = std::getenv("TZ")) savedTz_ = tz;
        setenv("TZ", "UTC", 1);
        tzset();
        ProgramStart();
        RealTImeManager::clock = &deviceClock;
        IGPSManager::instance = &gps;
    }
    void TearDown() override {
        // The session goes first, while the fake services and the clock its components may reach
        // are still in place. Only then are the shared pointers cleared and the rules put back.
        run.reset();
        IGPSManager::instance = nullptr;
        RealTImeManager::clock = nullptr;
        ProgramStart();
        if (savedTz_)
            setenv("TZ", savedTz_->c_str(), 1);
        else
            unsetenv("TZ");
        tzset();
    }
    static void ProgramStart() {
        // 43200 seconds is 12:00, the default day point. These are statics and survive the end of
        // a Session, so without this a restart would see the previous run's values and not those
        // read from the store.
        RealTImeManager::EnergyRefillPoint = 43200.0;
        RealTImeManager::skipOne = false;
    }
    Session& Start() {
        // The new session is built before the old one in run is released, so calling this on a
        // live run would have two managers alive at once. Use Restart for a second run.
        run = std::make_unique<Session>(store);
        return *run;
    }
    // Quits and starts the program again on the same store.
    Session& Restart() {
        // The old session must be gone before the statics are reset and the new one is built. The
        // call list is emptied as well, so counts after a restart cover the new run alone. The
        // store and the clock keep their state.
        run.reset();
        ProgramStart();
        gps.calls.clear();
        return Start();
    }
    // The fallback of -1 makes a missing key read as not armed, the same as a stored 0.
    bool StoredSkip() const { return store.GetInt(Keys::kSkipOneKey, -1) == 1; }

    MemoryPreferenceStore store;
    // 09:00 UTC lies between the 06:00 and 12:00 day points. With the point at 06:00, advancing 24
    // hours passes it exactly once.
    ManualClock deviceClock{std::chrono::sys_days{std::chrono::year{2026} / 3 / 10} + 9h};
    FakeGPS gps;
    std::unique_ptr<Session> run;

private:
    std::optional<std::string> savedTz_;
};

TEST_F(SettingsTest, AFirstRunWithAnEmptyStoreAppliesTheDefaultsOnTheFirstFrame) {
    // No frame is run by the constructor, so the next check sees the audio manager before the
    // settings have reached it.
    run = std::make_unique<Session>(store, false);
    EXPECT_FALSE(run->audio->isInitialized) << "no music before the settings are applied";
    run->engine.Step(0.02);
    Session& r = *run;

    EXPECT_TRUE(r.audio->isInitialized);
    // Master 1.0 times music 0.5; the effects volume is the same product with its own 0.5.
    EXPECT_FLOAT_EQ(r.MusicVolume(), 0.5f);
    EXPECT_FLOAT_EQ(r.EffectsVolume(), 0.5f);
    EXPECT_EQ(RealTImeManager::EnergyRefillPoint, 43200.0);
    EXPECT_FALSE(RealTImeManager::skipOne);
    // The order is part of the check: notifications are set up before the daily one is switched
    // on.
    EXPECT_EQ(gps.calls, (std::vector<std::string>{"InitializeNotifications", "NewDay on"}));
    EXPECT_EQ(r.manager->SettingsPanel, r.panel);

    SettingsPanel& p = *r.panel;
    EXPECT_EQ(p.masterSoundSlider->value, 1.0f);
    EXPECT_EQ(p.musicSoundSlider->value, 0.5f);
    EXPECT_EQ(p.effectsSoundSlider->value, 0.5f);
    EXPECT_TRUE(p.NotificationsToggle->isOn);
    EXPECT_EQ(p.DaypointDropDown->value, 2);
    EXPECT_EQ(p.UnchangedProfile, SettingsProfile::Defaults());
    EXPECT_FALSE(p.ResetButton->shown);
    EXPECT_FALSE(p.root().shown) << "the menus show the panel";
    EXPECT_EQ(r.Errors(), 0u);
}

TEST_F(SettingsTest, StartAppliesTheStoredSettings) {
    Profile(0.25f, 0.8f, 0.5f, 3, false, true).Save(store);
    Session& r = Start();
    // 0.8 × 0.5 = 0.4 for music and 0.8 × 0.25 = 0.2 for effects. Day point 3 is 18:00, or 64800
    // seconds. Each stored value differs from its default except the music volume, so a setting
    // that was not applied would show.
    EXPECT_FLOAT_EQ(r.MusicVolume(), 0.4f);
    EXPECT_FLOAT_EQ(r.EffectsVolume(), 0.2f);
    EXPECT_EQ(RealTImeManager::EnergyRefillPoint, 64800.0);
    EXPECT_TRUE(RealTImeManager::skipOne);
    EXPECT_EQ(gps.calls, (std::vector<std::string>{"InitializeNotifications", "NewDay off"}));
    EXPECT_EQ(r.panel->DaypointDropDown->value, 3);
    EXPECT_FALSE(r.panel->NotificationsToggle->isOn);
    EXPECT_EQ(r.panel->masterSoundSlider->value, 0.8f);
}

TEST_F(SettingsTest, TheDayPointFollowsItsTableAndAnUnknownIndexIsNoonWithAnErrorEachTime) {
    const struct {
        int newDayPoint;
        std::chrono::seconds point;
        bool error;
    } cases[] = {{0, 0h, false}, {1, 6h, false}, {2, 12h, false}, {3, 18h, false},
                 {4, 12h, true}, {7, 12h, true}, {-1, 12h, true}};
    Session& r = Start();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.newDayPoint);
        r.log().Clear();
        // Written straight into the manager's record, past the panel, because the drop-down offers
        // only the indices 0 to 3.
        r.manager->settingsProfile.newDayPoint = c.newDayPoint;
        EXPECT_EQ(r.manager->GetDayPoint(), c.point);
        // The second call is deliberate. The error must be logged on each call and not just the
        // first, hence two errors for an unknown index.
        EXPECT_EQ(r.manager->GetDayPoint(), c.point);
        EXPECT_EQ(r.Errors(), c.error ? 2u : 0u);
        EXPECT_EQ(DayPointOf(c.newDayPoint).has_value(), !c.error);
    }
}

TEST_F(SettingsTest, AStoredUnknownDayPointStartsAtNoonAndSaysError) {
    store.SetInt(Keys::kNewDayPointKey, 7);
    Session& r = Start();
    EXPECT_EQ(RealTImeManager::EnergyRefillPoint, 43200.0);
    // At least one, not exactly one, because the day point may be asked for more than once while
    // starting.
    EXPECT_GE(r.Errors(), 1u);
    EXPECT_EQ(r.panel->DaypointDropDown->value, 2) << "the panel shows the moment that applies";
    EXPECT_EQ(store.GetInt(Keys::kNewDayPointKey), 7) << "starting rewrites nothing";
}

TEST_F(SettingsTest, OneManagerLivesForTheWholeRunAndALaterScenesOneRemovesItself) {
    Session& r = Start();
    // The later scene brings its own settings object, as a scene that can also be entered first
    // would. Its manager finds one already running and takes the whole object away, panel
    // included, so the panel of the first run stays the only one.
    r.engine.RegisterScene(1, "Next", [](Engine&, Scene& s) {
        SceneObject& o = s.CreateObject("Settings");
        o.AddComponent<SettingsManager>();
        o.AddComponent<SettingsPanel>();
    });
    gps.calls.clear();
    ASSERT_TRUE(r.engine.LoadScene(1));
    r.engine.Step(0.02);
    r.engine.Step(0.02);
    EXPECT_EQ(SettingsManager::instance, r.manager);
    EXPECT_EQ(r.manager->gameObject().scene(), &r.engine.persistentScene());
    EXPECT_EQ(r.manager->SettingsPanel, r.panel);
    EXPECT_EQ(r.engine.activeScene()->Find("Settings"), nullptr);
    EXPECT_TRUE(gps.calls.empty()) << "the settings are applied once per run";
    // The surviving panel must still be wired to the surviving manager after the scene change,
    // down to the store.
    r.panel->masterSoundSlider->SetValue(0.3f);
    EXPECT_EQ(store.GetFloat(Keys::kMasterVolumeKey), 0.3f);
}

TEST_F(SettingsTest, EachSliderChangesItsVolumeAtOnceAndStoresIt) {
    const struct {
        // A pointer to member, not to a slider, because each case restarts the program and gets a
        // new panel.
        Slider* SettingsPanel::*slider;
        std::string_view key;
        float value;
        float music;
        float effects;
    } cases[] = {
        {&SettingsPanel::masterSoundSlider, Keys::kMasterVolumeKey, 0.5f, 0.25f, 0.25f},
        {&SettingsPanel::musicSoundSlider, Keys::kMusicVolumeKey, 0.2f, 0.2f, 0.5f},
        {&SettingsPanel::effectsSoundSlider, Keys::kEffectsVolumeKey, 1.0f, 0.5f, 1.0f},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.key));
        // With the store emptied, the other two volumes are at their defaults in each case. Master
        // at 0.5 gives 0.5 × 0.5 = 0.25 for both outputs, while music at 0.2 changes only the
        // music, to 1.0 × 0.2.
        store.DeleteAll();
        Session& r = Restart();
        (r.panel->*c.slider)->SetValue(c.value);
        EXPECT_FLOAT_EQ(r.MusicVolume(), c.music);
        EXPECT_FLOAT_EQ(r.EffectsVolume(), c.effects);
        EXPECT_EQ(store.Entries().at(std::string(c.key)), PreferenceValue(c.value));
        EXPECT_EQ(r.manager->settingsProfile, r.panel->curProfile);
        EXPECT_TRUE(r.panel->ResetButton->shown);
        // The two calls are those made at the start, InitializeNotifications and NewDay on. A
        // third would mean that moving a slider had rescheduled the notification.
        EXPECT_EQ(gps.calls.size(), 2u) << "a volume leaves the notification alone";
    }
}

TEST_F(SettingsTest, PickingADayMomentMovesTheRefillAndArmsTheSkipAtOnce) {
    // The table's hours 0, 6, 12 and 18 in seconds.
    const double seconds[] = {0, 21600, 43200, 64800};
    for (int i = 0; i < 4; ++i) {
        SCOPED_TRACE(i);
        store.DeleteAll();
        // Starts on the next index, wrapping from 3 to 0, so that picking i is a real change. It
        // also keeps the noon case honest: for i = 2 the run starts at 64800, so reading 43200
        // afterwards proves the pick was applied.
        store.SetInt(Keys::kNewDayPointKey, (i + 1) % 4);
        Session& r = Restart();
        ASSERT_FALSE(RealTImeManager::skipOne);
        r.panel->DaypointDropDown->SetValue(i);
        EXPECT_EQ(RealTImeManager::EnergyRefillPoint, seconds[i]);
        EXPECT_TRUE(RealTImeManager::skipOne);
        EXPECT_TRUE(StoredSkip());
        EXPECT_EQ(store.GetInt(Keys::kNewDayPointKey), i);
        EXPECT_EQ(gps.calls.back(), "NewDay on") << "the notification moves with the day point";
        EXPECT_TRUE(r.panel->ResetButton->shown);
    }
}

TEST_F(SettingsTest, ARestartAfterADayMomentChangeStillWithholdsOneRefill) {
    // The pick arms the skip in the rules and in the store. Restart resets the rules, so a skip
    // seen afterwards can only have come from the store; without that, quitting would bring back
    // the refill that was to be withheld.
    Start().panel->DaypointDropDown->SetValue(0);
    Restart();
    EXPECT_TRUE(RealTImeManager::skipOne);
    EXPECT_EQ(RealTImeManager::EnergyRefillPoint, 0.0);
}

TEST_F(SettingsTest, OnceARefillHasBeenWithheldARestartDoesNotWithholdAnother) {
    Session& r = Start();
    r.panel->DaypointDropDown->SetValue(1);  // 06:00
    // The visit is at 09:00 on the 10th and the next look at 09:00 on the 11th, so 06:00 has
    // passed once and a refill would be due. The armed skip turns this one answer to false and is
    // used up by it.
    const TimePoint lastVisit = deviceClock.Now();
    deviceClock.Advance(24h);
    EXPECT_FALSE(RealTImeManager::IsRefillingEnergy(lastVisit)) << "the one refill withheld";
    // The rules clear their flag without touching the store; the manager's next frame copies the
    // change there. Without that frame the store would still hold the skip for the next run.
    r.engine.Step(0.02);
    EXPECT_FALSE(StoredSkip());

    Restart();
    EXPECT_FALSE(RealTImeManager::skipOne);
    // The same 24 hours again, now from the 11th to the 12th and with no skip armed, so the refill
    // is due and granted.
    const TimePoint before = deviceClock.Now();
    deviceClock.Advance(24h);
    EXPECT_TRUE(RealTImeManager::IsRefillingEnergy(before)) << "the next refill is granted";
}

TEST_F(SettingsTest, APanelChangeStoresTheRulesSkipNotTheWorkingCopys) {
    // Armed after the panel was filled: the working copy still says no skip.
    Session& r = Start();
    // The skip exists three times: in the rules, in the store and in the panel's curProfile. The
    // rules' flag is the one that counts, so saving any control must write that flag and not the
    // panel's older copy.
    r.panel->DaypointDropDown->SetValue(3);
    r.panel->musicSoundSlider->SetValue(0.9f);
    EXPECT_TRUE(StoredSkip()) << "a volume change must not drop the owed skip";

    // Used up after the panel was filled: the working copy still says skip.
    Session& again = Restart();
    // Makes sure the copy really is out of date in the steps below: the restart filled the panel
    // while the skip was still armed.
    ASSERT_TRUE(again.panel->curProfile.skipOne);
    const TimePoint lastVisit = deviceClock.Now();
    deviceClock.Advance(24h);
    ASSERT_FALSE(RealTImeManager::IsRefillingEnergy(lastVisit));
    again.panel->NotificationsToggle->SetIsOn(false);  // before any frame could sync
    EXPECT_FALSE(StoredSkip());
    EXPECT_EQ(store.GetInt(Keys::kSendNotificationsKey), 0);
}

TEST_F(SettingsTest, ResetRestoresWhatThePanelShowedAndAppliesIt) {
    const SettingsProfile shown = Profile(0.6f, 0.8f, 0.4f, 1, true, false);
    shown.Save(store);
    Session& r = Start();
    SettingsPanel& p = *r.panel;
    // Showing the panel sets the state that Reset goes back to, so this has to come before the
    // changes.
    p.ShowPanel();
    p.masterSoundSlider->SetValue(0.3f);
    p.musicSoundSlider->SetValue(0.9f);
    p.DaypointDropDown->SetValue(3);
    p.NotificationsToggle->SetIsOn(false);
    gps.calls.clear();

    ASSERT_TRUE(p.ResetButton->Click());
    EXPECT_EQ(p.masterSoundSlider->value, 0.8f);
    EXPECT_EQ(p.musicSoundSlider->value, 0.4f);
    EXPECT_EQ(p.effectsSoundSlider->value, 0.6f);
    EXPECT_EQ(p.DaypointDropDown->value, 1);
    EXPECT_TRUE(p.NotificationsToggle->isOn);
    EXPECT_FALSE(p.ResetButton->shown);
    // Master 0.8 times music 0.4; the effects are 0.8 × 0.6 = 0.48. Both are read from the audio
    // sources, so Reset must apply the values and not only move the sliders back.
    EXPECT_FLOAT_EQ(r.MusicVolume(), 0.32f);
    EXPECT_FLOAT_EQ(r.EffectsVolume(), 0.48f);
    EXPECT_EQ(RealTImeManager::EnergyRefillPoint, 21600.0);
    EXPECT_EQ(gps.calls.back(), "NewDay on");
    SettingsProfile stored;
    stored.Load(store);
    SettingsProfile expected = shown;
    expected.skipOne = true;  // a reset ends as a day-moment change
    EXPECT_EQ(stored, expected);
    // Only the press on Reset sounds. The sliders, the drop-down and the toggle were also changed,
    // and Reset set them all again, without a button sound.
    EXPECT_EQ(r.ButtonSounds(), 1u);
}

TEST_F(SettingsTest, ClearingTheSettingsLeavesTheDefaultsEverywhereWithTheSkipSet) {
    // Notifications are off and the day point is midnight here, so the defaults checked below, on
    // and noon, cannot be left over from the start.
    Profile(0.1f, 0.2f, 0.3f, 0, false, false).Save(store);
    store.SetInt("SaveDropped 26.02", 4);
    Session& r = Start();
    r.panel->ShowPanel();
    ASSERT_TRUE(r.panel->ClearSettingsButton->Click());

    SettingsProfile expected = SettingsProfile::Defaults();
    // Clearing moves the day point like a pick in the drop-down, so the skip is armed on top of
    // the defaults, in the store and in the rules. The full wipe differs: it leaves the skip off.
    expected.skipOne = true;
    SettingsProfile stored;
    stored.Load(store);
    EXPECT_EQ(stored, expected);
    EXPECT_EQ(store.GetInt("SaveDropped 26.02"), 4);
    EXPECT_EQ(r.panel->masterSoundSlider->value, 1.0f);
    EXPECT_EQ(r.panel->musicSoundSlider->value, 0.5f);
    EXPECT_EQ(r.panel->DaypointDropDown->value, 2);
    EXPECT_TRUE(r.panel->NotificationsToggle->isOn);
    EXPECT_FLOAT_EQ(r.MusicVolume(), 0.5f);
    EXPECT_EQ(RealTImeManager::EnergyRefillPoint, 43200.0);
    EXPECT_TRUE(RealTImeManager::skipOne);
    EXPECT_EQ(gps.calls.back(), "NewDay on");
}

TEST_F(SettingsTest, TheNotificationToggleReachesTheGameServicesAndIsStored) {
    Session& r = Start();
    gps.calls.clear();
    r.panel->NotificationsToggle->SetIsOn(false);
    EXPECT_EQ(gps.calls, (std::vector<std::string>{"NewDay off"}));
    EXPECT_EQ(store.GetInt(Keys::kSendNotificationsKey), 0);
    r.panel->NotificationsToggle->SetIsOn(true);
    EXPECT_EQ(gps.calls.back(), "NewDay on");
    EXPECT_EQ(store.GetInt(Keys::kSendNotificationsKey), 1);

    // The stored flag is 1 at this point, so the 0 found below shows that the toggle still saves
    // when there is nobody to notify. The button can still be pressed and does nothing, and the
    // call count stays at the two from above.
    IGPSManager::instance = nullptr;  // a build without game services
    r.panel->ShowPanel();
    r.panel->NotificationsToggle->SetIsOn(false);
    ASSERT_TRUE(r.panel->GPGSButton->Click());
    EXPECT_EQ(store.GetInt(Keys::kSendNotificationsKey), 0);
    EXPECT_EQ(gps.calls.size(), 2u);
}

TEST_F(SettingsTest, OnlyASuccessfulSignInRetiresTheGameServicesButton) {
    Session& r = Start();
    SettingsPanel& p = *r.panel;
    p.ShowPanel();
    const std::string label = p.GPGSText->text;
    gps.calls.clear();
    // The press only starts the sign-in. The result comes later through GPGSUpdated, so the button
    // must not change yet.
    ASSERT_TRUE(p.GPGSButton->Click());
    EXPECT_EQ(gps.calls, (std::vector<std::string>{"Initialize"}));

    // A failed sign-in leaves the button and its label as they were, so the player can try again.
    p.GPGSUpdated(false);
    EXPECT_TRUE(p.GPGSButton->interactable);
    EXPECT_EQ(p.GPGSText->text, label);

    p.GPGSUpdated(true);
    EXPECT_FALSE(p.GPGSButton->interactable);
    EXPECT_EQ(p.GPGSText->text, "Play Games подключены");
    // A button that is not interactable returns false from Click and runs no handler, so
    // Initialize is not called a second time.
    EXPECT_FALSE(p.GPGSButton->Click());
    EXPECT_EQ(gps.calls.size(), 1u);

    // A panel filled while signed in starts retired.
    gps.authenticated = true;
    // Restart empties the call list but leaves authenticated alone, so the new panel finds the
    // player already signed in while it is being filled.
    Session& next = Restart();
    EXPECT_FALSE(next.panel->GPGSButton->interactable);
}

TEST_F(SettingsTest, TheWipeButtonsAreDangerousAskFirstAndThenCallTheirHooks) {
    Profile(0.1f, 0.2f, 0.3f, 3, false, true).Save(store);
    Session& r = Start();
    SettingsPanel& p = *r.panel;
    p.ShowPanel();
    EXPECT_EQ(p.ClearAllButton->style, Button::Style::Danger);
    EXPECT_EQ(p.ClearSaveButton->style, Button::Style::Danger);
    const PreferenceEntries before = store.Entries();
    // Neither hook is bound yet, so even a confirmed wipe must leave the store exactly as it was.
    EXPECT_TRUE(p.ClearAllButton->Click());
    EXPECT_TRUE(p.ConfirmButton->Click());
    EXPECT_TRUE(p.ClearSaveButton->Click());
    EXPECT_TRUE(p.ConfirmButton->Click());
    EXPECT_EQ(store.Entries(), before) << "unbound wipes do nothing";

    int saves = 0, wipes = 0;
    p.onClearSave = [&] { ++saves; };
    // Stands in for the real wipe, which empties the preferences and writes back a single key.
    p.onClearAll = [&] {
        ++wipes;
        store.DeleteAll();
        store.SetInt("SaveDropped 26.02", 1);
    };
    // A press only asks; "Отмена" leaves everything as it was.
    p.ClearSaveButton->Click();
    ASSERT_TRUE(p.ConfirmPanel->shown);
    // rfind with position 0 matches only at the start, so this checks the opening of the question
    // and leaves the rest of the text free.
    EXPECT_EQ(p.ConfirmText->text.rfind("Удалить сохранение?", 0), 0u);
    EXPECT_EQ(saves, 0);
    ASSERT_TRUE(p.CancelButton->Click());
    EXPECT_FALSE(p.ConfirmPanel->shown);
    EXPECT_EQ(saves, 0);
    p.ClearSaveButton->Click();
    ASSERT_TRUE(p.ConfirmButton->Click());
    EXPECT_EQ(saves, 1);
    EXPECT_FALSE(p.root().shown) << "the panel closes before the scene reloads";
    EXPECT_EQ(store.Entries(), before);

    // Confirming closed the panel, so it has to be shown again for the second question.
    p.ShowPanel();
    p.ClearAllButton->Click();
    EXPECT_EQ(p.ConfirmText->text.rfind("Удалить все данные?", 0), 0u);
    EXPECT_EQ(wipes, 0);
    p.ConfirmButton->Click();
    EXPECT_EQ(wipes, 1);
    // The store was emptied by the hook, but the manager, panel, audio and rules still held the
    // old values. They must all follow, or the next change would save the old settings again.
    EXPECT_EQ(r.manager->settingsProfile, SettingsProfile::Defaults());
    EXPECT_EQ(p.masterSoundSlider->value, 1.0f);
    EXPECT_FLOAT_EQ(r.MusicVolume(), 0.5f);
    EXPECT_EQ(RealTImeManager::EnergyRefillPoint, 43200.0);
    // The run started with the skip armed, so false here shows that the wipe took it back.
    EXPECT_FALSE(RealTImeManager::skipOne);
    // A frame is where a changed skip is copied to the store. After a wipe it must write nothing,
    // or a settings key would reappear.
    r.engine.Step(0.02);
    EXPECT_EQ(store.Entries(), (PreferenceEntries{{"SaveDropped 26.02", 1}})) << "the wiped settings stay wiped";
    // Ten presses since the start: four with no hooks bound, four around the save (ask, cancel,
    // ask, confirm) and two for the full wipe. The cancel sounds like the others.
    EXPECT_EQ(r.ButtonSounds(), 10u);
}

TEST_F(SettingsTest, TheResetButtonKeepsItsPlaceSoNothingMovesWhenItAppears) {
    Session& r = Start();
    SettingsPanel& p = *r.panel;
    // The holder keeps its size while the button inside it is hidden, so showing the button does
    // not push its neighbours.
    Widget* place = p.ResetButton->parent();
    ASSERT_NE(place, nullptr);
    EXPECT_NE(place, p.ClearAllButton->parent()) << "the reset button sits in a place of its own";
    EXPECT_GT(place->size.y, 0) << "a fixed height, not fitted to a hidden button";
    EXPECT_GT(place->size.x, 0);
}

TEST_F(SettingsTest, ThePanelBuildsUnderTheWidgetItIsGivenAndLeavesItWhenDestroyed) {
    Session& r = Start();
    Widget* root = r.canvas->root.Find("SettingsPanel");
    ASSERT_EQ(root, &r.panel->root());
    // The widgets are looked up by these names, so renaming one in the panel breaks the lookup
    // even if the member stays the same.
    for (const char* name : {"masterSoundSlider", "musicSoundSlider", "effectsSoundSlider", "NotificationsToggle",
                             "DaypointDropDown", "GPGSButton", "GPGSText", "ResetButton", "ClearSettingsButton",
                             "ClearAllButton", "ClearSaveButton", "CloseButton"})
        EXPECT_NE(root->Find(name), nullptr) << name;
    EXPECT_EQ(r.panel->DaypointDropDown->options, (std::vector<std::string>{"00:00", "06:00", "12:00", "18:00"}));

    r.panel->ShowPanel();
    r.panel->masterSoundSlider->SetValue(0.7f);
    ASSERT_TRUE(r.panel->ResetButton->shown);
    // Closing also hides Reset: the changes are accepted, and the next showing starts with nothing
    // to undo.
    ASSERT_TRUE(r.panel->CloseButton->Click());
    EXPECT_FALSE(root->shown);
    EXPECT_FALSE(r.panel->ResetButton->shown);

    // A panel on a child of the manager's object, drawn on the manager's canvas.
    SceneObject& child = r.manager->gameObject().CreateChild("Other");
    auto& other = child.AddComponent<SettingsPanel>(&r.canvas->root);
    EXPECT_EQ(r.canvas->root.children().size(), 2u);
    // The manager is pointed at the second panel so that destroying it puts the pointer at risk.
    // The panel must take its widgets off the canvas, from two children to one, and clear the
    // manager's pointer; other is dangling from then on.
    r.manager->SettingsPanel = &other;
    r.engine.DestroyImmediate(child);
    EXPECT_EQ(r.canvas->root.children().size(), 1u);
    EXPECT_EQ(r.manager->SettingsPanel, nullptr) << "the manager never keeps a destroyed panel";
}

TEST_F(SettingsTest, AHeadlessPanelOwnsItsRootAndABadDayMomentListFallsBack) {
    Engine engine;
    SettingsPanelTexts texts;
    // Two labels for four day points. The labels are matched to indices by position, so a list of
    // the wrong length is dropped whole for the built-in four, with one warning.
    texts.dayPoints = {"утро", "день"};
    auto& panel = engine.activeScene()->CreateObject("Settings").AddComponent<SettingsPanel>(nullptr, texts);
    EXPECT_EQ(panel.root().parent(), nullptr);
    EXPECT_EQ(panel.root().Find("DaypointDropDown"), panel.DaypointDropDown);
    EXPECT_EQ(panel.DaypointDropDown->options.size(), 4u);
    EXPECT_EQ(static_cast<CapturingLog&>(engine.log()).Count(LogLevel::Warning), 1u);
    // Without a manager the controls change only the panel.
    panel.masterSoundSlider->SetValue(0.4f);
    EXPECT_EQ(panel.curProfile.masterVolume, 0.4f);
    // Saving goes through the manager, so a panel without one changes its own copy and leaves the
    // preferences empty.
    EXPECT_TRUE(engine.prefs().Entries().empty());
}

TEST_F(SettingsTest, APanelOutsideTheManagersObjectIsRefused) {
    // The first frame is held back because that is when the manager checks its panel; the stray
    // one has to be set before it.
    Session& r = *(run = std::make_unique<Session>(store, false));
    auto& stray = r.engine.activeScene()->CreateObject("Stray").AddComponent<SettingsPanel>();
    r.manager->SettingsPanel = &stray;
    r.engine.Step(0.02);
    // The manager moves to the persistent scene while the stray object stays in the active one, so
    // the next scene load would destroy the panel under the manager.
    EXPECT_EQ(r.manager->SettingsPanel, r.panel) << "the manager's own panel instead";
    EXPECT_TRUE(
        r.log().Contains("SettingsManager: the panel on \"Stray\" is not part of the manager's object and would not "
                         "survive a scene load"));
    EXPECT_TRUE(r.audio->isInitialized) << "the settings still apply";
}

}  // namespace
}  // namespace sotka
