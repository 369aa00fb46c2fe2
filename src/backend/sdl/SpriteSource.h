#pragma once
// Pictures by sprite name for the SDL renderers. The field renderer and the
// widget renderer share one source so that a sprite is made once.

#include <string>

struct SDL_Texture;

namespace sotka {

class SpriteSource {
public:
    virtual ~SpriteSource() = default;
    // The texture of a sprite name; a name without a picture answers a
    // visible placeholder (and is logged once). Never null once the renderer
    // exists. The texture stays owned by the source.
    virtual SDL_Texture* Texture(const std::string& sprite) = 0;
};

}  // namespace sotka
