/*
 * Builds the settings sheet with its backup list and confirmation box, and turns the player's
 * input into saved settings. Awake creates the widgets, and UpdateSettingsPanel must then fill
 * them from a record before the player uses them. A changed volume, notification or day moment
 * goes into curProfile, then to SettingsManager, which saves it, and is then applied.
 * UnchangedProfile keeps the record last shown, which the reset button brings back. The interface
 * scale takes a path of its own, straight to the engine's preferences.
 */
#include "persistence/SettingsPanel.h"

#include <cstdlib>

#include "catalogue/Enums.h"
#include "persistence/SaveBackups.h"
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
    // The position in this list is itself stored as newDayPoint, so a list of another length would
    // offer moments that do not match the indices.
    if (texts_.dayPoints.size() != 4) {
        engine().log().Warning("SettingsPanel: the day moment needs four entries, got " +
                               std::to_string(texts_.dayPoints.size()) + "; the times of day are shown instead");
        texts_.dayPoints = SettingsPanelTexts{}.dayPoints;
    }
    // With a parent the widgets belong to the parent's tree, otherwise to ownRoot_. root_ only
    // points at them, so the rest of the code need not tell the two cases apart.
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
    // Another panel may have taken this one's place in the manager, and its pointer must stay.
    if (SettingsManager::instance && SettingsManager::instance->SettingsPanel == this)
        SettingsManager::instance->SettingsPanel = nullptr;
    // The listeners point at this component: the widgets go with it.
    if (parent_ && root_) parent_->Remove(*root_);
    // The pointers are cleared because the widgets under a parent have just been removed.
    // ShowPanel tests its two wipe buttons for null but not root_, so it may be called only
    // between Awake and OnDestroy.
    root_ = nullptr;
    masterSoundSlider = musicSoundSlider = effectsSoundSlider = nullptr;
    NotificationsToggle = nullptr;
    DaypointDropDown = nullptr;
    UiScaleDropDown = nullptr;
    GPGSButton = ResetButton = ClearSettingsButton = ClearAllButton = ClearSaveButton = CloseButton = nullptr;
    ConfirmButton = CancelButton = nullptr;
    ConfirmPanel = nullptr;
    GPGSText = ConfirmText = nullptr;
    confirmed_ = nullptr;
    BackupsPanel = nullptr;
    BackupsText = nullptr;
    BackupsButton = nullptr;
    BackupDates.clear();
    RestoreButtons.clear();
}

void SettingsPanel::ShowPanel() {
    // Asked anew at each showing, so the answer may change during play. With no canWipe set,
    // wiping is allowed.
    const bool wipes = !canWipe || canWipe();
    if (ClearAllButton) ClearAllButton->shown = wipes;
    if (ClearSaveButton) ClearSaveButton->shown = wipes;
    root_->shown = true;
}

Button& SettingsPanel::AddButton(Widget& into, const std::string& name, const std::string& label,
                                 std::function<void()> action) {
    auto& b = into.Add<Button>(name);
    b.label = label;
    // The click sound is added ahead of the action, because an action may close the panel or lead
    // to a scene reload.
    b.AddListener([this] { PlaySound(static_cast<int>(Sounds::Button)); });
    b.AddListener(std::move(action));
    return b;
}

