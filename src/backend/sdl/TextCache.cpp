/*
 * Measures, wraps and rasterises interface text with SDL_ttf and keeps the results for reuse.
 * LayOut splits marked-up text into coloured pieces using Width, Measure reduces those lines to
 * one size, and Texture later supplies the picture of a single piece. Fonts, widths and textures
 * are all keyed by the size rounded through PxKey, so measuring and drawing pick the same font.
 * Fonts are opened on first use; without one, widths are estimated and no texture is made.
 */
#include "backend/sdl/TextCache.h"

#include <SDL.h>
#include <SDL_ttf.h>
#include <algorithm>
#include <cmath>
#include <filesystem>

#include "platform/Log.h"

namespace sotka {

namespace {

// DejaVu Sans covers Cyrillic and the typographic marks the game's texts use.
constexpr const char* kFontPath = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";
// Past this many textures the least recently used half goes.
constexpr std::size_t kMaxTextures = 1500;

// Whole pixels, at least 6: 17.6 gives 18 and 3 gives 6. Close sizes thus share one font and its
// cached results.
int PxKey(float px) { return std::max(6, static_cast<int>(std::lround(px))); }

}  // namespace

// On either early return ready_ stays false and fontPath_ stays empty, so Font yields null and
// measuring falls back to estimates.
TextCache::TextCache(SDL_Renderer* renderer, ILog& log) : renderer_(renderer), log_(log) {
    if (!TTF_WasInit()) {
        if (TTF_Init() != 0) {
            log_.Warning(std::string("The font library cannot start: ") + TTF_GetError());
            return;
        }
        // The destructor shuts the library down only when it was started here.
        ttfStarted_ = true;
    }
    std::error_code ec;
    if (!std::filesystem::exists(kFontPath, ec)) {
        log_.Warning(std::string("The interface font ") + kFontPath +
                     " is missing; texts will not show (install fonts-dejavu-core)");
        return;
    }
    fontPath_ = kFontPath;
    ready_ = Font(18) != nullptr;
}

TextCache::~TextCache() {
    for (auto& [key, e] : textures_)
        if (e.texture) SDL_DestroyTexture(e.texture);
    // Fonts must be closed while the library is still running, hence before TTF_Quit.
    for (auto& [px, f] : fonts_)
        if (f) TTF_CloseFont(f);
    if (ttfStarted_) TTF_Quit();
}

TTF_Font* TextCache::Font(float px) const {
    const int key = PxKey(px);
    auto it = fonts_.find(key);
    if (it != fonts_.end()) return it->second;
    TTF_Font* f = fontPath_.empty() ? nullptr : TTF_OpenFont(fontPath_.c_str(), key);
    if (f) TTF_SetFontHinting(f, TTF_HINTING_LIGHT);
    // A failed open is stored as null as well, so that size is not tried again.
    fonts_[key] = f;
    return f;
}

float TextCache::Width(std::string_view s, float px) const {
    if (s.empty()) return 0;
    std::string key = std::to_string(PxKey(px));
    // The separator keeps size and text apart; without it, size 12 with "34" and size 123 with "4"
    // would share the key 1234.
    key += '\x1f';
    key.append(s);
    if (auto it = widths_.find(key); it != widths_.end()) return it->second;
    TTF_Font* f = Font(px);
    int w = 0, h = 0;
    // Without a font measurement each byte counts as 0.3 of the size: 10 bytes at 20 px make 60. A
    // Cyrillic letter is two bytes in UTF-8 and so gets 0.6.
    if (!f || TTF_SizeUTF8(f, std::string(s).c_str(), &w, &h) != 0)
        w = static_cast<int>(std::ceil(static_cast<float>(s.size()) * px * 0.3f));
    if (widths_.size() > 20000) widths_.clear();
    widths_.emplace(std::move(key), static_cast<float>(w));
    return static_cast<float>(w);
}

float TextCache::LineHeight(float px) const {
    TTF_Font* f = Font(px);
    const float skip = f ? static_cast<float>(TTF_FontLineSkip(f)) : px * 1.2f;
    return std::max(skip, std::round(px * 1.2f));
}

std::vector<TextCache::Line> TextCache::LayOut(std::string_view text, float px, float wrap) const {
    // Starting with one line means even empty text has a line; a newline at the very end adds an
    // empty one after it.
    std::vector<Line> lines(1);
    float x = 0;
    auto add = [&](std::string_view word, const std::optional<std::uint32_t>& colour, float w) {
        Line& line = lines.back();
        // A word joins the previous piece when the colour is the same and that piece ends within
        // half a pixel of x, so a plain line becomes few pieces and few textures.
        if (!line.pieces.empty() && line.pieces.back().rgba == colour &&
            std::abs(line.pieces.back().x + line.pieces.back().width - x) < 0.5f) {
            line.pieces.back().text.append(word);
            // Kerning across the join is ignored: measure the run again.
            line.pieces.back().width = Width(line.pieces.back().text, px);
        } else {
            line.pieces.push_back({std::string(word), colour, x, w});
        }
        x += w;
        line.width = std::max(line.width, x);
    };
    for (const TextRun& run : ParseColourMarkup(text)) {
        std::string_view rest = run.text;
        while (!rest.empty()) {
            if (rest.front() == '\n') {
                lines.emplace_back();
                x = 0;
                rest.remove_prefix(1);
                continue;
            }
            // A word with the spaces after it, or a run of spaces.
            std::size_t n = 0;
            while (n < rest.size() && rest[n] != ' ' && rest[n] != '\n') ++n;
            std::size_t m = n;
            while (m < rest.size() && rest[m] == ' ') ++m;
            if (m == 0) m = 1;
            const std::string_view word = rest.substr(0, n);
            const float w = Width(word, px);
            // With wrap 100 and x at 80, a word 30 wide moves to a new line. At x 0 it stays even
            // if it is too wide, because words are never split.
            if (wrap > 0 && x > 0 && x + w > wrap) {
                lines.emplace_back();
                x = 0;
            }
            if (!word.empty()) add(word, run.rgba, w);
            const std::string_view spaces = rest.substr(n, m - n);
            // Spaces that would cross the limit are dropped rather than opening a new line.
            if (!spaces.empty() && !(wrap > 0 && x + Width(spaces, px) > wrap))
                add(spaces, run.rgba, Width(spaces, px));
            rest.remove_prefix(m);
        }
    }
    for (Line& line : lines) {
        // Trailing spaces take no room.
        while (!line.pieces.empty()) {
            Piece& last = line.pieces.back();
            const std::size_t end = last.text.find_last_not_of(' ');
            if (end == std::string::npos) {
                line.pieces.pop_back();
                continue;
            }
            if (end + 1 != last.text.size()) {
                last.text.resize(end + 1);
                last.width = Width(last.text, px);
            }
            break;
        }
        // Taken again from the last piece left, so that centring and right alignment ignore the
        // trimmed spaces.
        line.width = line.pieces.empty() ? 0 : line.pieces.back().x + line.pieces.back().width;
    }
    return lines;
}

Vec2 TextCache::Measure(std::string_view text, float px, float wrap) const {
    // Empty text takes no height here, although LayOut would give it one line.
    if (text.empty()) return {0, 0};
    const std::vector<Line> lines = LayOut(text, px, wrap);
    float w = 0;
    for (const Line& l : lines) w = std::max(w, l.width);
    return {std::ceil(w), LineHeight(px) * static_cast<float>(lines.size())};
}

SDL_Texture* TextCache::Texture(const std::string& text, float px, std::uint32_t rgba, int* w, int* h) {
    if (text.empty() || !ready_) return nullptr;
    // The alpha byte is forced to FF in the key, so colours that differ only in alpha share one
    // texture.
    std::string key = std::to_string(PxKey(px)) + ':' + std::to_string(rgba | 0xFFu) + ':' + text;
    ++uses_;
    if (auto it = textures_.find(key); it != textures_.end()) {
        it->second.lastUse = uses_;
        if (w) *w = it->second.w;
        if (h) *h = it->second.h;
        return it->second.texture;
    }
    if (textures_.size() >= kMaxTextures) {
        std::vector<std::uint64_t> ages;
        ages.reserve(textures_.size());
        for (const auto& [k, e] : textures_) ages.push_back(e.lastUse);
        // Finds the median age without a full sort. With 1500 entries the cut is the one at index
        // 750, and it goes together with the 750 older ones. A pointer returned earlier may die
        // here, so a caller should draw a texture before asking for the next.
        std::nth_element(ages.begin(), ages.begin() + static_cast<long>(ages.size() / 2), ages.end());
        const std::uint64_t cut = ages[ages.size() / 2];
        for (auto it = textures_.begin(); it != textures_.end();) {
            if (it->second.lastUse <= cut) {
                if (it->second.texture) SDL_DestroyTexture(it->second.texture);
                it = textures_.erase(it);
            } else {
                ++it;
            }
        }
    }
    TTF_Font* f = Font(px);
    Entry e;
    e.lastUse = uses_;
    if (f) {
        const SDL_Color c{static_cast<Uint8>(rgba >> 24), static_cast<Uint8>(rgba >> 16), static_cast<Uint8>(rgba >> 8),
                          255};
        if (SDL_Surface* s = TTF_RenderUTF8_Blended(f, text.c_str(), c)) {
            e.texture = SDL_CreateTextureFromSurface(renderer_, s);
            e.w = s->w;
            e.h = s->h;
            SDL_FreeSurface(s);
            if (e.texture) SDL_SetTextureBlendMode(e.texture, SDL_BLENDMODE_BLEND);
        }
    }
    if (w) *w = e.w;
    if (h) *h = e.h;
    // A text that failed to render is kept with a null texture too, so it is not rasterised again
    // on every call.
    textures_.emplace(std::move(key), e);
    return e.texture;
}

}  // namespace sotka
