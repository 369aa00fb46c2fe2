#pragma once
// The panel of building mode, along the bottom edge while the mode is on:
// what is carried, how to drop or cancel it, and a button that ends the
// mode. Reads the game's state every frame and holds none of its own; works
// headless too. (The HUD's hover card names a building and its state.)

#include "platform/Widgets.h"
#include "ui/SoundStarter.h"

namespace sotka {

class BuildingModeView final : public SoundStarter {
public:
    // `root` (the HUD's canvas) must outlive the view.
    explicit BuildingModeView(Widget* root) : root_(root) {}

    void Awake() override;
    void Update(float) override;

    // The panel of building mode (hidden while the mode is off).
    Panel* panel = nullptr;
    Text* panelText = nullptr;
    Button* doneButton = nullptr;

private:
    Widget* root_;
};

}  // namespace sotka