void SettingsPanel::Build() {
    // One centred sheet whose column never changes its height: the reset
    // button keeps its place while hidden, so no control moves under the
    // pointer when it appears.
    constexpr float kWidth = 600, kHeight = 530, kPad = 20, kRow = 34, kLabel = 230;
    // 600 - 2 * 20 = 560. A control beside its label therefore gets 560 - 230 - 12 = 318, where 12
    // is the gap of the row.
    constexpr float kInner = kWidth - 2 * kPad;
    root_->anchor = Anchor::Center;
    root_->size = {kWidth, kHeight};
    Panel& sheet = root_->Add<Panel>("Sheet");
    sheet.style = Panel::Style::Sheet;
    sheet.size = {kWidth, kHeight};
    sheet.flow = Flow::Column;
    sheet.padding = kPad;
    sheet.gap = 4;
    Text& title = sheet.Add<Text>("Title");
    title.text = texts_.title;
    title.fontSize = 24;
    title.size = {kInner, 34};

    // A label on the left and its control on the right of one row.
    auto row = [&](const std::string& name, const std::string& label) -> Panel& {
        Panel& r = sheet.Add<Panel>(name + "Row");
        r.flow = Flow::Row;
        r.gap = 12;
        r.size = {kInner, kRow};
        Text& t = r.Add<Text>("Label");
        t.text = label;
        t.fontSize = 18;
        t.anchor = Anchor::Left;
        t.size = {kLabel, 0};
        return r;
    };
    // The listener captures just `this`, as the locals of Build are gone when it runs. It ignores
    // the value it is given, since OnVolumeChanged reads all three sliders.
    auto slider = [&](const std::string& name, const std::string& label) {
        auto& s = row(name, label).Add<Slider>(name);
        s.size = {kInner - kLabel - 12, kRow};
        s.onValueChanged.push_back([this](float) { OnVolumeChanged(); });
        return &s;
    };
    masterSoundSlider = slider("masterSoundSlider", texts_.masterVolume);
    musicSoundSlider = slider("musicSoundSlider", texts_.musicVolume);
    effectsSoundSlider = slider("effectsSoundSlider", texts_.effectsVolume);

    NotificationsToggle = &sheet.Add<Toggle>("NotificationsToggle");
    NotificationsToggle->label = texts_.notifications;
    NotificationsToggle->size = {kInner, 34};
    NotificationsToggle->onValueChanged.push_back([this](bool) { OnNotificationChanged(); });

    DaypointDropDown = &row("DaypointDropDown", texts_.dayPoint).Add<Dropdown>("DaypointDropDown");
    DaypointDropDown->size = {kInner - kLabel - 12, kRow};
    DaypointDropDown->options = texts_.dayPoints;
    // Added after the options are set. UpdateSettingsPanel later chooses the entry with a call
    // that does not notify, so this listener stands for the player's own choice.
    DaypointDropDown->onValueChanged.push_back([this](int) { OnDayMomentChanged(); });

    UiScaleDropDown = &row("UiScaleDropDown", texts_.uiScale).Add<Dropdown>("UiScaleDropDown");
    UiScaleDropDown->size = {kInner - kLabel - 12, kRow};
    UiScaleDropDown->options = texts_.uiScales;
    {
        // The preference holds a percentage, not an index, so it keeps its meaning when the list
        // is reordered. Entry 0 stands for the value 0 and is also shown when no entry matches the
        // stored number.
        const int percent = engine().prefs().GetInt("UiScale", 0);
        int shown = 0;
        // atoi stops at the first character that is not a digit, so an entry such as "125 %"
        // matches a stored 125. Entry 0 is left out because its text need not be a number.
        for (std::size_t i = 1; i < texts_.uiScales.size(); ++i)
            if (std::atoi(texts_.uiScales[i].c_str()) == percent) shown = static_cast<int>(i);
        UiScaleDropDown->SetValueWithoutNotify(shown);
    }
    // The scale is stored at once and is not part of SettingsProfile, so ResetChanges does not
    // bring it back. An index outside the list stores 0, like entry 0.
    UiScaleDropDown->onValueChanged.push_back([this](int index) {
        const int percent = index <= 0 || index >= static_cast<int>(texts_.uiScales.size())
                                ? 0
                                : std::atoi(texts_.uiScales[static_cast<std::size_t>(index)].c_str());
        engine().prefs().SetInt("UiScale", percent);
        engine().prefs().Save();
    });

    // This panel stays shown and keeps its 40 units in the column; the button inside it is what
    // gets hidden.
    Panel& resetPlace = sheet.Add<Panel>("ResetPlace");
    resetPlace.size = {kInner, 40};
    ResetButton = &AddButton(resetPlace, "ResetButton", texts_.reset, [this] { ResetChanges(); });
    ResetButton->anchor = Anchor::Center;
    ResetButton->size = {kInner, 40};
    ClearSettingsButton = &AddButton(sheet, "ClearSettingsButton", texts_.clearSettings, [this] { ClearSettings(); });
    // The label is empty because GPGSText, a child of the button, carries the text that
    // GPGSUpdated replaces.
    GPGSButton = &AddButton(sheet, "GPGSButton", "", [this] { ConnectGPGS(); });
    GPGSText = &GPGSButton->Add<Text>("GPGSText");
    GPGSText->text = texts_.connectGPGS;
    GPGSText->anchor = Anchor::Center;

    // The destructive buttons stand apart, in red, and ask first.
    Panel& danger = sheet.Add<Panel>("DangerRow");
    danger.flow = Flow::Row;
    danger.gap = 16;
    danger.size = {kInner, 40};
    ClearSaveButton = &AddButton(danger, "ClearSaveButton", texts_.clearSave, [this] {
        // The inner function runs when the question is confirmed. It closes the panel before
        // calling onClearSave, since that call may reload the scene and take this panel with it.
        AskToConfirm(texts_.confirmClearSave, texts_.confirmClearSaveDetail, [this] {
            if (!onClearSave) return;
            ClosePanel();
            onClearSave();
        });
    });
    ClearAllButton = &AddButton(danger, "ClearAllButton", texts_.clearAll, [this] {
        // The order matters: the callback comes first, and then the manager reads the store again,
        // so that its record does not keep values from before the wipe. That last step goes
        // through the static instance and does not touch this panel, which may be gone by then.
        AskToConfirm(texts_.confirmClearAll, texts_.confirmClearAllDetail, [this] {
            if (!onClearAll) return;
            ClosePanel();
            onClearAll();
            if (SettingsManager::instance) SettingsManager::instance->ReloadSettings();
        });
    });
    for (Button* b : {ClearSaveButton, ClearAllButton}) {
        b->style = Button::Style::Danger;
        // (560 - 16) / 2 = 272 for each button, so the pair and the gap fill the row exactly.
        b->size = {(kInner - 16) / 2, 40};
    }
    // The backups open from the row of the close button, on a sheet of
    // their own over this one.
    Panel& bottom = sheet.Add<Panel>("BottomRow");
    bottom.flow = Flow::Row;
    bottom.gap = 16;
    bottom.size = {kInner, 40};
    BackupsButton = &AddButton(bottom, "BackupsButton", texts_.backups, [this] { ShowBackups(true); });
    BackupsButton->size = {kInner - 160 - 16, 40};
    CloseButton = &AddButton(bottom, "CloseButton", texts_.close, [this] { ClosePanel(); });
    CloseButton->size = {160, 40};

    // The backup sheet gets the same size and centre as the main one, so it covers it completely.
    BuildBackups(kWidth, kHeight, kPad);

    ConfirmPanel = &root_->Add<Panel>("ConfirmPanel");
    ConfirmPanel->style = Panel::Style::Sheet;
    ConfirmPanel->anchor = Anchor::Center;
    ConfirmPanel->size = {460, 210};
    ConfirmPanel->padding = 24;
    ConfirmText = &ConfirmPanel->Add<Text>("Question");
    ConfirmText->fontSize = 20;
    ConfirmText->size = {412, 100};
    ConfirmButton = &AddButton(*ConfirmPanel, "ConfirmButton", texts_.confirm, [this] {
        ConfirmPanel->shown = false;
        // Taken out first: the action may reload the scene.
        auto action = std::move(confirmed_);
        // A moved-from std::function is left in an unspecified state, so it is emptied explicitly.
        confirmed_ = nullptr;
        // Running the local copy matters for the clear actions too: they call ClosePanel, which
        // empties confirmed_ and would otherwise destroy the function while it is running.
        if (action) action();
    });
    ConfirmButton->style = Button::Style::Danger;
    ConfirmButton->anchor = Anchor::BottomLeft;
    ConfirmButton->size = {190, 42};
    CancelButton = &AddButton(*ConfirmPanel, "CancelButton", texts_.cancel, [this] {
        ConfirmPanel->shown = false;
        // Dropping the action here keeps a refused question from leaving anything that a later
        // confirmation could run.
        confirmed_ = nullptr;
    });
    CancelButton->anchor = Anchor::BottomRight;
    CancelButton->size = {190, 42};
    ConfirmPanel->shown = false;
}

