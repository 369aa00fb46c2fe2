/*
 * Runs the main menu: its button handlers, its keyboard and pointer input, and a shower of
 * tappable vegetables. Update turns Escape into closing a panel or quitting, and turns left
 * presses into interface coordinates for TapAt. The shower is an endless routine that
 * ToggledCropRain starts and stops. Its vegetables are tracked only as children of VegsHolder, so
 * dropping, tapping and ending the shower all find them through LivingVegs.
 */
#include "ui/MainMenuButtons.h"

#include <algorithm>

#include "catalogue/CatalogueTables.h"
#include "persistence/SettingsManager.h"
#include "persistence/SettingsPanel.h"
#include "platform/BrowserOpener.h"
#include "platform/WidgetLayout.h"
#include "ui/DebugManager.h"

namespace sotka {

void MainMenuButtons::Awake() { instance = this; }

// Clears the shared pointer only while it still names this object, so a menu that woke later and
// took it over keeps it.
void MainMenuButtons::OnDestroy() {
    if (instance == this) instance = nullptr;
}

// The two hide flags can only hide: a button the scene already hid stays hidden when its flag is
// false. FakeGameButton is set both ways and needs a DebugManager that reports a development
// build.
void MainMenuButtons::Start() {
    cropCount = 0;
    if (DiscordButton && hideDiscordButton) DiscordButton->shown = false;
    if (ExitButton && hideExitButton) ExitButton->shown = false;
    if (FakeGameButton) FakeGameButton->shown = DebugManager::instance && DebugManager::instance->IsDevelopmentBuild;
}

void MainMenuButtons::Update(float /*deltaTime*/) {
    InputState& input = engine().input();
    // Escape backs out of a panel first; only on the bare menu does it quit,
    // so a player reading the encyclopedia never loses the game by it.
    if (input.GetKeyDown(Key::Escape) && !ClosePanel()) Quit();
    // Pointer events arrive in window pixels and vegetables are tested in interface pixels, hence
    // the division: at scale 1.5 a press at (300, 150) is tested at (200, 100).
    for (const PointerEvent& e : input.pointerEvents)
        if (e.down && e.button == PointerButton::Left) {
            const float scale = UiScale();
            TapAt({e.position.x / scale, e.position.y / scale});
        }
}

float MainMenuButtons::UiScale() const {
    // The layout's own rule: the window against the design canvas, or the
    // player's stored percentage.
    return FitUiScale(engine().mainCamera.screenSize, engine().prefs().GetInt(kUiScaleKey, 0));
}

void MainMenuButtons::LoadScene(int sceneIndex) {
    PlaySound(static_cast<int>(Sounds::Button));
    engine().LoadScene(sceneIndex);
}

void MainMenuButtons::OpenSettings() {
    PlaySound(static_cast<int>(Sounds::Button));
    if (SettingsManager::instance && SettingsManager::instance->SettingsPanel)
        SettingsManager::instance->SettingsPanel->ShowPanel();
}

void MainMenuButtons::OpenEncyclopedia() {
    PlaySound(static_cast<int>(Sounds::Button));
    if (CroponomButton) CroponomButton->Open();
}

void MainMenuButtons::OpenOnlinePanel() {
    PlaySound(static_cast<int>(Sounds::Button));
    if (OnlinePanel) OnlinePanel->shown = true;
    if (onOnlineOpened) onOnlineOpened();
}

// Presence decides, not content: any stored value replaces the default, and Discord checks the
// result before using it.
std::string MainMenuButtons::ChatLink() {
    IPreferenceStore& prefs = engine().prefs();
    return prefs.HasKey(kChatLinkKey) ? prefs.GetString(kChatLinkKey) : defaultChatLink;
}

void MainMenuButtons::Discord() {
    PlaySound(static_cast<int>(Sounds::Button));
    const std::string link = ChatLink();
    // The link itself is not logged: a damaged setting may hold anything.
    if (!IsOpenableLink(link)) {
        engine().log().Warning("MainMenuButtons: the chat link is not an https:// link and is not opened");
        return;
    }
    if (!engine().browser().OpenLink(link))
        engine().log().Warning("MainMenuButtons: the chat link could not be opened");
}

void MainMenuButtons::Quit() { engine().application().Quit(); }

// Closes at most one panel per call and stops there. Update relies on the result: true means
// Escape was used up, false lets it quit.
bool MainMenuButtons::ClosePanel() {
    if (SettingsManager::instance && SettingsManager::instance->SettingsPanel &&
        SettingsManager::instance->SettingsPanel->root().shown) {
        SettingsManager::instance->SettingsPanel->ClosePanel();
        return true;
    }
    if (CroponomButton && CroponomButton->IsOpen()) {
        CroponomButton->Close();
        return true;
    }
    if (OnlinePanel && OnlinePanel->shown) {
        OnlinePanel->shown = false;
        return true;
    }
    return false;
}

void MainMenuButtons::ToggledCropRain() {
    if (!LogoToggle) return;
    if (LogoToggle->isOn) {
        StartRoutine(CropRain());
    } else {
        // CropRain has no end of its own, so hiding the panel is not enough; without
        // StopAllRoutines new vegetables would keep dropping.
        EndCropRain();
        StopAllRoutines();
    }
}

Routine MainMenuButtons::CropRain() {
    cropCount = 0;
    if (VegPanel) VegPanel->shown = true;
    if (!VegsHolder) co_return;
    IRandom& random = engine().random();
    for (;;) {
        // Stays off the outer twentieth at each end: with corners at x 0 and 1000, drops start
        // between 50 and 950.
        const float t = random.RangeFloat(0.05f, 0.95f);
        const Vec2 at{Lcorner.x + t * (Rcorner.x - Lcorner.x), Lcorner.y + t * (Rcorner.y - Lcorner.y)};
        const int angle = random.RangeInt(0, 360);
        // cropCount counts drops since the routine began, not living vegetables, and tapping does
        // not lower it. With cropMax 150, the first 151 drops remove nothing; from the 152nd on,
        // each drop first destroys the oldest one left.
        if (cropCount > cropMax) {
            const auto living = LivingVegs();
            if (!living.empty()) engine().Destroy(living.front()->gameObject());
        }
        Veg& veg = SpawnVeg(at, static_cast<float>(angle));
        const float s = random.RangeFloat(-0.3f, 0.3f);
        // The downward push is constant and the sideways one varies: with a multiplier of 2 the
        // impulse is -2 in y and between -0.6 and 0.6 in x.
        engine().physics().ApplyImpulse(veg.body, {s * impulseMultiplier, -impulseMultiplier});
        if (CropsTable::instance && !CropsTable::instance->Crops.empty()) {
            const auto& crops = CropsTable::instance->Crops;
            // The index is used unchecked, so this relies on RangeInt leaving out its upper bound.
            // With an empty or absent table the vegetable still falls, without a crop's picture.
            const int index = random.RangeInt(0, static_cast<int>(crops.size()));
            const CropSO* crop = CropsTable::CropByType(crops[static_cast<std::size_t>(index)].type);
            if (crop && veg.image) veg.image->sprite = crop->VegSprite;
        }
        ++cropCount;
        co_await WaitSeconds{secondsWait};
    }
}

// Uses VegsHolder without a check, so callers must rule out null first, as CropRain does. The
// sprite starts empty and CropRain fills it in after picking a crop.
Veg& MainMenuButtons::SpawnVeg(Vec2 at, float angle) {
    SceneObject& object = VegsHolder->CreateChild("Veg");
    return object.AddComponent<Veg>(VegsHolderWidget, vegTemplate, at, angle, Sprite{});
}

void MainMenuButtons::EndCropRain() {
    if (VegPanel) VegPanel->shown = false;
    for (Veg* veg : LivingVegs()) veg->HideAndDestroyAfter(8.0);
}

// Keeps the order of the children, which CropRain needs to find the oldest at the front and TapAt
// the newest at the back. Objects already marked for destruction are left out, so none is removed
// or tapped twice.
std::vector<Veg*> MainMenuButtons::LivingVegs() const {
    std::vector<Veg*> out;
    if (!VegsHolder) return out;
    for (const auto& child : VegsHolder->children())
        if (!child->destroyPending())
            if (Veg* veg = child->GetComponent<Veg>()) out.push_back(veg);
    return out;
}

bool MainMenuButtons::TapAt(Vec2 point) {
    const auto living = LivingVegs();
    // The newest is drawn on top.
    for (auto it = living.rbegin(); it != living.rend(); ++it)
        if ((*it)->interactable && (*it)->Contains(point)) {
            (*it)->OnTapped();
            return true;
        }
    return false;
}

}  // namespace sotka
