/*
 * Turns a JSON description of clips into playing music and effects. LoadAudioData gathers clip
 * names per use and a library of clips with lengths; Configure declares that library to a device,
 * resolves the names to the device's clips and creates the players. PlaySound and Update then pick
 * at random from the resolved lists. Music needs both Configure and Initialize before it starts,
 * while effects need only Configure. Volumes are held in the component, so ChangeVolume may come
 * before or after Configure.
 */
#include "ui/AudioManager.h"

#include <algorithm>

#include <nlohmann/json.hpp>

#include "catalogue/CatalogueData.h"

namespace sotka {

using nlohmann::json;

// ---- Data ----

namespace {

// One reader serves a whole document, because a repeated clip is recognised by searching the
// library that the earlier lists have filled.
class AudioReader {
public:
    AudioReader(AudioData& data, DataReport& rep) : data_(data), rep_(rep) {}

    // Reads an array of {"name", "length"} into names; bad entries are left out.
    std::vector<std::string> ClipArray(const json& v, const std::string& path) {
        std::vector<std::string> names;
        if (!v.is_array()) {
            rep_.Problem(path, "expected a list of clips");
            return names;
        }
        for (std::size_t i = 0; i < v.size(); ++i)
            if (auto name = Clip(v[i], path + "[" + std::to_string(i) + "]")) names.push_back(*name);
        return names;
    }

private:
    // Checks both fields before giving up, so one run reports a bad name and a bad length
    // together. An unknown key is reported but does not reject the entry.
    std::optional<std::string> Clip(const json& v, const std::string& path) {
        if (!v.is_object()) {
            rep_.Problem(path, "expected an object");
            return std::nullopt;
        }
        for (auto it = v.begin(); it != v.end(); ++it)
            if (it.key() != "name" && it.key() != "length") rep_.Problem(path + "." + it.key(), "unknown key");
        const auto name = v.find("name");
        const auto length = v.find("length");
        bool ok = true;
        if (name == v.end() || !name->is_string() || name->get<std::string>().empty()) {
            rep_.Problem(path + ".name", name == v.end() ? "missing" : "expected a clip name");
            ok = false;
        }
        // The type is tested before the value is read, since get<double> throws on a string.
        if (length == v.end() || !length->is_number() || !(length->get<double>() > 0)) {
            rep_.Problem(path + ".length", length == v.end() ? "missing" : "expected a positive number of seconds");
            ok = false;
        }
        if (!ok) return std::nullopt;
        return Remember(name->get<std::string>(), length->get<double>(), path);
    }

    // The first length wins, and the name is returned even when a later one differs. A clip given
    // as 2 and then 3 seconds stays at 2, is reported once and still enters both lists.
    std::string Remember(const std::string& name, double length, const std::string& path) {
        // A clip named twice is one clip; two lengths for it are a slip.
        auto known = std::find_if(data_.library.begin(), data_.library.end(),
                                  [&](const AudioClip& c) { return c.name == name; });
        if (known == data_.library.end())
            data_.library.push_back({name, length});
        else if (known->length != length)
            rep_.Problem(path + ".length", "differs from the first length given to \"" + name + "\"");
        return name;
    }