// There is one question at a time: asking again replaces both the text and the waiting action.
// Nothing runs until ConfirmButton is pressed; CancelButton and ClosePanel discard the action.
void SettingsPanel::AskToConfirm(const std::string& question, const std::string& detail, std::function<void()> action) {
    ConfirmText->text = question + "\n<color=#6b5a45>" + detail + "</color>";
    confirmed_ = std::move(action);
    ConfirmPanel->shown = true;
}

void SettingsPanel::BuildBackups(float width, float height, float pad) {
    BackupsPanel = &root_->Add<Panel>("BackupsPanel");
    BackupsPanel->style = Panel::Style::Sheet;
    BackupsPanel->anchor = Anchor::Center;
    BackupsPanel->size = {width, height};
    BackupsPanel->flow = Flow::Column;
    BackupsPanel->padding = pad;
    BackupsPanel->gap = 6;
    BackupsText = &BackupsPanel->Add<Text>("BackupsText");
    BackupsText->fontSize = 24;
    BackupsText->size = {width - 2 * pad, 34};
    // The rows are made once, as many as backups can be kept, and start hidden. RefreshBackups
    // then fills and shows as many as it needs, so no widget or listener is created later.
    for (std::size_t i = 0; i < kKeptBackups; ++i) {
        auto& row = BackupsPanel->Add<Panel>("Backup" + std::to_string(i));
        row.flow = Flow::Row;
        row.gap = 12;
        row.size = {width - 2 * pad, 42};
        row.shown = false;
        Text& date = row.Add<Text>("BackupDate");
        date.anchor = Anchor::Left;
        date.size = {width - 2 * pad - 220 - 12, 0};
        BackupDates.push_back(&date);
        // The button remembers its row number, not a date, and looks the date up when pressed, so
        // it follows the latest refresh. The list is read again afterwards because a restore may
        // have changed which versions exist.
        Button& restore = AddButton(row, "RestoreButton", texts_.restore, [this, i] {
            if (i < shownBackups.size() && onRestoreBackup) onRestoreBackup(shownBackups[i]);
            RefreshBackups();
        });
        restore.size = {220, 40};
        RestoreButtons.push_back(&restore);
    }
    Button& back = AddButton(*BackupsPanel, "BackupsBackButton", texts_.back, [this] { ShowBackups(false); });
    back.anchor = Anchor::Right;
    back.size = {160, 40};
    BackupsPanel->shown = false;
}

