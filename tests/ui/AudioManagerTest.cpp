// Music and effects on the recording device, driven by the virtual clock,
// and the audio data file.

#include <filesystem>
#include <fstream>
#include <functional>
#include <gtest/gtest.h>
#include <set>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "platform/Audio.h"
#include "platform/DataFiles.h"
#include "platform/Scene.h"
#include "ui/AudioManager.h"
#include "ui/SoundStarter.h"

namespace sotka {
namespace {

// Three clips per sound named after it ("Hoed_1"...), songs of 2, 3 and 5 s.
AudioData SmallData() {
    // The lists hold names, and the library gives the device each name with its length. A name
    // that is listed but absent from the library is one the device can't resolve.
    AudioData d;
    for (const auto& e : EnumEntries(Sounds{}))
        for (int i = 1; i <= 3; ++i) {
            const std::string name = std::string(e.name) + "_" + std::to_string(i);
            d.clips[e.value].push_back(name);
            d.library.push_back({name, 0.5});
        }
    // The lengths are multiples of the 0.5 s frame used in the music test, so songs end exactly on
    // a frame.
    for (auto [name, length] : {std::pair{"music/a", 2.0}, {"music/b", 3.0}, {"music/c", 5.0}}) {
        d.songs.push_back(name);
        d.library.push_back({name, length});
    }
    // Belongs to no Sounds value, so PlaySound should never pick it.
    d.clickWrong = {"wrong_1"};
    d.library.push_back({"wrong_1", 0.5});
    return d;
}

// An engine with one configured manager; the device runs on the engine's
// virtual time. The device's first source is the music player, so effect
// player i records as source i + 1.
struct Rig {
    explicit Rig(int effectPlayers, AudioData data = SmallData()) {
        // Captures this, so a Rig has to stay where it was built; copying or moving it would leave
        // the clock reading the old object.
        device.now = [this] { return engine.Time(); };
        // The argument replaces the count that came with the data, so each test states its number
        // of players.
        data.effectPlayers = effectPlayers;
        audio = &engine.activeScene()->CreateObject("Audio").AddComponent<AudioManager>();
        audio->Configure(device, data);
    }
    std::vector<int> EffectPlayersUsed() const {
        std::vector<int> out;
        // Source 0 is music, so it is skipped and the rest shift down: a play on source 2 is
        // reported as player 1.
        for (const PlayRecord& p : device.plays)
            if (p.source != 0) out.push_back(p.source - 1);
        return out;
    }
    std::vector<PlayRecord> Music() const {
        std::vector<PlayRecord> out;
        for (const PlayRecord& p : device.plays)
            if (p.source == 0) out.push_back(p);
        return out;
    }
    // The cast is unchecked and relies on a default-built Engine logging to a CapturingLog.
    CapturingLog& log() { return static_cast<CapturingLog&>(engine.log()); }

