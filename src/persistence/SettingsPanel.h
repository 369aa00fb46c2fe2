#pragma once
// The settings panel: three volume sliders, the notification toggle, the
// day-moment drop-down and the buttons to undo this visit's changes, to go
// back to the default settings, to wipe the saves, and to sign in to the game
// services. Each change is applied and stored at once through the settings
// manager; there is no separate "apply".
//
// The widgets are built when the component is created, hidden, under the
// widget it is given, or under a panel of its own when given none (a
// headless scene). The given widget must outlive this component: put the
// Canvas on the settings manager's object, so that both survive scene
// loads. The widgets are taken out of it when the component is destroyed.

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "persistence/SettingsProfile.h"
#include "platform/Preferences.h"
#include "platform/Widgets.h"
#include "ui/SoundStarter.h"

namespace sotka {

// The panel's texts, scene data. The drop-down's entries follow the
// day-point indices 0 to 3.
struct SettingsPanelTexts {
    std::vector<std::string> dayPoints = {"00:00", "06:00", "12:00", "18:00"};
    std::string masterVolume = "Общая громкость";
    std::string musicVolume = "Музыка";
    std::string effectsVolume = "Звуки";
    std::string notifications = "Уведомлять о новом дне";
    std::string dayPoint = "Восполнение энергии";
    std::string uiScale = "Масштаб интерфейса";
    // Entry 0 fits the window; the others are percents.
    std::vector<std::string> uiScales = {"По окну", "75 %", "100 %", "125 %", "150 %", "175 %", "200 %"};
    std::string reset = "Отменить изменения";
    std::string clearSettings = "Настройки по умолчанию";
    std::string clearAll = "Удалить все данные";
    std::string clearSave = "Удалить сохранение";
    std::string connectGPGS = "Подключить Play Games";
    std::string close = "Закрыть";
    std::string title = "Настройки";
    std::string confirmClearSave = "Удалить сохранение?";
    std::string confirmClearAll = "Удалить все данные?";
    std::string confirmClearSaveDetail = "Игра этого режима начнётся заново.";
    std::string confirmClearAllDetail = "Сотрутся настройки, рекорды и вход в онлайн-ферму.";
    std::string confirm = "Удалить";
    std::string cancel = "Отмена";
    std::string backups = "Резервные копии";
    std::string noBackups = "копий пока нет";
    std::string restore = "Восстановить";
    std::string back = "Назад";
};

class SettingsPanel final : public SoundStarter {
public:
    explicit SettingsPanel(Widget* parent = nullptr, SettingsPanelTexts texts = {});

    // Owned by the panel's root widget; valid while this component lives.
    Slider* masterSoundSlider = nullptr;
    Slider* musicSoundSlider = nullptr;
    Slider* effectsSoundSlider = nullptr;
    Toggle* NotificationsToggle = nullptr;
    Dropdown* DaypointDropDown = nullptr;
    // The interface's size: a setting of this device ("UiScale", percent,
    // 0 to fit the window), applied at once and kept apart from the
    // profile's apply-and-reset, since it is not part of a game's settings.
    Dropdown* UiScaleDropDown = nullptr;
    Button* GPGSButton = nullptr;
    Text* GPGSText = nullptr;       // the label inside GPGSButton
    Button* ResetButton = nullptr;  // shown only once something changed
    Button* ClearSettingsButton = nullptr;
    Button* ClearAllButton = nullptr;
    Button* ClearSaveButton = nullptr;
    Button* CloseButton = nullptr;
    // The question a destructive button asks before it acts.
    Panel* ConfirmPanel = nullptr;
    Text* ConfirmText = nullptr;
    Button* ConfirmButton = nullptr;
    Button* CancelButton = nullptr;

    // The working copy the controls edit, and the record shown when the
    // panel was last filled, which ResetChanges goes back to.
    SettingsProfile curProfile;
    SettingsProfile UnchangedProfile;

    // The dated backups of the current mode's save, on a sheet over the
    // settings opened by BackupsButton: a title, then one row per version
    // (its date and a restore button), newest first. The rows are made once
    // and filled when the sheet is shown, so a restore never removes the
    // button being pressed.
    Button* BackupsButton = nullptr;
    Panel* BackupsPanel = nullptr;
    Text* BackupsText = nullptr;
    std::vector<Text*> BackupDates;
    std::vector<Button*> RestoreButtons;
    std::vector<std::string> shownBackups;  // the dates the rows show
    // Bound by the scene to the save manager; unset ones list nothing.
    std::function<std::vector<std::string>()> listBackups;
    std::function<void(const std::string& date)> onRestoreBackup;
    void RefreshBackups();
    void ShowBackups(bool show);

    // Bound by the scene to the save manager's wipes; unset ones do nothing.
    // Each runs only after the player confirmed it.
    // After onClearAll the settings are read from the store again, so the
    // wiped settings are not kept alive in memory and written back later.
    std::function<void()> onClearAll;
    std::function<void()> onClearSave;
    // Whether the wipes can act now (they need a play scene's save manager);
    // ShowPanel hides the two buttons when not, so that they never do
    // nothing in silence. Unset means they can.
    std::function<bool()> canWipe;

    void Awake() override;
    void OnDestroy() override;

    Widget& root() { return *root_; }
    // The menus' settings buttons only show the panel.
    void ShowPanel();

    void Initialize();
    // Shows `profile` without firing the controls' handlers.
    void UpdateSettingsPanel(const SettingsProfile& profile);
    void ClosePanel();
    void OnNotificationChanged();
    void OnVolumeChanged();
    void OnDayMomentChanged();
    void ResetChanges();
    void ClearSettings();
    void ConnectGPGS();
    // The game services' answer to a sign-in: once signed in the button is
    // done with; a failure leaves it as it was.
    void GPGSUpdated(bool isAuthenticated);
    // Shows the confirmation; "Удалить" runs `action`, "Отмена" only closes.
    void AskToConfirm(const std::string& question, const std::string& detail, std::function<void()> action);

private:
    void Build();
    void BuildBackups(float width, float height, float pad);
    Button& AddButton(Widget& into, const std::string& name, const std::string& label, std::function<void()> action);
    void ApplyVolumes();
    IPreferenceStore& Store();

    Widget* parent_;
    SettingsPanelTexts texts_;
    std::unique_ptr<Panel> ownRoot_;
    Panel* root_ = nullptr;
    std::function<void()> confirmed_;
};

}  // namespace sotka
