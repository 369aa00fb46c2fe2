/*
 * Ties an on-screen vegetable to a physics body: the body moves, and Follow copies its position
 * and angle to the image in each Update. Awake makes both, so it has to run before code that reads
 * the body. A tap starts a coroutine that swells the image, hides it, kicks the body upwards and
 * destroys the game object.
 */
#include "ui/Veg.h"

namespace sotka {

Veg::Veg(Widget* holder, const VegLook& look, Vec2 position, float angle, Sprite sprite)
    : blowImpulse(look.blowImpulse),
      holder_(holder),
      look_(look),
      startPosition_(position),
      startAngle_(angle),
      sprite_(std::move(sprite)) {}

void Veg::Awake() {
    BodyDef def;
    // The world's y points up and the interface's down, hence the minus: at 100 pixels per metre
    // (200, 300) becomes (2, -3).
    def.position = {startPosition_.x / look_.pixelsPerMeter, -startPosition_.y / look_.pixelsPerMeter};
    def.angle = startAngle_;
    def.radius = look_.radius;
    def.mass = look_.mass;
    body = engine().physics().CreateBody(def);
    if (holder_) {
        image = &holder_->Add<Image>("Veg");
        image->sprite = sprite_;
    }
    Follow();
}

void Veg::OnDestroy() {
    engine().physics().DestroyBody(body);
    // Clearing both handles makes a late Follow or Contains return early.
    body = {};
    if (holder_ && image) holder_->Remove(*image);
    image = nullptr;
}

void Veg::Update(float /*deltaTime*/) { Follow(); }

Vec2 Veg::CentrePixels() const {
    const Vec2 p = engine().physics().Position(body);
    return {p.x * look_.pixelsPerMeter, -p.y * look_.pixelsPerMeter};
}

void Veg::Follow() {
    if (!image) return;
    const Vec2 centre = CentrePixels();
    image->size = {look_.size.x * scale, look_.size.y * scale};
    image->position = {centre.x - image->size.x / 2, centre.y - image->size.y / 2};
    // The world turns counter-clockwise, the screen's degrees clockwise.
    image->rotation = -engine().physics().Angle(body);
}

// A circle as wide as the image: at size 56 and scale 1 the radius is 28, so a point 20 right and
// 20 down misses (800 > 784).
bool Veg::Contains(Vec2 point) const {
    if (!image || !image->shown) return false;
    const Vec2 c = CentrePixels();
    const float r = look_.size.x * scale / 2;
    const float dx = point.x - c.x, dy = point.y - c.y;
    return dx * dx + dy * dy <= r * r;
}

void Veg::OnTapped() {
    if (!interactable) return;
    interactable = false;
    StartRoutine(Burst());
}

Routine Veg::Burst() {
    // Swells by 5 % per physics step until it is half as big again: nine steps.
    float factor = 1;
    do {
        factor *= 1.05f;
        scale = factor;
        Follow();
        co_await PhysicsStep{};
        ++growthSteps;
    } while (factor < 1.5f);
    if (image) image->shown = false;
    scale = 5 * factor;
    IPhysicsWorld& world = engine().physics();
    // Multiplying by the mass gives each body the same change of speed, whatever it weighs.
    world.ApplyImpulse(body, {0, blowImpulse * world.Mass(body)});
    co_await PhysicsStep{};
    engine().Destroy(gameObject());
}

void Veg::HideAndDestroyAfter(double seconds) {
    // Contains refuses a hidden image, so points stop hitting the vegetable during the wait.
    if (image) image->shown = false;
    StartRoutine(DestroyLater(seconds));
}

Routine Veg::DestroyLater(double seconds) {
    co_await WaitSeconds{seconds};
    engine().Destroy(gameObject());
}

}  // namespace sotka