    // Declared before the engine so that it is destroyed after it: the manager keeps pointers to
    // the device's sources and goes away with the engine.
    RecordingAudioDevice device;
    Engine engine;
    AudioManager* audio = nullptr;
};

TEST(AudioManagerTest, EffectsRotateOverThePlayersStartingWithTheSecond) {
    const struct {
        int players;
        std::vector<int> expected;
    } cases[] = {
        {3, {1, 2, 0, 1}},
        {1, {0, 0, 0}},
        {2, {1, 0, 1}},
        {4, {1, 2, 3, 0, 1}},
    };
    for (const auto& c : cases) {
        Rig rig(c.players);
        ASSERT_EQ(rig.audio->effectsSource.size(), static_cast<std::size_t>(c.players));
        for (std::size_t i = 0; i < c.expected.size(); ++i) rig.audio->PlaySound(Sounds::Hoed);
        EXPECT_EQ(rig.EffectPlayersUsed(), c.expected) << c.players << " players";
        // curSource names the player used last, not the next one. It moves on before playing and
        // wraps, so with 3 players it runs from 0 to 1, 2, 0, 1.
        EXPECT_EQ(rig.audio->curSource, c.expected.back());
    }
}

TEST(AudioManagerTest, WithOnePlayerANewEffectCutsThePreviousShort) {
    Rig rig(1);
    IAudioSource& player = *rig.audio->effectsSource[0];
    rig.audio->PlaySound(Sounds::Hoed);
    rig.engine.StepTo(0.25);
    rig.audio->PlaySound(Sounds::Watered);
    ASSERT_NE(player.clip(), nullptr);
    // The clip is drawn at random, so only the prefix is known; rfind with position 0 matches at
    // the start of the name and nowhere else.
    EXPECT_EQ(player.clip()->name.rfind("Watered_", 0), 0u) << player.clip()->name;
    rig.engine.StepTo(0.7);  // the hoe clip would have ended at 0.5
    EXPECT_TRUE(player.IsPlaying());
    // Watered started at 0.25 and lasts 0.5, so it ends at 0.75, and the end moment itself counts
    // as no longer playing.
    rig.engine.StepTo(0.75);
    EXPECT_FALSE(player.IsPlaying());
}

TEST(AudioManagerTest, EachSoundDrawsEveryClipOfItsOwnListAndClickWrongNever) {
    Rig rig(4);
    for (const auto& e : EnumEntries(Sounds{})) {
        rig.device.plays.clear();
        // With even draws from three clips, the chance that a given one is missed 64 times is
        // (2/3)^64, about 5e-12, so the exact comparison below is dependable. It also catches a
        // clip taken from another sound's list.
        for (int i = 0; i < 64; ++i) rig.audio->PlaySound(e.value);
        std::set<std::string> heard;
        for (const PlayRecord& p : rig.device.plays) heard.insert(p.clip);
        const std::string n(e.name);
        EXPECT_EQ(heard, (std::set<std::string>{n + "_1", n + "_2", n + "_3"})) << n;
        EXPECT_EQ(rig.audio->SoundOfClip(n + "_2"), e.value);
    }
    EXPECT_EQ(rig.audio->clickWrong.size(), 1u);
    // The reverse lookup covers the sounds' own lists; a wrong-click clip has no Sounds value to
    // give back.
    EXPECT_EQ(rig.audio->SoundOfClip("wrong_1"), std::nullopt);
}

TEST(AudioManagerTest, NoClipPickedRotatesAndReplaysWhatThePlayerHolds) {
    // Out of the enumeration either way, and a sound whose list is empty.
    AudioData noSeeds = SmallData();
    noSeeds.clips[Sounds::Seeded].clear();
    // Each of these values must leave the chosen player's clip untouched, yet still take a turn in
    // the rotation.
    for (Sounds s : {static_cast<Sounds>(99), static_cast<Sounds>(-1), Sounds::Seeded}) {
        Rig rig(2, noSeeds);
        rig.audio->PlaySound(s);  // player 1, which holds nothing yet
        rig.audio->PlaySound(Sounds::Hoed);
        rig.audio->PlaySound(s);
        rig.audio->PlaySound(s);
        // A play without a clip is recorded too, so the count equals the number of calls. In turn:
        // player 1 empty, player 0 with a hoe clip, player 1 empty, player 0 with the same hoe
        // clip again.
        ASSERT_EQ(rig.device.plays.size(), 4u);
        const auto& p = rig.device.plays;
        EXPECT_EQ(rig.EffectPlayersUsed(), (std::vector<int>{1, 0, 1, 0})) << ToInt(s);
        EXPECT_EQ(p[0].clip, "") << ToInt(s);
        EXPECT_EQ(p[3].clip, p[1].clip) << ToInt(s);  // player 0 replays its hoe clip
        EXPECT_TRUE(rig.audio->effectsSource[0]->IsPlaying()) << ToInt(s);
        EXPECT_FALSE(rig.audio->effectsSource[1]->IsPlaying()) << ToInt(s);
        EXPECT_EQ(p[2].clip, "") << ToInt(s);  // player 1 still holds nothing
    }
}

TEST(AudioManagerTest, VolumesMultiplyTheMasterIntoMusicAndEffects) {
    // The output is master times channel: 0.5 * 0.5 gives 0.25 for music in the first row, and a
    // master of 0 silences both channels in the last.
    const struct {
        float master, music, effects, musicOut, effectsOut;
    } cases[] = {
        {0.5f, 0.5f, 1.0f, 0.25f, 0.5f},
        {1.0f, 0.0f, 0.5f, 0.0f, 0.5f},
        {0.0f, 1.0f, 1.0f, 0.0f, 0.0f},
    };
    for (const auto& c : cases) {
        Rig rig(3);
        rig.audio->ChangeVolume(c.master, c.music, c.effects);
        EXPECT_FLOAT_EQ(rig.audio->musicSource->volume(), c.musicOut);
        for (IAudioSource* s : rig.audio->effectsSource) EXPECT_FLOAT_EQ(s->volume(), c.effectsOut);
        rig.audio->PlaySound(Sounds::Collect);
        // The record keeps the volume in force at the moment of the play, so this shows that the
        // effect really went out at the product.
        EXPECT_FLOAT_EQ(rig.device.plays.back().volume, c.effectsOut);
        // New players made later start at the volumes asked for.
        rig.audio->Configure(rig.device, SmallData());
        EXPECT_FLOAT_EQ(rig.audio->musicSource->volume(), c.musicOut);
        EXPECT_FLOAT_EQ(rig.audio->effectsSource.back()->volume(), c.effectsOut);
    }
}

TEST(AudioManagerTest, NoMusicUntilInitializedThenANewRandomSongWheneverTheLastEnds) {
    Rig rig(2);
    // Ten seconds pass with songs available, which shows that the per-frame check waits for the
    // flag.
    for (int i = 0; i < 20; ++i) rig.engine.Step(0.5);
    EXPECT_TRUE(rig.Music().empty());
    EXPECT_FALSE(rig.audio->isInitialized);

    // Sets the flag but plays nothing yet; the first song starts in the next frame, at 10.0 + 0.5.
    rig.audio->Initialize();
    EXPECT_TRUE(rig.audio->isInitialized);
    for (int i = 0; i < 160; ++i) rig.engine.Step(0.5);  // to t = 90
    const auto music = rig.Music();
    ASSERT_GE(music.size(), 20u);
    EXPECT_DOUBLE_EQ(music[0].time, 10.5);  // the first frame that sees the flag
    std::set<std::string> heard;
    bool repeated = false;
    for (std::size_t i = 0; i < music.size(); ++i) {
        heard.insert(music[i].clip);
        if (i == 0) continue;
        // Frames fall on song ends, so each song starts exactly when the last ended.
        const AudioClip* last = rig.device.Clip(music[i - 1].clip);
        ASSERT_NE(last, nullptr);
        // Steps of 0.5 and whole-second lengths are exact in binary, so the times can be compared
        // without a tolerance.
        EXPECT_DOUBLE_EQ(music[i].time, music[i - 1].time + last->length) << i;
        repeated = repeated || music[i].clip == music[i - 1].clip;
    }
    EXPECT_EQ(heard, (std::set<std::string>{"music/a", "music/b", "music/c"}));
    EXPECT_TRUE(repeated) << "the same song may come again";
}

TEST(AudioManagerTest, MissingPlayersAndEmptyListsPlayNothingAndNeverCrash) {
    {
        // This manager never gets Configure, so it has neither a music source nor effect players.
        // Initialize still raises the flag, which makes the frame step reach the music code
        // without a source to use.
        Engine engine;
        auto& bare = engine.activeScene()->CreateObject("Audio").AddComponent<AudioManager>();
        bare.Initialize();
        bare.ChangeVolume(1, 1, 1);
        bare.PlaySound(Sounds::Hoed);
        engine.Step(1);
    }

    AudioData empty;
    // Rig passes 0 on as well, and the manager raises it to 1.
    empty.effectPlayers = 0;  // still one player: an effect needs somewhere to play
    Rig rig(0, empty);
    ASSERT_EQ(rig.audio->effectsSource.size(), 1u);
    rig.audio->Initialize();
    for (const auto& e : EnumEntries(Sounds{})) rig.audio->PlaySound(e.value);
    rig.engine.Step(1);
    // With no songs, Play is never called on the music source. Effects differ: each call still
    // records a play with an empty clip, which is why the total equals the number of sounds.
    EXPECT_TRUE(rig.Music().empty());
    for (const PlayRecord& p : rig.device.plays) EXPECT_EQ(p.clip, "");
    EXPECT_EQ(rig.device.plays.size(), EnumEntries(Sounds{}).size());
}

TEST(AudioManagerTest, ClipNamesTheDeviceLacksAreLoggedAndLeftOut) {
    AudioData data = SmallData();
    data.clips[Sounds::Hoed].push_back("Hoed_typo");
    data.songs.push_back("music/typo");
    Rig rig(2, data);
    // The unknown name is left out while its three valid neighbours stay, so one bad entry doesn't
    // silence the sound.
    EXPECT_EQ(rig.audio->hoed.size(), 3u);
    EXPECT_EQ(rig.audio->songs.size(), 3u);
    EXPECT_TRUE(rig.log().Contains("AudioManager: no clip named \"Hoed_typo\""));
    EXPECT_TRUE(rig.log().Contains("AudioManager: no clip named \"music/typo\""));
}

TEST(AudioManagerTest, OneManagerLivesAcrossLoadsAndKeepsItsMusic) {
    RecordingAudioDevice device;
    Engine engine;
    device.now = [&] { return engine.Time(); };
    AudioData data = SmallData();
    // The shortest song becomes 200 s long, so a second play record could only come from a restart
    // and not from a song running out.
    for (AudioClip& c : data.library) c.length *= 100;  // nothing ends during the test
    // Both scenes build the same Audio object, so loading the second creates a rival manager while
    // the first is still alive.
    for (int index : {0, 1})
        engine.RegisterScene(index, "s" + std::to_string(index), [&](Engine&, Scene& s) {
            s.CreateObject("Audio").AddComponent<AudioManager>().Configure(device, data);
        });
    ASSERT_TRUE(engine.LoadScene(0));
    AudioManager* first = AudioManager::instance;
    ASSERT_NE(first, nullptr);
    IAudioSource* music = first->musicSource;
    first->Initialize();
    engine.Step(0.5);

    ASSERT_TRUE(engine.LoadScene(1));
    // Gives the rival's removal a frame to finish and gives the surviving manager a chance to
    // start another song, which it must not do.
    engine.Step(0.5);
    EXPECT_EQ(AudioManager::instance, first);
    EXPECT_EQ(first->musicSource, music);
    // The survivor sits in the persistent scene, which a load doesn't clear, and the rival's
    // object is gone from the active one.
    EXPECT_EQ(engine.activeScene()->Find("Audio"), nullptr);
    EXPECT_NE(engine.persistentScene().Find("Audio"), nullptr);
    // All five come from the first manager: one for music and four for effects. A rival that
    // configured itself before giving way would raise the count.
    EXPECT_EQ(device.sourcesCreated(), 5) << "the newcomer made no players";
    // A single record means that the song went on playing through the load and was not started
    // again.
    ASSERT_EQ(device.plays.size(), 1u);
    EXPECT_TRUE(music->IsPlaying());
}

TEST(AudioManagerTest, SoundStarterPlaysBySoundNumberOnlyWhenThereIsAManager) {
    Rig rig(2);
    auto& buttons = rig.engine.activeScene()->CreateObject("Panel").AddComponent<SoundStarter>();
    // Takes a plain number, which is converted to the Sounds value; the clip prefix confirms that
    // the right sound was chosen.
    buttons.PlaySound(ToInt(Sounds::NextPage));
    ASSERT_EQ(rig.device.plays.size(), 1u);
    EXPECT_EQ(rig.device.plays[0].clip.rfind("NextPage_", 0), 0u) << rig.device.plays[0].clip;

    rig.engine.Destroy(rig.audio->gameObject());
    // Destroy takes effect during a step, so a step of zero length completes it without moving the
    // clock.
    rig.engine.Step(0);
    ASSERT_EQ(AudioManager::instance, nullptr);
    // The manager is looked up at the time of the call, so a starter that outlives it does nothing
    // instead of using a stale pointer.
    buttons.PlaySound(ToInt(Sounds::Button));
    EXPECT_EQ(rig.device.plays.size(), 1u);
}

TEST(RecordingAudioDeviceTest, ASourcePlaysItsClipForItsLengthAndRecordsEveryPlay) {
    RecordingAudioDevice device;
    double t = 0;
    device.now = [&] { return t; };
    EXPECT_EQ(device.Clip("nope"), nullptr);
    const AudioClip* clip = device.AddClip("beep", 1.0);
    // Adding a known name updates the length in the existing clip and returns the same address, so
    // pointers handed out earlier stay valid.
    EXPECT_EQ(device.AddClip("beep", 2.0), clip);
    EXPECT_EQ(device.Clip("beep"), clip);
    EXPECT_DOUBLE_EQ(clip->length, 2.0);

    auto a = device.CreateSource();
    auto b = device.CreateSource();
    a->Play();  // no clip: recorded, nothing plays
    EXPECT_FALSE(a->IsPlaying());
    b->SetClip(clip);
    b->SetVolume(0.3f);
    EXPECT_FALSE(b->IsPlaying()) << "a clip waits for Play";
    t = 1;
    b->Play();
    t = 2.5;
    b->Play();  // restarts
    t = 4.4;
    // The first play would have ended at 1 + 2 = 3. Still playing at 4.4 shows that the second
    // Play restarted the clip at 2.5, to end at 4.5.
    EXPECT_TRUE(b->IsPlaying());
    t = 4.5;
    EXPECT_FALSE(b->IsPlaying());
    b->Play();
    // Even setting the same clip counts as a change and stops playback.
    b->SetClip(clip);
    EXPECT_FALSE(b->IsPlaying()) << "a new clip stops the old one";

    // One play from the first source and three from the second; SetClip and SetVolume leave no
    // record.
    ASSERT_EQ(device.plays.size(), 4u);
    EXPECT_EQ(device.plays[0].source, 0);
    EXPECT_EQ(device.plays[0].clip, "");
    EXPECT_EQ(device.plays[1].source, 1);
    EXPECT_EQ(device.plays[1].clip, "beep");
    EXPECT_FLOAT_EQ(device.plays[1].volume, 0.3f);
    EXPECT_DOUBLE_EQ(device.plays[2].time, 2.5);
}

// ---- The data file ----

TEST(AudioDataTest, TheShippedFileLoadsWithoutAWarningAndResolvesEveryName) {
    CapturingLog log;
    auto data = LoadAudioData(GameDataRoot() / "audio.json", log);
    ASSERT_TRUE(data);
    // Reports each unexpected line as its own failure and carries on, so one run shows all the
    // warnings.
    for (const auto& l : log.lines) ADD_FAILURE() << l.text;
    EXPECT_GE(data->songs.size(), 2u);
    EXPECT_GE(data->effectPlayers, 2);
    for (const auto& e : EnumEntries(Sounds{})) EXPECT_GE(data->clips[e.value].size(), 2u) << e.name;

    Rig rig(data->effectPlayers, *data);
    // Loading checks the file's form; building a manager from it also proves that each listed name
    // finds a clip on the device.
    EXPECT_TRUE(rig.log().lines.empty());
    EXPECT_EQ(rig.audio->hoed.size(), data->clips[Sounds::Hoed].size());
}

TEST(AudioDataTest, EachBadEntryIsOneWarningAndTheRestLoads) {
    using nlohmann::json;
    // Two songs and two clips per sound: 18 clips in all.
    json base = {{"effectPlayers", 3}, {"songs", json::array()}, {"sounds", json::object()}};
    // nlohmann turns a braced list of pairs that begin with a string into an object, so this
    // appends one object with two keys.
    for (const char* song : {"music/a", "music/b"}) base["songs"].push_back({{"name", song}, {"length", 60}});
    for (const auto& e : EnumEntries(Sounds{})) {
        const std::string n(e.name);
        base["sounds"][n] = {{{"name", n + "_1"}, {"length", 0.5}}, {{"name", n + "_2"}, {"length", 0.5}}};
    }
    const struct {
        // Edits a fresh copy of the valid document, so a case never sees the damage done by an
        // earlier one.
        std::function<void(json&)> spoil;
        // The text expected after the file path; empty means that the load must log nothing.
        std::string warning;
        // Shows how far the damage spreads: one bad clip leaves 17, a lost song list or sound
        // leaves 16, and a bad player count or unknown key leaves all 18.
        std::size_t clipsLoaded;
    } cases[] = {
        {[](json&) {}, "", 18},
        {[](json& d) { d["effectPlayers"] = 0; }, "effectPlayers: expected an integer from 1 to 64", 18},
        {[](json& d) { d["effectPlayers"] = "4"; }, "effectPlayers: expected an integer from 1 to 64", 18},
        {[](json& d) { d["sounds"]["Hoed"][0]["length"] = -1; },
         "sounds.Hoed[0].length: expected a positive number of seconds", 17},
        {[](json& d) { d["sounds"]["Button"][0].erase("name"); }, "sounds.Button[0].name: missing", 17},
        {[](json& d) { d["sounds"]["Button"][1]["name"] = ""; }, "sounds.Button[1].name: expected a clip name", 17},
        {[](json& d) { d["sounds"]["Seeded"][0] = "Seeded_1"; }, "sounds.Seeded[0]: expected an object", 17},
        {[](json& d) { d["sounds"]["Watered"] = "Watered_1"; }, "sounds.Watered: expected a list of clips", 16},
        {[](json& d) { d["sounds"]["Hoed"][0]["volume"] = 1; }, "sounds.Hoed[0].volume: unknown key", 18},
        {[](json& d) { d["sounds"]["Hoe"] = d["sounds"]["Hoed"]; }, "sounds.Hoe: unknown sound", 18},
        {[](json& d) { d["sounds"].erase("Collect"); }, "sounds.Collect: missing", 16},
        {[](json& d) {
             // Replaces "music/b" with a second "music/a" of 61 s against the 60 s given first.
             // The library keeps one length per name, so the entry is dropped and 17 clips remain.
             d["songs"][1] = {{"name", "music/a"}, {"length", 61}};
         },
         "songs[1].length: differs from the first length given to \"music/a\"", 17},
        {[](json& d) { d.erase("songs"); }, "songs: missing", 16},
        {[](json& d) { d["song"] = json::array(); }, "song: unknown key", 18},
    };
    const auto file = std::filesystem::temp_directory_path() / "sotka-audio-test.json";
    for (const auto& c : cases) {
        json doc = base;
        c.spoil(doc);
        // The temporary stream truncates the file and closes it at the end of the statement, so
        // the whole text is on disk before the load.
        std::ofstream(file) << doc.dump();
        CapturingLog log;
        auto data = LoadAudioData(file, log);
        ASSERT_TRUE(data) << c.warning;
        std::vector<std::string> lines;
        for (const auto& l : log.lines) lines.push_back(l.text);
        // Compares the full list of lines, so a second warning caused by the same mistake would
        // fail as well.
        EXPECT_EQ(lines, c.warning.empty() ? std::vector<std::string>{}
                                           : std::vector<std::string>{file.string() + ": " + c.warning});
        EXPECT_EQ(data->library.size(), c.clipsLoaded) << c.warning;
    }

    // Text cut off in the middle of a list can't be parsed at all, so unlike the cases above
    // nothing is returned.
    std::ofstream(file) << "{\"songs\": [";
    CapturingLog log;
    EXPECT_FALSE(LoadAudioData(file, log));
    EXPECT_TRUE(log.Contains(file.string() + ": (file): is not valid JSON"));
    std::filesystem::remove(file);
}

}  // namespace
}  // namespace sotka
