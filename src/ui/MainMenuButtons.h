#pragma once
// The main menu's operations and its crop rain. The buttons, the logo
// toggle, the rain's layer and the panels are widgets of the menu scene's
// canvas, made by the scene's authoring and bound to these operations.
//
// The rain: while the logo toggle is on, a routine drops a vegetable of a
// random crop every `secondsWait` seconds from a random point of the line
// Lcorner–Rcorner, pushed down and a little sideways; past `cropMax` each
// new vegetable removes the oldest, so at most cropMax + 1 are alive. A
// tapped vegetable swells and bursts. Turning the toggle off hides the rain
// and removes every vegetable 8 seconds later.
//
// Vegetables are scene objects under VegsHolder (oldest first) whose
// images live in VegsHolderWidget; both must outlive this component.

#include <functional>
#include <string>
#include <vector>

#include "platform/Widgets.h"
#include "ui/Encyclopedia.h"
#include "ui/SoundStarter.h"
#include "ui/Veg.h"

namespace sotka {

class MainMenuButtons final : public SoundStarter {
public:
    static inline MainMenuButtons* instance = nullptr;

    Encyclopedia* CroponomButton = nullptr;  // the menu's encyclopedia panel
    Button* DiscordButton = nullptr;
    Button* ExitButton = nullptr;
    Toggle* LogoToggle = nullptr;
    // Ends of the line where vegetables appear, in interface pixels (y down).
    Vec2 Lcorner{};
    Vec2 Rcorner{};
    SceneObject* VegsHolder = nullptr;
    Widget* VegsHolderWidget = nullptr;
    VegLook vegTemplate;
    Panel* VegPanel = nullptr;
    Panel* OnlinePanel = nullptr;
    // Opens the account panel in OnlinePanel (set by the menu's authoring).
    std::function<void()> onOnlineOpened;
    Button* FakeGameButton = nullptr;
    float impulseMultiplier = 2;
    float secondsWait = 0.1f;
    int cropMax = 150;
    int cropCount = 0;
    // The player's interface scale in percent, as the desktop stores it.
    static constexpr const char* kUiScaleKey = "UiScale";

    // The players' chat: the stored setting under kChatLinkKey when there
    // is one, else this default from the scene data.
    static constexpr const char* kChatLinkKey = "chatLink";
    std::string defaultChatLink;
    // The menu's own code hides neither button; a phone build's scene may.
    bool hideDiscordButton = false;
    bool hideExitButton = false;

    void Awake() override;
    void Start() override;
    void Update(float deltaTime) override;
    void OnDestroy() override;

    void LoadScene(int sceneIndex);
    void OpenSettings();
    void OpenEncyclopedia();
    void OpenOnlinePanel();
    // Opens the chat link in the browser; a link that is not https is
    // refused with a warning and nothing is run.
    void Discord();
    std::string ChatLink();
    void Quit();
    void ToggledCropRain();
    Routine CropRain();
    void EndCropRain();
    // Closes the innermost open panel; false when none was open.
    bool ClosePanel();

    // The vegetables alive (not yet destroyed), oldest first.
    std::vector<Veg*> LivingVegs() const;
    int RainCount() const { return static_cast<int>(LivingVegs().size()); }
    // Taps the newest shown vegetable under an interface point; false when none is there.
    bool TapAt(Vec2 point);

private:
    Veg& SpawnVeg(Vec2 at, float angle);
    float UiScale() const;
};

}  // namespace sotka
