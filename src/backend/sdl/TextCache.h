#pragma once
// Interface text for the SDL painter: DejaVu Sans through SDL_ttf, measured
// for the layout and rendered into cached textures. A text is rasterised
// once per size and colour and copied afterwards, which is what keeps a
// changing frame cheap in the software renderer.
//
// Lifetimes: textures belong to the renderer given at construction and are
// released with the cache, which must go before that renderer.

#include <cstdint>
#include <map>
#include <string>
#include <string_view>
#include <tuple>
#include <unordered_map>
#include <vector>

#include "platform/TextMarkup.h"
#include "platform/WidgetLayout.h"

struct SDL_Renderer;
struct SDL_Texture;
typedef struct _TTF_Font TTF_Font;

namespace sotka {

class ILog;

class TextCache final : public ITextMetrics {
public:
    TextCache(SDL_Renderer* renderer, ILog& log);
    ~TextCache() override;
    TextCache(const TextCache&) = delete;
    TextCache& operator=(const TextCache&) = delete;

    Vec2 Measure(std::string_view text, float px, float wrap) const override;

    // One laid-out line: runs of one colour each, at x offsets.
    struct Piece {
        std::string text;
        std::optional<std::uint32_t> rgba;
        float x = 0;
        float width = 0;
    };
    struct Line {
        std::vector<Piece> pieces;
        float width = 0;
    };
    // The text broken into lines at `wrap` pixels (0: only at newlines).
    std::vector<Line> LayOut(std::string_view text, float px, float wrap) const;
    float LineHeight(float px) const;

    // A texture of one run of plain text in a colour (0xRRGGBBAA, alpha
    // ignored: the caller sets the texture's alpha), or null.
    SDL_Texture* Texture(const std::string& text, float px, std::uint32_t rgba, int* w = nullptr, int* h = nullptr);

    // Where a text fails to render (no font), the painter draws nothing.
    bool ready() const { return ready_; }

private:
    TTF_Font* Font(float px) const;
    float Width(std::string_view s, float px) const;

    SDL_Renderer* renderer_;
    ILog& log_;
    bool ready_ = false;
    bool ttfStarted_ = false;
    std::string fontPath_;
    mutable std::map<int, TTF_Font*> fonts_;
    struct Entry {
        SDL_Texture* texture = nullptr;
        int w = 0, h = 0;
        std::uint64_t lastUse = 0;
    };
    std::unordered_map<std::string, Entry> textures_;
    mutable std::unordered_map<std::string, float> widths_;
    std::uint64_t uses_ = 0;
};

}  // namespace sotka
