// The desktop's events in the game's terms: the interface gets the pointer,
// the wheel and typing first, and what it does not take reaches the game's
// input state.

#include <SDL.h>

#include "backend/sdl/DesktopApp.h"
#include "backend/sdl/FieldCamera.h"
#include "platform/Scene.h"

namespace sotka {

namespace {

// The keypad's digits and Enter count as the main ones. Other keys give nothing, and the caller
// then leaves the input state alone.
std::optional<Key> KeyOf(SDL_Keycode k) {
    switch (k) {
        case SDLK_SPACE:
            return Key::Space;
        case SDLK_ESCAPE:
            return Key::Escape;
        case SDLK_1:
        case SDLK_KP_1:
            return Key::Digit1;
        case SDLK_2:
        case SDLK_KP_2:
            return Key::Digit2;
        case SDLK_3:
        case SDLK_KP_3:
            return Key::Digit3;
        case SDLK_4:
        case SDLK_KP_4:
            return Key::Digit4;
        case SDLK_LEFT:
            return Key::Left;
        case SDLK_RIGHT:
            return Key::Right;
        case SDLK_UP:
            return Key::Up;
        case SDLK_DOWN:
            return Key::Down;
        case SDLK_RETURN:
        case SDLK_KP_ENTER:
            return Key::Enter;
        default:
            return std::nullopt;
    }
}

// Just the keys that edit or leave a text input; the letters themselves arrive as SDL_TEXTINPUT
// events.
std::optional<UiKey> UiKeyOf(SDL_Keycode k) {
    switch (k) {
        case SDLK_BACKSPACE:
            return UiKey::Backspace;
        case SDLK_RETURN:
        case SDLK_KP_ENTER:
            return UiKey::Enter;
        case SDLK_ESCAPE:
            return UiKey::Escape;
        case SDLK_TAB:
            return UiKey::Tab;
        default:
            return std::nullopt;
    }
}

// Extra mouse buttons give nothing, so neither the interface nor the game hears of them.
std::optional<PointerButton> ButtonOf(Uint8 b) {
    switch (b) {
        case SDL_BUTTON_LEFT:
            return PointerButton::Left;
        case SDL_BUTTON_RIGHT:
            return PointerButton::Right;
        case SDL_BUTTON_MIDDLE:
            return PointerButton::Middle;
        default:
            return std::nullopt;
    }
}

}  // namespace

void DesktopApp::HandleEvent(const SDL_Event& ev, bool& running) {
    InputState& input = engine_->input();
    const float px = PixelScale();
    // Mouse events come in window coordinates, while layout and camera work in output pixels. At
    // scale 1.5 the position (101, 50) becomes (151.5, 75) and then the pixel centre (151.5,
    // 75.5).
    auto at = [px](int x, int y) { return PixelCentre(static_cast<float>(x) * px, static_cast<float>(y) * px); };
    sawInput_ = true;
    switch (ev.type) {
        case SDL_QUIT:
            running = false;
            break;
        case SDL_WINDOWEVENT:
            if (ev.window.event == SDL_WINDOWEVENT_CLOSE) running = false;
            // A new size, or pixels the window system lost: draw it all.
            if (ev.window.event == SDL_WINDOWEVENT_SIZE_CHANGED || ev.window.event == SDL_WINDOWEVENT_RESIZED ||
                ev.window.event == SDL_WINDOWEVENT_EXPOSED || ev.window.event == SDL_WINDOWEVENT_SHOWN ||
                ev.window.event == SDL_WINDOWEVENT_RESTORED)
                fullRedraw_ = true;
            if (ev.window.event == SDL_WINDOWEVENT_LEAVE) {
                // A point far outside the window, so that no cell or widget stays under a pointer
                // that has left. The interface is told at once, as no motion event follows.
                input.pointer = {-1e6f, -1e6f};
                ui_->PointerMove(input.pointer);
            }
            break;
        case SDL_KEYDOWN: {
            // Read from the modifiers before the early exits below, so it stays right for repeated
            // keys and while the player types.
            input.shift = (ev.key.keysym.mod & KMOD_SHIFT) != 0;
            // A held key acts once; Backspace alone repeats, to delete several letters.
            if (ev.key.repeat && ev.key.keysym.sym != SDLK_BACKSPACE) break;
            if (ui_->WantsKeyboard()) {
                // Typing goes to the input; no game key fires meanwhile.
                if (auto k = UiKeyOf(ev.key.keysym.sym)) ui_->KeyDown(*k);
                break;
            }
            // With no text input active, Escape is offered to the interface first. It becomes a
            // game key if the interface has no use for it.
            if (ev.key.keysym.sym == SDLK_ESCAPE && ui_->KeyDown(UiKey::Escape)) break;
            if (auto k = KeyOf(ev.key.keysym.sym)) input.PressKey(*k);
            break;
        }
        case SDL_KEYUP:
            input.shift = (ev.key.keysym.mod & KMOD_SHIFT) != 0;
            break;
        // SDL delivers the finished text here, apart from the key presses, so keyboard layouts and
        // composed letters need no handling of their own.
        case SDL_TEXTINPUT:
            ui_->TextTyped(ev.text.text);
            break;
        // The scroll is added up, since several wheel events can arrive before the game's next
        // step.
        case SDL_MOUSEWHEEL:
            // Positive is away from the player, whatever the system's setting.
            if (!ui_->Wheel(ev.wheel.preciseY))
                input.scroll += ev.wheel.direction == SDL_MOUSEWHEEL_FLIPPED ? -ev.wheel.preciseY : ev.wheel.preciseY;
            break;
        case SDL_MOUSEMOTION:
            input.pointer = at(ev.motion.x, ev.motion.y);
            ui_->PointerMove(input.pointer);
            break;
        case SDL_MOUSEBUTTONDOWN:
        case SDL_MOUSEBUTTONUP: {
            const Vec2 p = at(ev.button.x, ev.button.y);
            // Stored before the button is checked, so even an ignored button updates where the
            // pointer is.
            input.pointer = p;
            const auto b = ButtonOf(ev.button.button);
            if (!b) break;
            const bool down = ev.type == SDL_MOUSEBUTTONDOWN;
            // What the interface does not take is queued rather than kept as a flag: a press and
            // release within one frame both reach the game, in order and with their own positions.
            if (!ui_->PointerButton(*b, down, p)) input.pointerEvents.push_back({*b, down, p});
            break;
        }
        default:
            sawInput_ = false;
            break;
    }
}

}  // namespace sotka
