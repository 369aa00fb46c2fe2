#pragma once
// The desktop pictures of the game's sprite names, drawn from colour emoji
// over a ground colour (data/art/sprites.json). Emoji come from the colour
// emoji font at its one native size and are shrunk on the CPU, which looks
// far cleaner than letting the renderer scale them down.
//
// Two forms: Texture() gives a finished icon per sprite for the widgets;
// the field uses FieldSprite() and one shared atlas texture, so that the
// whole field is drawn in a couple of geometry calls.

#include <cstdint>
#include <filesystem>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "backend/sdl/SpriteArt.h"
#include "backend/sdl/SpriteSource.h"

struct SDL_Renderer;
struct SDL_Texture;
typedef struct _TTF_Font TTF_Font;

namespace sotka {

class ILog;

class SpriteAtlas final : public SpriteSource {
public:
    SpriteAtlas(SDL_Renderer* renderer, const std::filesystem::path& spritesJson, ILog& log);
    ~SpriteAtlas() override;
    SpriteAtlas(const SpriteAtlas&) = delete;
    SpriteAtlas& operator=(const SpriteAtlas&) = delete;

    SDL_Texture* Texture(const std::string& sprite) override;

    // How the field draws one sprite: ground colour and, when it has a
    // picture, the picture's place in FieldTexture() (pixels).
    struct FieldArt {
        Rgba ground{};
        bool outline = false;
        Rgba outlineColour{};
        bool hasPicture = false;
        int x = 0, y = 0, size = 0;
    };
    const FieldArt& Field(const std::string& sprite);
    // Pictures are kept at this many pixels; a change rebuilds the atlas.
    void SetFieldPictureSize(int pixels);
    int fieldPictureSize() const { return slotSize_; }
    SDL_Texture* FieldTexture() const { return atlas_; }
    int atlasSize() const { return atlasSize_; }

    bool HasEntry(const std::string& sprite) const { return art_.count(sprite) != 0; }

private:
    struct Picture {
        int w = 0, h = 0;
        std::vector<std::uint8_t> rgba;  // straight alpha
    };
    const Picture& Source(const std::string& emoji);
    Picture RenderEmoji(const std::string& emoji);
    Picture RenderQuestionMark();
    Picture Placeholder();
    int SlotFor(const std::string& key);
    void UploadSlot(int slot, const std::string& key);
    void RebuildAtlas();
    const SpriteArt& ArtOrPlaceholder(const std::string& sprite, bool* known);

    SDL_Renderer* renderer_;
    ILog& log_;
    std::map<std::string, SpriteArt> art_;
    TTF_Font* emojiFont_ = nullptr;
    TTF_Font* textFont_ = nullptr;
    bool ttfStarted_ = false;
    std::map<std::string, Picture> sources_;
    std::map<std::string, SDL_Texture*> icons_;
    std::map<std::string, FieldArt> field_;
    std::map<std::string, int> slots_;  // picture key -> slot
    std::set<std::string> warned_;
    SDL_Texture* atlas_ = nullptr;
    int slotSize_ = 32;
    int atlasSize_ = 0;
    static constexpr int kSlotsPerRow = 16;
};

}  // namespace sotka
