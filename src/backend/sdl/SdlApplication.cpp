/*
 * Posts a zeroed SDL_QUIT to SDL's queue and returns without waiting.
 */
#include "backend/sdl/SdlApplication.h"

#include <SDL.h>

namespace sotka {

void SdlApplication::Quit() {
    SDL_Event quit{};
    quit.type = SDL_QUIT;
    SDL_PushEvent(&quit);
}

}  // namespace sotka