void SettingsPanel::ShowBackups(bool show) {
    // Read at each opening, as versions may have been added since the sheet was last shown.
    if (show) RefreshBackups();
    BackupsPanel->shown = show;
}

void SettingsPanel::RefreshBackups() {
    shownBackups = listBackups ? listBackups() : std::vector<std::string>{};
    // There are just kKeptBackups rows, so a longer list loses its tail; if the callback answers
    // newest first, the oldest go.
    if (shownBackups.size() > kKeptBackups) shownBackups.resize(kKeptBackups);
    BackupsText->text = shownBackups.empty() ? texts_.backups + ": " + texts_.noBackups : texts_.backups;
    for (std::size_t i = 0; i < kKeptBackups; ++i) {
        const bool used = i < shownBackups.size();
        // The whole row is hidden, the parent of the date text, so its restore button disappears
        // as well.
        BackupDates[i]->parent()->shown = used;
        // Shown as the player reads a date: 24.12.2026.
        const std::string& d = used ? shownBackups[i] : std::string();
        // "2026-12-24" has 10 characters: "24" starts at 8, "12" at 5 and "2026" at 0. Text of
        // another length is shown as it is, which also leaves an unused row empty.
        BackupDates[i]->text = d.size() == 10 ? d.substr(8, 2) + "." + d.substr(5, 2) + "." + d.substr(0, 4) : d;
    }
}

