#pragma once
// Keyboard and mouse as the game reads them: key-down tests for the keys it
// uses, the wheel axis and the pointer's screen position. Backends fill an
// InputState each frame; the scenario runner and tests set it by hand.

#include <array>
#include <vector>

namespace sotka {

enum class Key { Space, Escape, Digit1, Digit2, Digit3, Digit4, Left, Right, Up, Down, Enter, Count };

struct Vec2 {
    float x = 0;
    float y = 0;
    bool operator==(const Vec2&) const = default;
};

enum class PointerButton { Left, Right, Middle };

struct PointerEvent {
    PointerButton button;
    bool down;  // press or release
    Vec2 position;
};

class IInput {
public:
    virtual ~IInput() = default;
    // True only in the frame in which the key went down.
    virtual bool GetKeyDown(Key key) const = 0;
    // Wheel movement of this frame; positive is away from the player.
    virtual float MouseScrollDelta() const = 0;
    virtual Vec2 PointerPosition() const = 0;
};

// Input held as plain data. EndFrame clears the one-frame events.
class InputState final : public IInput {
public:
    bool GetKeyDown(Key key) const override { return keysDown[static_cast<int>(key)]; }
    float MouseScrollDelta() const override { return scroll; }
    Vec2 PointerPosition() const override { return pointer; }

    void PressKey(Key key) { keysDown[static_cast<int>(key)] = true; }
    // A press and a release at the pointer's position, in this frame.
    void ClickAt(Vec2 position, PointerButton button = PointerButton::Left) {
        pointer = position;
        pointerEvents.push_back({button, true, position});
        pointerEvents.push_back({button, false, position});
    }
    void EndFrame() {
        keysDown.fill(false);
        scroll = 0;
        pointerEvents.clear();
    }

    std::array<bool, static_cast<int>(Key::Count)> keysDown{};
    float scroll = 0;
    Vec2 pointer{};
    // A Shift key is held (Shift+Enter harvests with the keyboard).
    bool shift = false;
    // The pointer is over a widget that takes it: the field then marks no
    // cell, since a click there is not the field's.
    bool pointerOverUi = false;
    // Presses and releases of this frame, in order.
    std::vector<PointerEvent> pointerEvents;
};

}  // namespace sotka
