#pragma once
// One vegetable of the menu's crop rain: an image on the rain's layer that
// follows its own physics body, and bursts when tapped.
//
// The body and the image are made with the vegetable and go with it: the
// image is taken out of its holder widget (which must outlive the
// vegetable) and the body out of the engine's physics world.

#include "platform/Physics.h"
#include "platform/Widgets.h"

namespace sotka {

struct VegLook {
    Vec2 size{56, 56};           // unscaled interface pixels at scale 1
    float radius = 0.28f;        // of the body, metres
    float mass = 1;              // kilograms
    float blowImpulse = 6;       // upward push of a burst, per kilogram
    float pixelsPerMeter = 100;  // interface pixels per metre of the world
};

class Veg final : public Component {
public:
    // `position` in interface pixels (y down), `angle` in degrees.
    Veg(Widget* holder, const VegLook& look, Vec2 position, float angle, Sprite sprite);

    float blowImpulse = 6;
    BodyId body;
    Image* image = nullptr;
    float scale = 1;
    // The vegetable's button: cleared by the first tap, so a second one
    // does nothing.
    bool interactable = true;
    // Physics steps waited while growing, for tests.
    int growthSteps = 0;

    void Awake() override;
    void Update(float deltaTime) override;
    void OnDestroy() override;

    // The button press: starts the burst, once.
    void OnTapped();
    // Hides the vegetable and destroys it `seconds` later.
    void HideAndDestroyAfter(double seconds);
    // Whether an interface point (unscaled pixels) lies on the vegetable.
    bool Contains(Vec2 point) const;
    Vec2 CentrePixels() const;

private:
    Routine Burst();
    Routine DestroyLater(double seconds);
    void Follow();

    Widget* holder_;
    VegLook look_;
    Vec2 startPosition_;
    float startAngle_;
    Sprite sprite_;
};

}  // namespace sotka
