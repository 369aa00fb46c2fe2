/*
 * Pairs each press with its release: a press stores its position per button, and the release is
 * measured against it before that button's listeners run.
 */
#include "player/ClickableObject.h"

#include <cmath>

namespace sotka {

void ClickableObject::Update(float) {
    const std::vector<PointerEvent> events = engine().input().pointerEvents;
    for (const PointerEvent& e : events)
        e.down ? OnPointerDown(e.button, e.position) : OnPointerUp(e.button, e.position);
}

void ClickableObject::OnPointerDown(PointerButton button, Vec2 position) {
    if (button == PointerButton::Right) rightpos = position;
    if (button == PointerButton::Left) leftpos = position;
}

void ClickableObject::OnPointerUp(PointerButton button, Vec2 position) {
    // Strictly less than the limit: at 10, a release 6 right and 8 down of the press is 10 away
    // and makes no click.
    auto near = [this](Vec2 a, Vec2 b) { return std::hypot(a.x - b.x, a.y - b.y) < MaxDistanceDeltaToRegisterClick; };
    if (button == PointerButton::Right && near(rightpos, position))
        for (auto& f : RightclickEvent) f();
    if (button == PointerButton::Left && near(leftpos, position))
        for (auto& f : LeftclickEvent) f();
}

}  // namespace sotka
