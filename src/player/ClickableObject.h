#pragma once
// A pointer filter: a press and a release of the same button at almost the
// same spot make a click; a drag makes none.

#include <functional>
#include <vector>

#include "platform/Input.h"
#include "platform/Scene.h"

namespace sotka {

class ClickableObject final : public Component {
public:
    float MaxDistanceDeltaToRegisterClick = 10.0f;  // screen pixels
    std::vector<std::function<void()>> LeftclickEvent;
    std::vector<std::function<void()>> RightclickEvent;
    Vec2 leftpos{};
    Vec2 rightpos{};

    void Update(float) override;
    void OnPointerDown(PointerButton button, Vec2 position);
    void OnPointerUp(PointerButton button, Vec2 position);
};

}  // namespace sotka
