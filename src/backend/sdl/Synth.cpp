#include "backend/sdl/Synth.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <cmath>
#include <condition_variable>
#include <deque>
#include <map>
#include <mutex>
#include <system_error>
#include <thread>
#include <utility>

#ifdef __linux__
#include <sys/resource.h>
#endif

namespace sotka {

namespace {

constexpr double kPi = 3.14159265358979323846;

// FNV-1a: stable across compilers and standard libraries, unlike std::hash,
// so a name sounds the same on every build.
std::uint64_t HashName(const std::string& name) {
    std::uint64_t h = 14695981039346656037ull;
    for (unsigned char c : name) {
        h ^= c;
        h *= 1099511628211ull;
    }
    return h;
}

// splitmix64: our own noise so that no standard distribution decides the
// samples.
class Noise {
public:
    explicit Noise(std::uint64_t seed) : state_(seed) {}
    std::uint64_t Next() {
        std::uint64_t z = (state_ += 0x9E3779B97F4A7C15ull);
        z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
        z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
        return z ^ (z >> 31);
    }
    double Unit() { return static_cast<double>(Next() >> 11) * 0x1.0p-53; }  // [0, 1)
    double Signed() { return Unit() * 2 - 1; }
    double Range(double a, double b) { return a + (b - a) * Unit(); }
    int Int(int n) { return static_cast<int>(Next() % static_cast<std::uint64_t>(n)); }

private:
    std::uint64_t state_;
};

// A table sine: songs add up tens of millions of partial samples, and the
// table with an inlined floor keeps a song's synthesis short.
constexpr int kSineSize = 4096;
const std::array<float, kSineSize + 1> kSineTable = [] {
    std::array<float, kSineSize + 1> t{};
    for (int i = 0; i <= kSineSize; ++i) t[i] = static_cast<float>(std::sin(2 * kPi * i / kSineSize));
    return t;
}();

inline double Sine(double cycles) {
    auto whole = static_cast<long long>(cycles);
    if (static_cast<double>(whole) > cycles) --whole;  // floor, also below zero
    const double x = (cycles - static_cast<double>(whole)) * kSineSize;
    const int i = std::min(static_cast<int>(x), kSineSize - 1);
    const double frac = x - i;
    return kSineTable[i] + (kSineTable[i + 1] - kSineTable[i]) * frac;
}

double MidiToHz(double note) { return 440.0 * std::pow(2.0, (note - 69) / 12); }

// The number a name ends with ("sfx/hoed_3" is 3); names without one take
// a variant from their hash.
int VariantOf(const std::string& name) {
    std::size_t end = name.size(), start = end;
    while (start > 0 && std::isdigit(static_cast<unsigned char>(name[start - 1]))) --start;
    if (start == end || end - start > 6) return static_cast<int>(HashName(name) % 97);
    return std::stoi(name.substr(start));
}

// Steps a variant moves the pitch by, in semitones: each numbered take of a
// sound lands on another note.
double VariantSemitones(int variant) {
    static constexpr std::array<double, 6> kSteps{0, 3, -2, 5, -4, 7};
    return kSteps[static_cast<std::size_t>((variant + 5) % 6)];  // _1 is the base note
}

double VariantRatio(int variant) { return std::pow(2.0, VariantSemitones(variant) / 12); }

// Zavalishin's trapezoidal state-variable filter: stable for any cutoff,
// so sweeps may move it every sample.
class Svf {
public:
    struct Out {
        double low, band, high;
    };
    Out Step(double in, double cutoff, double q, int sampleRate) {
        const double g = std::tan(kPi * std::clamp(cutoff, 20.0, 0.45 * sampleRate) / sampleRate);
        const double k = 1 / q;
        const double a1 = 1 / (1 + g * (g + k)), a2 = g * a1, a3 = g * a2;
        const double v3 = in - ic2_;
        const double v1 = a1 * ic1_ + a2 * v3;
        const double v2 = ic2_ + a2 * ic1_ + a3 * v3;
        ic1_ = 2 * v1 - ic1_;
        ic2_ = 2 * v2 - ic2_;
        return {v2, v1, in - k * v1 - v2};
    }

private:
    double ic1_ = 0, ic2_ = 0;
};

class OnePole {
public:
    double Step(double in, double cutoff, int sampleRate) {
        const double a = 1 - std::exp(-2 * kPi * cutoff / sampleRate);
        y_ += a * (in - y_);
        return y_;
    }

private:
    double y_ = 0;
};

// A plucked string (Karplus-Strong): a burst of softened noise circulating
// through an averaging delay line. `brightness` is the cutoff of the burst.
std::vector<double> PluckedString(double hz, std::size_t n, int sampleRate, Noise& noise, double brightness,
                                  double damping) {
    const std::size_t period = std::max<std::size_t>(2, static_cast<std::size_t>(std::lround(sampleRate / hz)));
    std::vector<double> line(period);
    OnePole soft;
    for (double& s : line) s = soft.Step(noise.Signed(), brightness, sampleRate);
    // Remove the burst's offset, which would otherwise ring as a click.
    double mean = 0;
    for (double s : line) mean += s;
    mean /= static_cast<double>(period);
    for (double& s : line) s -= mean;
    std::vector<double> out(n);
    std::size_t at = 0;
    for (std::size_t i = 0; i < n; ++i) {
        const double y = line[at];
        const double next = line[(at + 1) % period];
        line[at] = damping * 0.5 * (y + next);
        out[i] = y;
        at = (at + 1) % period;
    }
    return out;
}

// Each maker fills `out` (already sized) with the raw sound; FinishEffect sets
// its level and its silent ends.

void MakeTick(std::vector<double>& out, int sr, Noise& noise, int variant) {
    const double hz = 1700 * VariantRatio(variant) * (1 + 0.02 * noise.Signed());
    OnePole hiss;
    for (std::size_t i = 0; i < out.size(); ++i) {
        const double t = static_cast<double>(i) / sr;
        const double body = Sine(hz * t) * std::exp(-t / 0.007) + 0.35 * Sine(2.76 * hz * t) * std::exp(-t / 0.003);
        const double click = hiss.Step(noise.Signed(), 6000, sr) * std::exp(-t / 0.0015);
        out[i] = body + 0.8 * click;
    }
}

void MakeThud(std::vector<double>& out, int sr, Noise& noise, int variant) {
    const double hz = 105 * VariantRatio(variant) * (1 + 0.03 * noise.Signed());
    const double soil = noise.Range(450, 800);
    // Crumbs of soil falling back after the blow.
    struct Grain {
        double at, gain;
    };
    std::vector<Grain> grains;
    for (int g = 0, count = 3 + noise.Int(3); g < count; ++g)
        grains.push_back({noise.Range(0.05, 0.18), noise.Range(0.1, 0.25)});
    OnePole crunch, crumbs;
    double phase = 0;
    for (std::size_t i = 0; i < out.size(); ++i) {
        const double t = static_cast<double>(i) / sr;
        phase += (0.55 * hz + 0.45 * hz * std::exp(-t / 0.035)) / sr;  // the pitch drops as the blade lands
        const double attack = std::min(1.0, t / 0.002);
        const double body = Sine(phase) * std::exp(-t / 0.07);
        const double hit = crunch.Step(noise.Signed(), soil, sr) * std::exp(-t / 0.025);
        double fall = 0;
        for (const Grain& g : grains)
            if (t >= g.at) fall += g.gain * std::exp(-(t - g.at) / 0.008);
        fall *= crumbs.Step(noise.Signed(), 2 * soil, sr);
        out[i] = attack * (body + 1.1 * hit) + fall;
    }
}

void MakeSplash(std::vector<double>& out, int sr, Noise& noise, int variant) {
    const double len = static_cast<double>(out.size()) / sr;
    const double top = 2600 * VariantRatio(variant), bottom = noise.Range(600, 900);
    struct Drop {
        double at, hz, gain;
    };
    std::vector<Drop> drops;
    for (int d = 0, count = 4 + noise.Int(4); d < count; ++d)
        drops.push_back({noise.Range(0.04, 0.75) * len, noise.Range(700, 1400), noise.Range(0.15, 0.3)});
    Svf wash;
    for (std::size_t i = 0; i < out.size(); ++i) {
        const double t = static_cast<double>(i) / sr;
        const double cutoff = bottom + (top - bottom) * std::exp(-t / (0.3 * len));
        const double env = std::min(1.0, t / 0.015) * std::exp(-t / (0.3 * len));
        double s = env * wash.Step(noise.Signed(), cutoff, 1.4, sr).band;
        for (const Drop& d : drops) {
            const double dt = t - d.at;
            if (dt < 0 || dt > 0.08) continue;
            // A droplet: a short sine that rises as the bubble closes.
            const double hz = d.hz * (1 + 8 * dt);
            s += d.gain * Sine(hz * dt) * std::exp(-dt / 0.012) * std::min(1.0, dt / 0.001);
        }
        out[i] = s;
    }
}

void MakePluck(std::vector<double>& out, int sr, Noise& noise, int variant) {
    const double hz = MidiToHz(67 + VariantSemitones(variant)) * (1 + 0.003 * noise.Signed());
    const std::vector<double> string = PluckedString(hz, out.size(), sr, noise, 1400, 0.996);
    const double len = static_cast<double>(out.size()) / sr;
    for (std::size_t i = 0; i < out.size(); ++i) {
        const double t = static_cast<double>(i) / sr;
        // The seed landing: a soft low knock under the string.
        const double knock = 0.5 * Sine(180 * t) * std::exp(-t / 0.012);
        out[i] = (string[i] + knock) * std::exp(-t / (0.35 * len));
    }
}

void MakeChime(std::vector<double>& out, int sr, Noise& noise, int variant) {
    static constexpr std::array<double, 4> kIntervals{7, 5, 4, 12};  // fifth, fourth, third, octave
    const double first = MidiToHz(84 + VariantSemitones(variant));
    const double second = first * std::pow(2.0, kIntervals[static_cast<std::size_t>(variant) % 4] / 12);
    const double len = static_cast<double>(out.size()) / sr;
    const double gap = std::clamp(0.3 * len, 0.06, 0.2);
    const double shimmer = noise.Range(4.1, 4.3);  // a slightly inharmonic sparkle
    auto bell = [&](double hz, double t) {
        if (t < 0) return 0.0;
        const double tau = 0.4 * len;
        return std::min(1.0, t / 0.003) *
               (Sine(hz * t) * std::exp(-t / tau) + 0.4 * Sine(2 * hz * t) * std::exp(-t / (0.5 * tau)) +
                0.2 * Sine(3 * hz * t) * std::exp(-t / (0.35 * tau)) +
                0.12 * Sine(shimmer * hz * t) * std::exp(-t / (0.2 * tau)));
    };
    for (std::size_t i = 0; i < out.size(); ++i) {
        const double t = static_cast<double>(i) / sr;
        out[i] = 0.8 * bell(first, t) + bell(second, t - gap);
    }
}

void MakeBuzz(std::vector<double>& out, int sr, Noise& noise, int variant) {
    const double len = static_cast<double>(out.size()) / sr;
    const double hz = 92 * VariantRatio(variant) * (1 + 0.02 * noise.Signed());
    const int pulses = len > 0.35 ? 2 : 1;  // "uh-uh" when there is time for two
    const double pulse = len / pulses;
    const int harmonics = std::max(1, static_cast<int>(1400 / hz));  // a dull, band-limited saw
    double phase = 0;
    for (std::size_t i = 0; i < out.size(); ++i) {
        const double t = static_cast<double>(i) / sr;
        phase += hz * (1 - 0.12 * t / len) / sr;  // sagging, like a flat battery
        const double inPulse = std::fmod(t, pulse);
        const double gate = std::min({1.0, inPulse / 0.01, std::max(0.0, (0.85 * pulse - inPulse) / 0.03)});
        double saw = 0;
        for (int k = 1; k <= harmonics; ++k) saw += Sine(k * phase) / k;
        out[i] = gate * saw;
    }
}

void MakeSwish(std::vector<double>& out, int sr, Noise& noise, int variant) {
    const double len = static_cast<double>(out.size()) / sr;
    const bool rising = variant % 2 == 1;
    const double low = noise.Range(350, 500), high = 3500 * VariantRatio(variant);
    Svf air;
    for (std::size_t i = 0; i < out.size(); ++i) {
        const double t = static_cast<double>(i) / sr;
        const double x = t / len;
        const double sweep = rising ? x : 1 - x;
        const double cutoff = low * std::pow(high / low, sweep);
        const double swell = std::pow(std::sin(kPi * x), 2);
        out[i] = swell * air.Step(noise.Signed(), cutoff, 0.9, sr).band;
    }
}

// --- Music ------------------------------------------------------------------

constexpr int kBeatsPerBar = 4;
constexpr int kBars = 8;

struct MusicPlan {
    int root;  // MIDI note of the key
    double bpm;
    int progression;
    std::uint64_t seed;
};

MusicPlan PlanFor(const std::string& name) {
    static constexpr std::array<int, 5> kRoots{57, 60, 62, 55, 58};
    static constexpr std::array<double, 4> kTempi{96, 104, 100, 108};
    const int v = VariantOf(name);
    const std::uint64_t h = HashName(name);
    return {kRoots[static_cast<std::size_t>((v + 4) % 5)], kTempi[static_cast<std::size_t>((v + 3) % 4)],
            static_cast<int>((static_cast<std::uint64_t>(v) + (h >> 40)) % 4), h};
}

double LoopSeconds(const MusicPlan& plan) { return kBars * kBeatsPerBar * 60.0 / plan.bpm; }

// Adds a note into the loop buffer, wrapping past its end: a tail that rings
// over the loop point sounds again at its start, so the loop has no seam.
template <typename Voice>
void AddWrapped(std::vector<double>& loop, double startSeconds, double seconds, int sr, Voice voice) {
    const std::size_t size = loop.size();
    const auto start = static_cast<std::size_t>(std::lround(startSeconds * sr)) % size;
    const auto count = std::min(size, static_cast<std::size_t>(seconds * sr));
    for (std::size_t j = 0; j < count; ++j) loop[(start + j) % size] += voice(static_cast<double>(j) / sr);
}

// Empty when `stop` turns true on the way: a song is the one long piece of
// work, and a device going away must not wait for it.
std::vector<double> MakeMusicLoop(const MusicPlan& plan, int sr, const std::atomic<bool>* stop) {
    const auto stopped = [stop] { return stop && stop->load(std::memory_order_relaxed); };
    // Chords as semitones above the key: I, ii, iii, IV, V, vi.
    static constexpr std::array<std::array<int, 3>, 6> kChords{
        {{0, 4, 7}, {2, 5, 9}, {4, 7, 11}, {5, 9, 12}, {7, 11, 14}, {9, 12, 16}}};
    static constexpr std::array<std::array<int, 4>, 4> kProgressions{
        {{0, 5, 3, 4}, {0, 3, 5, 4}, {5, 3, 0, 4}, {0, 4, 5, 3}}};
    static constexpr std::array<int, 5> kPentatonic{0, 2, 4, 7, 9};
    // Bar rhythms in eighths, each adding up to a bar.
    static const std::vector<std::vector<int>> kRhythms{
        {2, 2, 2, 2}, {3, 1, 2, 2}, {2, 1, 1, 2, 2}, {4, 2, 2}, {2, 2, 4}, {1, 1, 2, 2, 2}, {3, 3, 2}, {2, 2, 2, 1, 1}};
    static const std::vector<std::vector<int>> kEndings{{2, 2, 4}, {4, 4}, {2, 6}};

    Noise noise(plan.seed);
    const double beat = 60.0 / plan.bpm, eighth = beat / 2, bar = beat * kBeatsPerBar;
    std::vector<double> loop(static_cast<std::size_t>(std::lround(LoopSeconds(plan) * sr)));
    const auto& progression = kProgressions[static_cast<std::size_t>(plan.progression)];
    auto chordOf = [&](int barIndex) { return kChords[static_cast<std::size_t>(progression[barIndex % 4])]; };
    auto pentatonic = [&](int step) { return 12 * (step / 5) + kPentatonic[static_cast<std::size_t>(step % 5)]; };
    auto inChord = [&](int semis, int barIndex) {
        for (int c : chordOf(barIndex))
            if ((semis - c) % 12 == 0) return true;
        return false;
    };

    // Melody: a walk over two octaves of the pentatonic scale that starts
    // each bar on a chord tone. Bars 5 to 7 answer with bars 1 to 3 again,
    // which is what makes a tune stick.
    struct Note {
        double at, length;
        int semis;
    };
    std::vector<Note> melody;
    int step = 5;
    for (int b = 0; b < kBars; ++b) {
        if (b >= 4 && b < 7) {
            for (const Note& n : std::vector<Note>(melody))
                if (n.at >= (b - 4) * bar && n.at < (b - 3) * bar)
                    melody.push_back({n.at + 4 * bar, n.length, n.semis});
            continue;
        }
        const bool ending = b == 3 || b == 7;
        const auto& rhythm = ending ? kEndings[static_cast<std::size_t>(noise.Int(3))]
                                    : kRhythms[static_cast<std::size_t>(noise.Int(static_cast<int>(kRhythms.size())))];
        double at = b * bar;
        for (std::size_t k = 0; k < rhythm.size(); ++k) {
            if (k == 0 || (ending && k + 1 == rhythm.size())) {
                // Land on the nearest chord tone.
                for (int d = 0; d < 6; ++d) {
                    if (inChord(pentatonic(std::clamp(step + d, 1, 11)), b)) {
                        step = std::clamp(step + d, 1, 11);
                        break;
                    }
                    if (inChord(pentatonic(std::clamp(step - d, 1, 11)), b)) {
                        step = std::clamp(step - d, 1, 11);
                        break;
                    }
                }
            } else {
                static constexpr std::array<int, 7> kMoves{-2, -1, -1, 0, 1, 1, 2};
                step = std::clamp(step + kMoves[static_cast<std::size_t>(noise.Int(7))], 1, 11);
            }
            const double length = rhythm[k] * eighth;
            const bool rest = k > 0 && !ending && noise.Unit() < 0.12;
            if (!rest) melody.push_back({at, length, pentatonic(step)});
            at += length;
        }
    }

    const int melodyRoot = plan.root + 12;
    std::vector<double> lead(loop.size());
    for (const Note& n : melody) {
        const double hz = MidiToHz(melodyRoot + n.semis);
        auto voice = [hz, len = n.length](double t) {
            const double env =
                std::min(1.0, t / 0.008) * std::exp(-t / 0.6) * std::clamp((len + 0.15 - t) / 0.15, 0.0, 1.0);
            return env * (Sine(hz * t) + 0.25 * Sine(2 * hz * t) + 0.08 * Sine(3 * hz * t));
        };
        AddWrapped(lead, n.at, n.length + 0.15, sr, voice);
        if (stopped()) return {};
    }
    // A quiet echo three eighths later gives the melody some room; it wraps
    // like everything else.
    const auto echo = static_cast<std::size_t>(std::lround(3 * eighth * sr));
    for (std::size_t i = 0; i < loop.size(); ++i)
        loop[i] += 0.32 * lead[i] + 0.1 * lead[(i + loop.size() - echo % loop.size()) % loop.size()];

    // Pad: the bar's chord on slow, slightly detuned tones.
    for (int b = 0; b < kBars; ++b)
        for (int c : chordOf(b)) {
            const double hz = MidiToHz(plan.root + c);
            auto voice = [hz, bar](double t) {
                const double env = std::min(1.0, t / 0.4) * std::clamp((bar + 0.6 - t) / 0.6, 0.0, 1.0);
                double s = 0;
                for (double detune : {0.9975, 1.0025}) s += Sine(hz * detune * t) + 0.2 * Sine(2 * hz * detune * t);
                return 0.045 * env * s;
            };
            AddWrapped(loop, b * bar, bar + 0.6, sr, voice);
            if (stopped()) return {};
        }

    // Plucked bass on the chord's root, on beats one and three.
    for (int b = 0; b < kBars; ++b)
        for (int hit = 0; hit < 2; ++hit) {
            const double hz = MidiToHz(plan.root - 24 + chordOf(b)[0]);
            const double length = 2 * beat;
            const std::vector<double> string =
                PluckedString(hz, static_cast<std::size_t>(length * sr), sr, noise, 900, 0.998);
            AddWrapped(loop, b * bar + hit * 2 * beat, length, sr, [&](double t) {
                const auto j = std::min(string.size() - 1, static_cast<std::size_t>(t * sr));
                return 0.5 * string[j] * std::clamp((length - t) / 0.05, 0.0, 1.0);
            });
            if (stopped()) return {};
        }
    return loop;
}

double PeakGain(const std::vector<double>& raw, double peak) {
    double top = 0;
    for (double s : raw) top = std::max(top, std::abs(s));
    return top > 0 ? peak / top : 0;
}

std::int16_t ToInt16(double x) {
    return static_cast<std::int16_t>(std::lround(std::clamp(x, -1.0, 1.0) * SynthClip::kFullScale));
}

// Scales an effect to `peak`, fades its ends to exact silence and keeps it
// as 16-bit samples.
SynthClip FinishEffect(const std::vector<double>& raw, double peak, std::size_t fadeIn, std::size_t fadeOut) {
    const std::size_t n = raw.size();
    const double gain = PeakGain(raw, peak);
    fadeIn = std::max<std::size_t>(1, std::min(fadeIn, n / 2));
    fadeOut = std::max<std::size_t>(1, std::min(fadeOut, n / 2));
    SynthClip clip;
    clip.frames = n;
    clip.samples.resize(n);
    for (std::size_t i = 0; i < n; ++i) {
        const double edge = std::min({1.0, static_cast<double>(i) / static_cast<double>(fadeIn),
                                      static_cast<double>(n - 1 - i) / static_cast<double>(fadeOut)});
        clip.samples[i] = ToInt16(raw[i] * gain * edge);
    }
    return clip;
}

// Scales one pass of a song to `peak` and keeps it as 16-bit samples; the
// repeats and the fades are the player's (SynthClip::At).
SynthClip FinishSong(const std::vector<double>& loop, std::size_t n, double peak, std::size_t fadeIn,
                     std::size_t fadeOut) {
    const double gain = PeakGain(loop, peak);
    SynthClip clip;
    clip.frames = n;
    clip.fadeIn = std::max<std::size_t>(1, std::min(fadeIn, n / 2));
    clip.fadeOut = std::max<std::size_t>(1, std::min(fadeOut, n / 2));
    clip.samples.resize(loop.size());
    for (std::size_t i = 0; i < loop.size(); ++i) clip.samples[i] = ToInt16(loop[i] * gain);
    return clip;
}

}  // namespace

SoundFamily FamilyOf(const std::string& name) {
    std::string lower(name);
    for (char& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    auto has = [&](const char* word) { return lower.find(word) != std::string::npos; };
    if (has("music")) return SoundFamily::Music;
    if (has("wrong") || has("energy")) return SoundFamily::Buzz;
    if (has("hoe")) return SoundFamily::Thud;
    if (has("water")) return SoundFamily::Splash;
    if (has("seed")) return SoundFamily::Pluck;
    if (has("collect")) return SoundFamily::Chime;
    if (has("page")) return SoundFamily::Swish;
    return SoundFamily::Tick;
}

double MusicLoopSeconds(const std::string& name) { return LoopSeconds(PlanFor(name)); }

bool IsQuickToRender(const std::string& name, double seconds) {
    return FamilyOf(name) != SoundFamily::Music && seconds <= 2;
}

SynthClip Render(const std::string& name, double seconds, int sampleRate, const std::atomic<bool>* stop) {
    if (!(seconds >= 0 && seconds <= kMaxSynthSeconds) || sampleRate < 8000 || sampleRate > 192000) return {};
    const auto n = static_cast<std::size_t>(std::llround(seconds * sampleRate));
    if (n == 0) return {};
    const int variant = VariantOf(name);
    Noise noise(HashName(name));
    const auto ms = [sampleRate](double m) { return static_cast<std::size_t>(m * sampleRate / 1000); };

    if (FamilyOf(name) == SoundFamily::Music) {
        const std::vector<double> loop = MakeMusicLoop(PlanFor(name), sampleRate, stop);
        if (loop.empty()) return {};
        return FinishSong(loop, n, 0.5, ms(30), std::min(ms(3000), n / 4));
    }
    std::vector<double> raw(n);
    switch (FamilyOf(name)) {
        case SoundFamily::Music:
            break;  // made above
        case SoundFamily::Tick:
            MakeTick(raw, sampleRate, noise, variant);
            return FinishEffect(raw, 0.6, ms(1), ms(5));
        case SoundFamily::Thud:
            MakeThud(raw, sampleRate, noise, variant);
            return FinishEffect(raw, 0.85, ms(1), ms(20));
        case SoundFamily::Splash:
            MakeSplash(raw, sampleRate, noise, variant);
            return FinishEffect(raw, 0.7, ms(2), ms(30));
        case SoundFamily::Pluck:
            MakePluck(raw, sampleRate, noise, variant);
            return FinishEffect(raw, 0.7, ms(1), ms(20));
        case SoundFamily::Chime:
            MakeChime(raw, sampleRate, noise, variant);
            return FinishEffect(raw, 0.7, ms(1), ms(30));
        case SoundFamily::Buzz:
            MakeBuzz(raw, sampleRate, noise, variant);
            return FinishEffect(raw, 0.45, ms(2), ms(20));
        case SoundFamily::Swish:
            MakeSwish(raw, sampleRate, noise, variant);
            return FinishEffect(raw, 0.6, ms(2), ms(10));
    }
    return {};
}

std::vector<float> Synthesize(const std::string& name, double seconds, int sampleRate) {
    const SynthClip clip = Render(name, seconds, sampleRate);
    std::vector<float> out(clip.frames);
    for (std::size_t i = 0; i < clip.frames; ++i) out[i] = clip.At(i);
    return out;
}

// --- Mixer ------------------------------------------------------------------

namespace {

struct ClipData {
    AudioClip clip;  // main thread only
    // Guarded by the state's mixer mutex.
    std::size_t frames = 0;  // known from the length at once, before the samples
    SynthClip sound;
    bool ready = false;
    std::uint64_t generation = 0;  // moves on whenever the clip is remade
};

// One source as the mixer sees it. Every field is guarded by the state's
// mixer mutex.
struct Voice {
    ClipData* clip = nullptr;
    std::size_t pos = 0;
    // Also while the clip is not made yet: the voice then waits, silent, at
    // `pos` and goes on once the samples arrive.
    bool playing = false;
    float volume = 1;   // as asked for
    float applied = 1;  // as last mixed; moves to `volume` over one buffer so changes do not click
    // A playback that was cut short, fading out over a few milliseconds
    // instead of stopping dead.
    const ClipData* tail = nullptr;
    std::size_t tailPos = 0;
    float tailGain = 0;
    int tailLeft = 0;
};

// A clip for the worker to make. Name and length are copies: the main thread
// may remake the clip meanwhile, and the generation tells the result is stale.
struct Job {
    ClipData* data = nullptr;
    std::string name;
    double seconds = 0;
    std::uint64_t generation = 0;
};

float UsableVolume(float v) { return std::isfinite(v) ? std::clamp(v, 0.0f, 1.0f) : 0.0f; }

// Linear up to the knee, then bending smoothly towards 1, so that a pile of
// effects saturates instead of wrapping or clipping hard.
float Limit(float x) {
    constexpr float kKnee = 0.8f;
    const float a = std::abs(x);
    if (a <= kKnee) return x;
    const float y = kKnee + (1 - kKnee) * std::tanh((a - kKnee) / (1 - kKnee));
    return std::copysign(y, x);
}

// Synthesis should give way to the game's frames and to the audio callback.
void LowerThisThreadsPriority() {
#ifdef __linux__
    // On Linux the nice value belongs to the thread, so only the worker is
    // lowered. Failing to is harmless.
    (void)setpriority(PRIO_PROCESS, 0, 10);
#endif
}

}  // namespace

struct SynthAudioDevice::State {
    int sampleRate = 48000;
    int tailFrames = 1;

    std::mutex mutex;                       // the mixer's: voices and clip samples
    std::map<std::string, ClipData> clips;  // the map itself is the main thread's; nodes never move
    std::vector<Voice*> voices;

    // The worker's queue has a lock of its own, so the audio callback never
    // waits behind it.
    std::mutex queueMutex;
    std::condition_variable wake, settled;
    std::deque<Job> quick, slow;  // effects go first
    int busy = 0;                 // jobs taken and not yet handed over
    std::atomic<bool> stop{false};
    std::thread worker;  // started by the first job; joined by the device

    void CutShort(Voice& v) {
        if (v.playing && v.clip && v.clip->ready) {
            v.tail = v.clip;
            v.tailPos = v.pos;
            v.tailGain = v.applied;
            v.tailLeft = tailFrames;
        }
        v.playing = false;
    }

    // Puts the made samples in place unless the clip has been remade or made
    // meanwhile; `made` is left with what is to be freed, after the lock.
    void HandOver(const Job& job, SynthClip& made) {
        std::lock_guard lock(mutex);
        ClipData& d = *job.data;
        if (d.ready || d.generation != job.generation) return;
        d.sound.samples.swap(made.samples);
        std::swap(d.sound.frames, made.frames);
        std::swap(d.sound.fadeIn, made.fadeIn);
        std::swap(d.sound.fadeOut, made.fadeOut);
        d.ready = true;
    }

    // False when no worker can run (the system gave no thread); the caller
    // then makes the clip itself.
    bool Queue(const Job& job) {
        std::lock_guard lock(queueMutex);
        if (!worker.joinable()) {
            try {
                worker = std::thread([this] { Work(); });
            } catch (const std::system_error&) {
                return false;
            }
        }
        // A clip remade before the worker came to it is made once, anew.
        for (std::deque<Job>* q : {&quick, &slow})
            q->erase(std::remove_if(q->begin(), q->end(), [&](const Job& j) { return j.data == job.data; }), q->end());
        (IsQuickToRender(job.name, job.seconds) ? quick : slow).push_back(job);
        wake.notify_one();
        return true;
    }

    // A song asked to play goes before the songs nobody waits for yet.
    void Hurry(const ClipData* data) {
        std::lock_guard lock(queueMutex);
        auto it = std::find_if(slow.begin(), slow.end(), [data](const Job& j) { return j.data == data; });
        if (it == slow.end() || it == slow.begin()) return;
        Job job = std::move(*it);
        slow.erase(it);
        slow.push_front(std::move(job));
    }

    void Work() {
        LowerThisThreadsPriority();
        std::unique_lock lock(queueMutex);
        for (;;) {
            wake.wait(lock, [this] { return stop || !quick.empty() || !slow.empty(); });
            if (stop) break;
            std::deque<Job>& from = quick.empty() ? slow : quick;
            Job job = std::move(from.front());
            from.pop_front();
            ++busy;
            lock.unlock();
            SynthClip made = Render(job.name, job.seconds, sampleRate, &stop);
            if (!stop) HandOver(job, made);
            made = {};  // freed here, outside both locks
            lock.lock();
            --busy;
            if (quick.empty() && slow.empty() && busy == 0) settled.notify_all();
        }
        settled.notify_all();
    }

    void StopWorker() {
        {
            std::lock_guard lock(queueMutex);
            stop = true;
        }
        wake.notify_all();
        if (worker.joinable()) worker.join();
    }
};

namespace {

class SynthSource final : public IAudioSource {
public:
    explicit SynthSource(std::shared_ptr<SynthAudioDevice::State> state) : state_(std::move(state)) {
        std::lock_guard lock(state_->mutex);
        state_->voices.push_back(&voice_);
    }
    ~SynthSource() override {
        std::lock_guard lock(state_->mutex);
        auto& voices = state_->voices;
        voices.erase(std::remove(voices.begin(), voices.end(), &voice_), voices.end());
    }

    void SetClip(const AudioClip* clip) override {
        // A clip of another device plays nothing here.
        ClipData* data = nullptr;
        if (clip) {
            auto it = state_->clips.find(clip->name);
            if (it != state_->clips.end() && &it->second.clip == clip) data = &it->second;
        }
        clip_ = clip;
        data_ = data;
        std::lock_guard lock(state_->mutex);
        state_->CutShort(voice_);
        voice_.clip = data;
        voice_.pos = 0;
    }
    const AudioClip* clip() const override { return clip_; }

    void Play() override {
        if (data_) MakeReady(*data_);
        std::lock_guard lock(state_->mutex);
        state_->CutShort(voice_);
        voice_.pos = 0;
        voice_.playing = voice_.clip != nullptr && voice_.clip->frames > 0;
        // A fresh start is at the asked volume; only changes while playing glide.
        voice_.applied = UsableVolume(voice_.volume);
    }
    bool IsPlaying() const override {
        std::lock_guard lock(state_->mutex);
        return voice_.playing;
    }

    void SetVolume(float volume) override {
        std::lock_guard lock(state_->mutex);
        voice_.volume = volume;
    }
    float volume() const override {
        std::lock_guard lock(state_->mutex);
        return voice_.volume;
    }

private:
    // An effect not made yet is made here and now; a song is hurried and
    // waited for (see SynthAudioDevice).
    void MakeReady(ClipData& data) {
        Job job{&data, data.clip.name, data.clip.length, 0};
        {
            std::lock_guard lock(state_->mutex);
            if (data.ready) return;
            job.generation = data.generation;
        }
        if (!IsQuickToRender(job.name, job.seconds)) {
            state_->Hurry(&data);
            return;
        }
        SynthClip made = Render(job.name, job.seconds, state_->sampleRate);
        state_->HandOver(job, made);
    }

    std::shared_ptr<SynthAudioDevice::State> state_;
    Voice voice_;
    // Main thread only: what SetClip was given, and its data on this device.
    const AudioClip* clip_ = nullptr;
    ClipData* data_ = nullptr;
};

}  // namespace

SynthAudioDevice::SynthAudioDevice(int sampleRate) : sampleRate_(sampleRate), state_(std::make_shared<State>()) {
    state_->sampleRate = sampleRate;
    state_->tailFrames = std::max(1, sampleRate / 200);  // 5 ms
}

SynthAudioDevice::~SynthAudioDevice() { state_->StopWorker(); }

std::unique_ptr<IAudioSource> SynthAudioDevice::CreateSource() { return std::make_unique<SynthSource>(state_); }

const AudioClip* SynthAudioDevice::Clip(const std::string& name) {
    auto it = state_->clips.find(name);
    return it == state_->clips.end() ? nullptr : &it->second.clip;
}

const AudioClip* SynthAudioDevice::AddClip(const std::string& name, double seconds) {
    auto it = state_->clips.find(name);
    if (it != state_->clips.end() && it->second.clip.length == seconds) return &it->second.clip;
    if (!(seconds >= 0 && seconds <= kMaxSynthSeconds)) return nullptr;
    const auto frames = static_cast<std::size_t>(std::llround(seconds * sampleRate_));
    ClipData& data = it == state_->clips.end() ? state_->clips[name] : it->second;
    data.clip = {name, seconds};
    SynthClip old;  // freed after the lock
    Job job{&data, name, seconds, 0};
    {
        std::lock_guard lock(state_->mutex);
        data.frames = frames;
        data.ready = frames == 0;  // nothing to make
        job.generation = ++data.generation;
        old = std::move(data.sound);
        data.sound = {};
        for (Voice* v : state_->voices) {
            if (v->clip == &data && v->pos >= frames) v->playing = false;
            if (v->tail == &data) {
                v->tail = nullptr;
                v->tailLeft = 0;
            }
        }
    }
    if (!data.ready && !state_->Queue(job)) {
        SynthClip made = Render(name, seconds, sampleRate_);
        state_->HandOver(job, made);
    }
    return &data.clip;
}

bool SynthAudioDevice::IsReady(const AudioClip* clip) const {
    if (!clip) return false;
    auto it = state_->clips.find(clip->name);
    if (it == state_->clips.end() || &it->second.clip != clip) return false;
    std::lock_guard lock(state_->mutex);
    return it->second.ready;
}

void SynthAudioDevice::WaitUntilAllReady() {
    std::unique_lock lock(state_->queueMutex);
    state_->settled.wait(
        lock, [this] { return state_->stop || (state_->quick.empty() && state_->slow.empty() && state_->busy == 0); });
}

std::size_t SynthAudioDevice::SampleBytes() const {
    std::lock_guard lock(state_->mutex);
    std::size_t bytes = 0;
    for (const auto& [name, data] : state_->clips) bytes += data.sound.Bytes();
    return bytes;
}

void SynthAudioDevice::Mix(float* out, int frames) {
    if (frames <= 0) return;
    std::fill(out, out + 2 * static_cast<std::size_t>(frames), 0.0f);
    {
        std::lock_guard lock(state_->mutex);
        for (Voice* v : state_->voices) {
            if (v->tail && v->tailLeft > 0) {
                const SynthClip& s = v->tail->sound;
                for (int f = 0; f < frames && v->tailLeft > 0 && v->tailPos < s.frames; ++f, --v->tailLeft) {
                    const float g =
                        v->tailGain * static_cast<float>(v->tailLeft) / static_cast<float>(state_->tailFrames);
                    const float x = s.At(v->tailPos++) * g;
                    out[2 * f] += x;
                    out[2 * f + 1] += x;
                }
                if (v->tailLeft <= 0 || v->tailPos >= s.frames) v->tail = nullptr;
            }
            const float target = UsableVolume(v->volume);
            if (v->playing && v->clip && v->clip->ready) {
                const SynthClip& s = v->clip->sound;
                const float from = v->applied;
                for (int f = 0; f < frames; ++f) {
                    if (v->pos >= s.frames) break;
                    const float g = from + (target - from) * static_cast<float>(f + 1) / static_cast<float>(frames);
                    const float x = s.At(v->pos++) * g;
                    out[2 * f] += x;
                    out[2 * f + 1] += x;
                }
                if (v->pos >= s.frames) v->playing = false;
            }
            v->applied = target;
        }
    }
    for (std::size_t i = 0; i < 2 * static_cast<std::size_t>(frames); ++i) out[i] = Limit(out[i]);
}

}  // namespace sotka
