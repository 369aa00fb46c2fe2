#include "persistence/SettingsPanel.h"

#include "catalogue/Enums.h"
#include "persistence/SettingsManager.h"
#include "services/GameServices.h"
#include "ui/AudioManager.h"

namespace sotka {
namespace {

// The day point that applies to an index, for showing it: an unknown index
// means 12:00.
int ShownDayPoint(int newDayPoint) { return DayPointOf(newDayPoint) ? newDayPoint : 2; }

}  // namespace

SettingsPanel::SettingsPanel(Widget* parent, SettingsPanelTexts texts) : parent_(parent), texts_(std::move(texts)) {
    // Everything here answers a control; nothing happens per frame.
    receivesFrames_ = false;
}

void SettingsPanel::Awake() {
    if (texts_.dayPoints.size() != 4) {
        engine().log().Warning("SettingsPanel: the day moment needs four entries, got " +
                               std::to_string(texts_.dayPoints.size()) + "; the times of day are shown instead");
        texts_.dayPoints = SettingsPanelTexts{}.dayPoints;
    }
    if (parent_) {
        root_ = &parent_->Add<Panel>("SettingsPanel");
    } else {
        ownRoot_ = std::make_unique<Panel>("SettingsPanel");
        root_ = ownRoot_.get();
    }
    Build();
    root_->shown = false;
    ResetButton->shown = false;
}

void SettingsPanel::OnDestroy() {
    if (SettingsManager::instance && SettingsManager::instance->SettingsPanel == this)
        SettingsManager::instance->SettingsPanel = nullptr;
    // The listeners point at this component: the widgets go with it.
    if (parent_ && root_) parent_->Remove(*root_);
    root_ = nullptr;
    masterSoundSlider = musicSoundSlider = effectsSoundSlider = nullptr;
    NotificationsToggle = nullptr;
    DaypointDropDown = nullptr;
    GPGSButton = ResetButton = ClearSettingsButton = ClearAllButton = ClearSaveButton = CloseButton = nullptr;
    GPGSText = nullptr;
}

Button& SettingsPanel::AddButton(Widget& into, const std::string& name, const std::string& label,
                                 std::function<void()> action) {
    auto& b = into.Add<Button>(name);
    b.label = label;
    b.AddListener([this] { PlaySound(static_cast<int>(Sounds::Button)); });
    b.AddListener(std::move(action));
    return b;
}

void SettingsPanel::Build() {
    auto slider = [this](const std::string& name, const std::string& label) {
        auto& s = root_->Add<Slider>(name);
        s.label = label;
        s.onValueChanged.push_back([this](float) { OnVolumeChanged(); });
        return &s;
    };
    masterSoundSlider = slider("masterSoundSlider", texts_.masterVolume);
    musicSoundSlider = slider("musicSoundSlider", texts_.musicVolume);
    effectsSoundSlider = slider("effectsSoundSlider", texts_.effectsVolume);

    NotificationsToggle = &root_->Add<Toggle>("NotificationsToggle");
    NotificationsToggle->label = texts_.notifications;
    NotificationsToggle->onValueChanged.push_back([this](bool) { OnNotificationChanged(); });

    DaypointDropDown = &root_->Add<Dropdown>("DaypointDropDown");
    DaypointDropDown->label = texts_.dayPoint;
    DaypointDropDown->options = texts_.dayPoints;
    DaypointDropDown->onValueChanged.push_back([this](int) { OnDayMomentChanged(); });

    ResetButton = &AddButton(*root_, "ResetButton", texts_.reset, [this] { ResetChanges(); });
    ClearSettingsButton = &AddButton(*root_, "ClearSettingsButton", texts_.clearSettings, [this] { ClearSettings(); });
    ClearAllButton = &AddButton(*root_, "ClearAllButton", texts_.clearAll, [this] {
        if (!onClearAll) return;
        onClearAll();
        if (SettingsManager::instance) SettingsManager::instance->ReloadSettings();
    });
    ClearSaveButton = &AddButton(*root_, "ClearSaveButton", texts_.clearSave, [this] {
        if (onClearSave) onClearSave();
    });
    GPGSButton = &AddButton(*root_, "GPGSButton", "", [this] { ConnectGPGS(); });
    GPGSText = &GPGSButton->Add<Text>("GPGSText");
    GPGSText->text = texts_.connectGPGS;
    CloseButton = &AddButton(*root_, "CloseButton", texts_.close, [this] { ClosePanel(); });
}

IPreferenceStore& SettingsPanel::Store() {
    return SettingsManager::instance ? SettingsManager::instance->store() : engine().prefs();
}

void SettingsPanel::ApplyVolumes() {
    if (AudioManager::instance)
        AudioManager::instance->ChangeVolume(curProfile.masterVolume, curProfile.musicVolume, curProfile.effectsVolume);
}

void SettingsPanel::Initialize() { curProfile = SettingsProfile{}; }

void SettingsPanel::UpdateSettingsPanel(const SettingsProfile& profile) {
    const SettingsProfile shown = profile;  // `profile` may be curProfile itself
    curProfile = shown;
    UnchangedProfile = shown;
    DaypointDropDown->SetValueWithoutNotify(ShownDayPoint(shown.newDayPoint));
    masterSoundSlider->SetValueWithoutNotify(shown.masterVolume);
    musicSoundSlider->SetValueWithoutNotify(shown.musicVolume);
    effectsSoundSlider->SetValueWithoutNotify(shown.effectsVolume);
    NotificationsToggle->SetIsOnWithoutNotify(shown.sendNotifications);
    GPGSUpdated(IGPSManager::instance && IGPSManager::instance->IsAuthenticated());
    ResetButton->shown = false;
}

void SettingsPanel::ClosePanel() {
    root_->shown = false;
    ResetButton->shown = false;
}

void SettingsPanel::OnVolumeChanged() {
    ResetButton->shown = true;
    curProfile.masterVolume = masterSoundSlider->value;
    curProfile.musicVolume = musicSoundSlider->value;
    curProfile.effectsVolume = effectsSoundSlider->value;
    if (SettingsManager::instance) SettingsManager::instance->ChangeSettings(curProfile);
    ApplyVolumes();
}

void SettingsPanel::OnNotificationChanged() {
    ResetButton->shown = true;
    curProfile.sendNotifications = NotificationsToggle->isOn;
    if (SettingsManager::instance) {
        SettingsManager::instance->ChangeSettings(curProfile);
        SettingsManager::instance->NotificationChanged();
    }
}

void SettingsPanel::OnDayMomentChanged() {
    ResetButton->shown = true;
    curProfile.newDayPoint = DaypointDropDown->value;
    if (SettingsManager::instance) {
        SettingsManager::instance->ChangeSettings(curProfile);
        SettingsManager::instance->DayMomentChanged();
    }
}

void SettingsPanel::ResetChanges() {
    curProfile = UnchangedProfile;
    UpdateSettingsPanel(curProfile);
    if (SettingsManager::instance) {
        SettingsManager::instance->ChangeSettings(curProfile);
        SettingsManager::instance->DayMomentChanged();
        SettingsManager::instance->NotificationChanged();
    }
    ApplyVolumes();
}

void SettingsPanel::ClearSettings() {
    IPreferenceStore& store = Store();
    curProfile.Clear(store);
    curProfile.Load(store);
    UpdateSettingsPanel(curProfile);
    if (SettingsManager::instance) {
        SettingsManager::instance->ChangeSettings(curProfile);
        SettingsManager::instance->DayMomentChanged();
        SettingsManager::instance->NotificationChanged();
    }
    ApplyVolumes();
}

void SettingsPanel::ConnectGPGS() {
    if (IGPSManager::instance) IGPSManager::instance->Initialize();
}

void SettingsPanel::GPGSUpdated(bool isAuthenticated) {
    if (!isAuthenticated) return;
    GPGSButton->interactable = false;
    GPGSText->text = "Play Games подключены";
}

}  // namespace sotka