// The manager may have been given a store other than the engine's, and clearing must reach the one
// it reads from.
IPreferenceStore& SettingsPanel::Store() {
    return SettingsManager::instance ? SettingsManager::instance->store() : engine().prefs();
}

void SettingsPanel::ApplyVolumes() {
    if (AudioManager::instance)
        AudioManager::instance->ChangeVolume(curProfile.masterVolume, curProfile.musicVolume, curProfile.effectsVolume);
}

void SettingsPanel::Initialize() { curProfile = SettingsProfile{}; }

// The controls are set without notifying, because their listeners would save the record half
// filled and show the reset button. Whatever is passed here also becomes the state that
// ResetChanges returns to.
void SettingsPanel::UpdateSettingsPanel(const SettingsProfile& profile) {
    const SettingsProfile shown = profile;  // `profile` may be curProfile itself
    curProfile = shown;
    UnchangedProfile = shown;
    // An unknown index is shown as the third entry, but curProfile keeps the stored number until
    // the player picks a moment.
    DaypointDropDown->SetValueWithoutNotify(ShownDayPoint(shown.newDayPoint));
    masterSoundSlider->SetValueWithoutNotify(shown.masterVolume);
    musicSoundSlider->SetValueWithoutNotify(shown.musicVolume);
    effectsSoundSlider->SetValueWithoutNotify(shown.effectsVolume);
    NotificationsToggle->SetIsOnWithoutNotify(shown.sendNotifications);
    // The service may have signed in before this panel existed, so its state is asked for here.
    GPGSUpdated(IGPSManager::instance && IGPSManager::instance->IsAuthenticated());
    ResetButton->shown = false;
}

// Changes were already saved as they were made, so closing stores nothing. A waiting question is
// dropped, so it cannot reappear when the panel is next opened.
void SettingsPanel::ClosePanel() {
    root_->shown = false;
    ResetButton->shown = false;
    ConfirmPanel->shown = false;
    BackupsPanel->shown = false;
    confirmed_ = nullptr;
}

void SettingsPanel::OnVolumeChanged() {
    ResetButton->shown = true;
    curProfile.masterVolume = masterSoundSlider->value;
    curProfile.musicVolume = musicSoundSlider->value;
    curProfile.effectsVolume = effectsSoundSlider->value;
    // Without a manager the new volumes are still heard, through ApplyVolumes below, but not
    // stored.
    if (SettingsManager::instance) SettingsManager::instance->ChangeSettings(curProfile);
    ApplyVolumes();
}

void SettingsPanel::OnNotificationChanged() {
    ResetButton->shown = true;
    curProfile.sendNotifications = NotificationsToggle->isOn;
    if (SettingsManager::instance) {
        // The record must reach the manager first, since NotificationChanged plans from the
        // manager's copy and not from curProfile.
        SettingsManager::instance->ChangeSettings(curProfile);
        SettingsManager::instance->NotificationChanged();
    }
}

void SettingsPanel::OnDayMomentChanged() {
    ResetButton->shown = true;
    curProfile.newDayPoint = DaypointDropDown->value;
    if (SettingsManager::instance) {
        // ChangeSettings hands over the new index before DayMomentChanged applies it; the other
        // way round the old moment would be applied again.
        SettingsManager::instance->ChangeSettings(curProfile);
        SettingsManager::instance->DayMomentChanged();
    }
}

void SettingsPanel::ResetChanges() {
    curProfile = UnchangedProfile;
    // This also hides the reset button. As the controls are set silently, no listener passes the
    // old values on, which is why the manager and the volumes are told explicitly below.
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
    // Clear and Load use the same store, so curProfile ends up with what a store without these
    // settings yields. UpdateSettingsPanel then makes that the new UnchangedProfile, and the reset
    // button cannot bring back the settings from before the clearing.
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

// This works in one direction: false changes nothing, so a button that was disabled after a
// sign-in is not enabled again here.
void SettingsPanel::GPGSUpdated(bool isAuthenticated) {
    if (!isAuthenticated) return;
    GPGSButton->interactable = false;
    GPGSText->text = "Play Games подключены";
}

}  // namespace sotka
