/*
 * Turns sprite names into pictures: one shared texture of square slots for the field, and a
 * separate icon texture per sprite. A name is looked up in the table, its emoji becomes a key,
 * Source renders that key at full size, and FitSquare scales the result for a slot or an icon.
 * Field and Texture do this on the first request for a name and keep the result.
 * SetFieldPictureSize rebuilds the shared texture and rewrites the kept coordinates, while slot
 * numbers stay as they are.
 */
#include "backend/sdl/SpriteAtlas.h"

#include <SDL.h>
#include <SDL_ttf.h>
#include <algorithm>
#include <cmath>
#include <stb_image_resize.h>

#include "platform/DataFiles.h"
#include "platform/Log.h"

namespace sotka {

namespace {

// Tried in this order; the first one that opens is used.
constexpr const char* kEmojiFonts[] = {
    "/usr/share/fonts/truetype/noto/NotoColorEmoji.ttf",
    "/usr/share/fonts/noto/NotoColorEmoji.ttf",
    "/usr/share/fonts/google-noto-emoji/NotoColorEmoji.ttf",
};
constexpr const char* kTextFonts[] = {
    "/usr/share/fonts/truetype/dejavu/DejaVuSans-Bold.ttf",
    "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf",
};
// The colour emoji font has bitmaps of one size only; this asks for it.
constexpr int kEmojiPointSize = 109;
constexpr int kIconSize = 96;
const Rgba kPlaceholderGround{255, 0, 255, 255};
// The leading byte 0x01 sets these two keys apart from ordinary emoji text, since both kinds share
// sources_ and slots_.
const std::string kQuestionKey = "\x01?";
const std::string kMissingFontKey = "\x01missing";

// The emoji without variation selectors, which the font has no glyph for
// and would draw as a box beside the picture.
std::string StripSelectors(const std::string& s) {
    std::string out;
    for (std::size_t i = 0; i < s.size();) {
        // EF B8 8F is U+FE0F in UTF-8. A heart written E2 9D A4 EF B8 8F comes out as its first
        // three bytes. The check on i + 2 stops the comparison from reading past the end of a
        // string cut off inside the sequence.
        if (i + 2 < s.size() && static_cast<unsigned char>(s[i]) == 0xEF &&
            static_cast<unsigned char>(s[i + 1]) == 0xB8 && static_cast<unsigned char>(s[i + 2]) == 0x8F) {
            i += 3;
            continue;
        }
        out += s[i++];
    }
    return out;
}

// Decodes the first character for the glyph check; 0 stands for an empty string or one too short
// for its lead byte. For F0 9F 8C B2, n is 3, the mask 0x3F >> 3 leaves 0 of the lead byte, and
// three shifts by six bits give 0x1F332.
std::uint32_t FirstCodepoint(const std::string& s) {
    if (s.empty()) return 0;
    const auto* p = reinterpret_cast<const unsigned char*>(s.data());
    if (p[0] < 0x80) return p[0];
    int n = p[0] >= 0xF0 ? 3 : p[0] >= 0xE0 ? 2 : 1;
    if (s.size() < static_cast<std::size_t>(n) + 1) return 0;
    std::uint32_t cp = p[0] & (0x3F >> n);
    for (int i = 1; i <= n; ++i) cp = (cp << 6) | (p[i] & 0x3F);
    return cp;
}

// Null when none of the paths opens; otherwise the caller owns the font and must close it.
TTF_Font* OpenFirst(const char* const* paths, std::size_t count, int size) {
    for (std::size_t i = 0; i < count; ++i)
        if (TTF_Font* f = TTF_OpenFont(paths[i], size)) return f;
    return nullptr;
}

// Straight-alpha "over" of one pixel.
void Over(std::uint8_t* dst, const std::uint8_t* src) {
    const float sa = src[3] / 255.0f;
    const float da = dst[3] / 255.0f;
    // An opaque dst stays opaque, because oa is then 1; over a fully transparent dst the source
    // colour and alpha come through unchanged. When both alphas are 0, the return avoids a
    // division by zero.
    const float oa = sa + da * (1 - sa);
    if (oa <= 0) return;
    for (int c = 0; c < 3; ++c)
        dst[c] = static_cast<std::uint8_t>(std::lround((src[c] * sa + dst[c] * da * (1 - sa)) / oa));
    dst[3] = static_cast<std::uint8_t>(std::lround(oa * 255));
}

// A picture shrunk into a square of `size`, keeping its aspect.
std::vector<std::uint8_t> FitSquare(const std::vector<std::uint8_t>& rgba, int w, int h, int size) {
    std::vector<std::uint8_t> out(static_cast<std::size_t>(size) * size * 4, 0);
    if (w <= 0 || h <= 0 || size <= 0) return out;
    // The smaller ratio lets the longer side fill the square. A 136 by 128 picture in a square of
    // 96 gets scale 0.706, becomes 96 by 90 and starts 3 rows down. The lower bound of 1 keeps a
    // very thin picture from vanishing.
    const float scale = std::min(static_cast<float>(size) / w, static_cast<float>(size) / h);
    const int tw = std::max(1, static_cast<int>(std::lround(w * scale)));
    const int th = std::max(1, static_cast<int>(std::lround(h * scale)));
    std::vector<std::uint8_t> scaled(static_cast<std::size_t>(tw) * th * 4);
    // Strides of 0 mean tightly packed rows. Naming channel 3 as alpha makes the filter weight
    // colours by it, so the colour of transparent pixels does not bleed into the edges.
    stbir_resize_uint8_srgb(rgba.data(), w, h, 0, scaled.data(), tw, th, 0, 4, 3, 0);
    const int ox = (size - tw) / 2, oy = (size - th) / 2;
    for (int y = 0; y < th; ++y)
        std::copy_n(&scaled[static_cast<std::size_t>(y) * tw * 4], static_cast<std::size_t>(tw) * 4,
                    &out[(static_cast<std::size_t>(y + oy) * size + ox) * 4]);
    return out;
}

// Coverage of a pointy-top hexagon filling a square, 4×4 samples a pixel.
float HexCoverage(int px, int py, int size) {
    const float r = size / 2.0f;
    const float halfW = r * std::sqrt(3.0f) / 2;
    int hits = 0;
    for (int sy = 0; sy < 4; ++sy)
        for (int sx = 0; sx < 4; ++sx) {
            // Distances from the centre, so one quadrant stands for all four. For size 96, r is 48
            // and halfW about 41.6; the slanted edge falls from y 48 at x 0 to y 24 at the side.
            const float x = std::abs(px + (sx + 0.5f) / 4 - r);
            const float y = std::abs(py + (sy + 0.5f) / 4 - r);
            if (x <= halfW && y <= r - x / std::sqrt(3.0f)) ++hits;
        }
    return hits / 16.0f;
}

}  // namespace

SpriteAtlas::SpriteAtlas(SDL_Renderer* renderer, const std::filesystem::path& spritesJson, ILog& log)
    : renderer_(renderer), log_(log) {
    if (const auto text = ReadTextFile(spritesJson))
        art_ = ParseSpriteArt(*text, log_);
    else
        log_.Error("The sprite table " + spritesJson.string() + " cannot be read; every sprite is a placeholder");
    // Only a TTF_Init made here is paired with TTF_Quit in the destructor, so a library already
    // started elsewhere is left running.
    if (!TTF_WasInit()) {
        if (TTF_Init() == 0)
            ttfStarted_ = true;
        else
            log_.Error(std::string("Fonts are unavailable: ") + TTF_GetError());
    }
    if (TTF_WasInit()) {
        emojiFont_ = OpenFirst(kEmojiFonts, std::size(kEmojiFonts), kEmojiPointSize);
        if (!emojiFont_) log_.Warning("No colour emoji font found; the field shows plain shapes instead of pictures");
        textFont_ = OpenFirst(kTextFonts, std::size(kTextFonts), 96);
    }
    RebuildAtlas();
}

// The renderer must still exist here, as SDL frees a renderer's textures along with it. Fonts have
// to be closed before TTF_Quit.
SpriteAtlas::~SpriteAtlas() {
    for (auto& [name, tex] : icons_) SDL_DestroyTexture(tex);
    if (atlas_) SDL_DestroyTexture(atlas_);
    if (emojiFont_) TTF_CloseFont(emojiFont_);
    if (textFont_) TTF_CloseFont(textFont_);
    if (ttfStarted_) TTF_Quit();
}

// A width of 0 reports failure, and Source then puts the placeholder in. The first codepoint is
// checked against the font because SDL_ttf would otherwise draw a missing-glyph box as if it were
// the picture.
SpriteAtlas::Picture SpriteAtlas::RenderEmoji(const std::string& emoji) {
    Picture pic;
    const std::string text = StripSelectors(emoji);
    if (!emojiFont_ || text.empty() || !TTF_GlyphIsProvided32(emojiFont_, FirstCodepoint(text))) return pic;
    SDL_Surface* s = TTF_RenderUTF8_Blended(emojiFont_, text.c_str(), SDL_Color{255, 255, 255, 255});
    if (!s) return pic;
    SDL_Surface* c = SDL_ConvertSurfaceFormat(s, SDL_PIXELFORMAT_RGBA32, 0);
    SDL_FreeSurface(s);
    if (!c) return pic;
    pic.w = c->w;
    pic.h = c->h;
    pic.rgba.resize(static_cast<std::size_t>(pic.w) * pic.h * 4);
    // Copied row by row since a surface's pitch may be larger than w * 4, while Picture holds its
    // rows without gaps.
    for (int y = 0; y < pic.h; ++y)
        std::copy_n(static_cast<const std::uint8_t*>(c->pixels) + static_cast<std::size_t>(y) * c->pitch,
                    static_cast<std::size_t>(pic.w) * 4, &pic.rgba[static_cast<std::size_t>(y) * pic.w * 4]);
    SDL_FreeSurface(c);
    return pic;
}

// Uses the text font, so the mark can be drawn even when the emoji font is absent. A failure on
// the way leaves w at 0 and ends in the ring.
SpriteAtlas::Picture SpriteAtlas::RenderQuestionMark() {
    Picture pic;
    if (textFont_) {
        if (SDL_Surface* s = TTF_RenderUTF8_Blended(textFont_, "?", SDL_Color{255, 255, 255, 255})) {
            if (SDL_Surface* c = SDL_ConvertSurfaceFormat(s, SDL_PIXELFORMAT_RGBA32, 0)) {
                pic.w = c->w;
                pic.h = c->h;
                pic.rgba.resize(static_cast<std::size_t>(pic.w) * pic.h * 4);
                for (int y = 0; y < pic.h; ++y)
                    std::copy_n(static_cast<const std::uint8_t*>(c->pixels) + static_cast<std::size_t>(y) * c->pitch,
                                static_cast<std::size_t>(pic.w) * 4,
                                &pic.rgba[static_cast<std::size_t>(y) * pic.w * 4]);
                SDL_FreeSurface(c);
            }
            SDL_FreeSurface(s);
        }
    }
    if (pic.w == 0) pic = Placeholder();
    return pic;
}

// Without fonts: a dark ring, so that a cell with a picture still differs
// from one without.
SpriteAtlas::Picture SpriteAtlas::Placeholder() {
    Picture pic;
    pic.w = pic.h = 64;
    pic.rgba.assign(64 * 64 * 4, 0);
    for (int y = 0; y < 64; ++y)
        for (int x = 0; x < 64; ++x) {
            // 31.5 is the midpoint of pixels 0 to 63, which keeps the ring symmetrical.
            const float d = std::hypot(x - 31.5f, y - 31.5f);
            if (d > 18 && d < 28) {
                std::uint8_t* p = &pic.rgba[(static_cast<std::size_t>(y) * 64 + x) * 4];
                p[0] = p[1] = p[2] = 30;
                p[3] = 230;
            }
        }
    return pic;
}

// Keeps the full-size picture, so that a new slot size scales from the original and not from a
// shrunk copy. A failure is kept as the placeholder and not tried again.
const SpriteAtlas::Picture& SpriteAtlas::Source(const std::string& key) {
    auto it = sources_.find(key);
    if (it != sources_.end()) return it->second;
    Picture pic;
    if (key == kQuestionKey)
        pic = RenderQuestionMark();
    else if (key == kMissingFontKey)
        pic = Placeholder();
    else
        pic = RenderEmoji(key);
    if (pic.w == 0) {
        if (warned_.insert("emoji " + key).second)
            log_.Warning("No picture for the emoji \"" + key + "\"; a plain shape stands in");
        pic = Placeholder();
    }
    return sources_.emplace(key, std::move(pic)).first->second;
}

// Sets *known, so the pointer must not be null. An unknown name gets the shared magenta entry, and
// warned_ limits the log to one line per name.
const SpriteArt& SpriteAtlas::ArtOrPlaceholder(const std::string& sprite, bool* known) {
    static const SpriteArt kPlaceholder{kQuestionKey, kPlaceholderGround, "?"};
    auto it = art_.find(sprite);
    *known = it != art_.end();
    if (*known) return it->second;
    if (warned_.insert(sprite).second) log_.Warning("The sprite \"" + sprite + "\" has no picture; drawn as \"?\"");
    return kPlaceholder;
}

// Slots are numbered in order of first use and not given back, so the map's size is the next free
// number. Returns -1 when the grid is full. The entry is made even while atlas_ is null; a later
// RebuildAtlas uploads it.
int SpriteAtlas::SlotFor(const std::string& key) {
    auto it = slots_.find(key);
    if (it != slots_.end()) return it->second;
    const int slot = static_cast<int>(slots_.size());
    if (slot >= kSlotsPerRow * kSlotsPerRow) return -1;
    slots_.emplace(key, slot);
    UploadSlot(slot, key);
    return slot;
}

void SpriteAtlas::UploadSlot(int slot, const std::string& key) {
    if (!atlas_) return;
    const Picture& src = Source(key);
    const std::vector<std::uint8_t> px = FitSquare(src.rgba, src.w, src.h, slotSize_);
    // Slots fill the grid row by row: if a row held 8, slot 10 at size 64 would start at x 128, y
    // 64.
    const SDL_Rect r{(slot % kSlotsPerRow) * slotSize_, (slot / kSlotsPerRow) * slotSize_, slotSize_, slotSize_};
    SDL_UpdateTexture(atlas_, &r, px.data(), slotSize_ * 4);
}

void SpriteAtlas::RebuildAtlas() {
    if (atlas_) SDL_DestroyTexture(atlas_);
    atlasSize_ = slotSize_ * kSlotsPerRow;
    atlas_ = SDL_CreateTexture(renderer_, SDL_PIXELFORMAT_RGBA32, SDL_TEXTUREACCESS_STATIC, atlasSize_, atlasSize_);
    if (!atlas_) {
        log_.Error(std::string("The field picture atlas cannot be made: ") + SDL_GetError());
        return;
    }
    SDL_SetTextureBlendMode(atlas_, SDL_BLENDMODE_BLEND);
    SDL_SetTextureScaleMode(atlas_, SDL_ScaleModeLinear);
    // A new texture's contents are undefined, so unused slots are cleared to transparent.
    std::vector<std::uint8_t> clear(static_cast<std::size_t>(atlasSize_) * atlasSize_ * 4, 0);
    SDL_UpdateTexture(atlas_, nullptr, clear.data(), atlasSize_ * 4);
    for (const auto& [key, slot] : slots_) UploadSlot(slot, key);
}

void SpriteAtlas::SetFieldPictureSize(int pixels) {
    pixels = std::clamp(pixels, 8, 128);
    // With no atlas the rebuild is tried again even at an unchanged size.
    if (pixels == slotSize_ && atlas_) return;
    slotSize_ = pixels;
    RebuildAtlas();
    for (auto& [name, fa] : field_) {
        auto it = slots_.end();
        if (fa.hasPicture) {
            bool known = false;
            const SpriteArt& art = ArtOrPlaceholder(name, &known);
            // The key must be chosen exactly as in Field, or the entry would point at another
            // picture's slot. Without the emoji font, emoji share the one ring slot, while the
            // question mark keeps its own.
            it = slots_.find(emojiFont_ || art.emoji == kQuestionKey ? art.emoji : kMissingFontKey);
        }
        if (it != slots_.end()) {
            fa.x = (it->second % kSlotsPerRow) * slotSize_;
            fa.y = (it->second / kSlotsPerRow) * slotSize_;
            fa.size = slotSize_;
        }
    }
}

// The first answer for a name is kept, unknown names included. If the atlas is full, hasPicture
// stays false for good and only the ground and outline values are usable.
const SpriteAtlas::FieldArt& SpriteAtlas::Field(const std::string& sprite) {
    auto it = field_.find(sprite);
    if (it != field_.end()) return it->second;
    bool known = false;
    const SpriteArt& art = ArtOrPlaceholder(sprite, &known);
    FieldArt fa;
    fa.ground = art.ground;
    fa.outline = art.outline;
    fa.outlineColour = art.outlineColour;
    if (!art.emoji.empty()) {
        const std::string key = emojiFont_ || art.emoji == kQuestionKey ? art.emoji : kMissingFontKey;
        const int slot = SlotFor(key);
        if (slot >= 0) {
            fa.hasPicture = true;
            fa.x = (slot % kSlotsPerRow) * slotSize_;
            fa.y = (slot / kSlotsPerRow) * slotSize_;
            fa.size = slotSize_;
        }
    }
    return field_.emplace(sprite, fa).first->second;
}

SDL_Texture* SpriteAtlas::Texture(const std::string& sprite) {
    auto it = icons_.find(sprite);
    if (it != icons_.end()) return it->second;
    bool known = false;
    const SpriteArt& art = ArtOrPlaceholder(sprite, &known);
    // Field things keep their hexagon; everything else is a rounded tile.
    const bool hex = sprite.rfind("tile/", 0) == 0 || sprite.rfind("building/", 0) == 0 || !known;
    std::vector<std::uint8_t> px(static_cast<std::size_t>(kIconSize) * kIconSize * 4, 0);
    for (int y = 0; y < kIconSize; ++y)
        for (int x = 0; x < kIconSize; ++x) {
            float cover = 1;
            if (hex) {
                cover = HexCoverage(x, y, kIconSize);
            } else {
                const float r = 14, m = kIconSize / 2.0f - r;
                // Distance beyond the inner square of half-width 34, so only corners are rounded.
                // At the middle of an edge dx is 13.5 and dy 0, giving cover 1; at a corner pixel
                // the distance is about 19.1, giving 0.
                const float dx = std::max(0.0f, std::abs(x + 0.5f - kIconSize / 2.0f) - m);
                const float dy = std::max(0.0f, std::abs(y + 0.5f - kIconSize / 2.0f) - m);
                cover = std::clamp(r + 0.5f - std::hypot(dx, dy), 0.0f, 1.0f);
            }
            std::uint8_t* p = &px[(static_cast<std::size_t>(y) * kIconSize + x) * 4];
            p[0] = art.ground.r;
            p[1] = art.ground.g;
            p[2] = art.ground.b;
            p[3] = static_cast<std::uint8_t>(std::lround(cover * 255));
        }
    if (!art.emoji.empty()) {
        const Picture& src = Source(emojiFont_ || art.emoji == kQuestionKey ? art.emoji : kMissingFontKey);
        // The picture takes 72 of the 96 pixels, leaving a border of 12 on each side.
        const int inner = kIconSize * 3 / 4, off = (kIconSize - inner) / 2;
        const std::vector<std::uint8_t> pic = FitSquare(src.rgba, src.w, src.h, inner);
        for (int y = 0; y < inner; ++y)
            for (int x = 0; x < inner; ++x)
                Over(&px[(static_cast<std::size_t>(y + off) * kIconSize + x + off) * 4],
                     &pic[(static_cast<std::size_t>(y) * inner + x) * 4]);
    }
    SDL_Texture* tex =
        SDL_CreateTexture(renderer_, SDL_PIXELFORMAT_RGBA32, SDL_TEXTUREACCESS_STATIC, kIconSize, kIconSize);
    if (tex) {
        SDL_UpdateTexture(tex, nullptr, px.data(), kIconSize * 4);
        SDL_SetTextureBlendMode(tex, SDL_BLENDMODE_BLEND);
        SDL_SetTextureScaleMode(tex, SDL_ScaleModeLinear);
    } else {
        log_.Error(std::string("The picture of ") + sprite + " cannot be made: " + SDL_GetError());
    }
    // A null texture is stored too, so a failure is logged once and not retried. The destructor
    // frees these textures; callers must not.
    icons_.emplace(sprite, tex);
    return tex;
}

}  // namespace sotka