    AudioData& data_;
    DataReport& rep_;
};

}  // namespace

// Problems inside an object are reported and reading goes on, so the caller may get partly filled
// data; only a document that is not an object gives nothing.
std::optional<AudioData> LoadAudioData(const std::filesystem::path& file, ILog& log) {
    DataReport rep(log, file.string());
    const json doc = ReadJsonFile(file, rep);
    if (!doc.is_object()) {
        if (!doc.is_null()) rep.Problem("(top)", "expected an object");
        return std::nullopt;
    }
    AudioData data;
    AudioReader reader(data, rep);
    // The json type keeps object keys sorted, so clickWrong is read before songs and songs before
    // sounds, whatever the file's order. That decides which length counts as a clip's first.
    for (auto it = doc.begin(); it != doc.end(); ++it) {
        const std::string& key = it.key();
        const json& v = it.value();
        if (key == "effectPlayers") {
            // The range is tested in 64 bits before narrowing: 4294967300 cut to 32 bits would
            // pass as 4. A refused value leaves the default.
            if (v.is_number_integer() && v.get<std::int64_t>() >= 1 && v.get<std::int64_t>() <= 64)
                data.effectPlayers = v.get<int>();
            else
                rep.Problem(key, "expected an integer from 1 to 64");
        } else if (key == "songs") {
            data.songs = reader.ClipArray(v, key);
        } else if (key == "clickWrong") {
            data.clickWrong = reader.ClipArray(v, key);
        } else if (key == "sounds") {
            if (!v.is_object()) {
                rep.Problem(key, "expected an object");
                // Going on to the loop below would throw for a list, as key() works only on an
                // object's iterators.
                continue;
            }
            for (auto s = v.begin(); s != v.end(); ++s) {
                const std::string path = key + "." + s.key();
                if (auto sound = ParseEnum<Sounds>(s.key()))
                    data.clips[*sound] = reader.ClipArray(s.value(), path);
                else
                    rep.Problem(path, "unknown sound");
            }
            // A sound without a list would quietly replay whatever its player last held.
            for (const auto& e : EnumEntries(Sounds{}))
                if (!v.contains(std::string(e.name))) rep.Problem(key + "." + std::string(e.name), "missing");
        } else {
            rep.Problem(key, "unknown key");
        }
    }
    // The other two keys may be absent: effectPlayers has a default and clickWrong stays empty.
    for (const char* required : {"songs", "sounds"})
        if (!doc.contains(required)) rep.Problem(required, "missing");
    return data;
}

// ---- Component ----

void AudioManager::Awake() {
    if (RegisterOrDestroy(this)) engine().KeepAcrossLoads(gameObject());
}

void AudioManager::OnDestroy() { Unregister(this); }

void AudioManager::Configure(IAudioDevice& device, const AudioData& data) {
    if (instance != this) return;
    // Clips are declared first because resolve looks them up on the device by name.
    for (const AudioClip& clip : data.library) device.AddClip(clip.name, clip.length);
    auto resolve = [&](const std::vector<std::string>& names) {
        ClipList out;
        for (const std::string& name : names) {
            if (const AudioClip* clip = device.Clip(name))
                out.push_back(clip);
            else
                engine().log().Warning("AudioManager: no clip named \"" + name + "\"");
        }
        return out;
    };
    songs = resolve(data.songs);
    clickWrong = resolve(data.clickWrong);
    // Each sound's list is overwritten, so one without data becomes empty instead of keeping clips
    // from an earlier call. The result is dereferenced unchecked: a new Sounds value needs its own
    // case in ClipsFor.
    for (const auto& e : EnumEntries(Sounds{})) {
        auto it = data.clips.find(e.value);
        *ClipsFor(e.value) = it == data.clips.end() ? ClipList{} : resolve(it->second);
    }

    music_ = device.CreateSource();
    music_->SetVolume(musicVolume_);
    musicSource = music_.get();
    // Clearing effects_ destroys the old players, so the raw pointers to them must go as well.
    effects_.clear();
    effectsSource.clear();
    // LoadAudioData admits only 1 to 64, but data built in code may hold less: 0 still makes one
    // player.
    for (int i = 0; i < std::max(1, data.effectPlayers); ++i) {
        effects_.push_back(device.CreateSource());
        effects_.back()->SetVolume(effectsVolume_);
        effectsSource.push_back(effects_.back().get());
    }
    // PlaySound advances before it plays, so with four players the order is 1, 2, 3, 0.
    curSource = 0;
}

void AudioManager::Update(float /*deltaTime*/) {
    if (!isInitialized || !musicSource || songs.empty() || musicSource->IsPlaying()) return;
    // The index relies on RangeInt leaving out its upper bound: with three songs the call passes 0
    // and 3, and only 0 to 2 are valid.
    musicSource->SetClip(
        songs[static_cast<std::size_t>(engine().random().RangeInt(0, static_cast<int>(songs.size())))]);
    musicSource->Play();
}

// The switch has no default, so a number cast to Sounds that matches no case falls through to
// null. clickWrong belongs to no sound and cannot be reached here.
AudioManager::ClipList* AudioManager::ClipsFor(Sounds sound) {
    switch (sound) {
        case Sounds::Button:
            return &clickButton;
        case Sounds::NextPage:
            return &nextPage;
        case Sounds::ClickOnTile:
            return &click;
        case Sounds::Collect:
            return &collect;
        case Sounds::ZeroEnergy:
            return &zeroEnergy;
        case Sounds::Hoed:
            return &hoed;
        case Sounds::Watered:
            return &watered;
        case Sounds::Seeded:
            return &seeded;
    }
    return nullptr;
}

// Compares names, not pointers. Songs and clickWrong are not searched, so a name found only there
// gives nothing.
std::optional<Sounds> AudioManager::SoundOfClip(const std::string& clipName) const {
    for (const auto& e : EnumEntries(Sounds{}))
        for (const AudioClip* clip : *ClipsFor(e.value))
            if (clip->name == clipName) return e.value;
    return std::nullopt;
}

void AudioManager::PlaySound(Sounds sound) {
    if (effectsSource.empty()) return;
    const int players = static_cast<int>(effectsSource.size());
    curSource = curSource + 1;
    // curSource is public and may hold a value from outside, so both ends are checked: with four
    // players 3 becomes 4 and wraps to 0, and -5 becomes -4 and also gives 0.
    if (curSource >= players || curSource < 0) curSource = 0;
    IAudioSource& player = *effectsSource[static_cast<std::size_t>(curSource)];
    if (const ClipList* list = ClipsFor(sound); list && !list->empty())
        player.SetClip(
            (*list)[static_cast<std::size_t>(engine().random().RangeInt(0, static_cast<int>(list->size())))]);
    player.Play();
}

// The products are stored as well as applied, so players that Configure makes later start at them.
// Master 0.5 with music 0.8 gives 0.4.
void AudioManager::ChangeVolume(float master, float music, float effects) {
    musicVolume_ = master * music;
    effectsVolume_ = master * effects;
    if (musicSource) musicSource->SetVolume(musicVolume_);
    for (IAudioSource* s : effectsSource) s->SetVolume(effectsVolume_);
}

}  // namespace sotka
