/*
 * Drives the account and farm form of the menu. A button handler reads its input fields and starts
 * a DBManager request as a routine of the panel; the callback passed along applies the answer to
 * the widgets. curPlayer and curFarm carry the state between these steps, and WithRecords moves
 * them to and from the device. LoadPlayer has to run first, because the later requests send
 * curPlayer as the account. In account loading, registration and confirmation an answer with Id 0
 * means failure, and the status kept by DBManager then supplies the message.
 */
#include "online/JoinGamePanel.h"

#include <charconv>

#include "online/DBManager.h"
#include "persistence/DeviceRecords.h"
#include "persistence/SaveLoadManager.h"
#include "persistence/SecretBox.h"
#include "ui/DebugManager.h"

namespace sotka {

namespace {

// A null widget is skipped here and in the helpers below, so a menu built without some of the
// widgets still runs.
void Show(Widget* w, bool shown) {
    if (w) w->shown = shown;
}

void Clear(TextInput* input) {
    if (input) input->SetText("");
}

// A missing input reads as empty text, which Confirm, CreateFarm and Connect take as nothing
// entered and return early.
std::string TextOf(const TextInput* input) { return input ? input->text : std::string(); }

void InGameLog(Engine& engine, const std::string& line) {
    if (DebugManager::instance)
        DebugManager::instance->Log(line);
    else
        engine.log().Info(line);
}

}  // namespace

template <class F>
void JoinGamePanel::WithRecords(F&& use) {
    // The box is built before the records and so destroyed after them, since DeviceRecords
    // receives it by reference. Both live only for this call: `use` must copy out what it needs
    // and not keep the reference.
    SecretBox secrets(SecretBox::DefaultKeyFile(), engine().log());
    DeviceRecords records(engine().prefs(), engine().log(), secrets, SaveLoadManager::GetPath(),
                          SaveLoadManager::profile);
    use(records);
}

std::string JoinGamePanel::StatusMessage(int status) {
    switch (status) {
        case 200:
        case 201:
        case 204:
            // Empty text blanks the status line when passed to Say. A caller that treats a 200 or
            // 201 answer as a failure has to pass another status, as EndRegister and Confirm do.
            return {};
        case 0:
            return "Сервис ферм недоступен. Проверьте связь или адрес сервиса (см. README) и попробуйте ещё раз.";
        case 400:
            return "Сервис не принял данные: проверьте, что все поля заполнены.";
        case 403:
            return "Отказано: неверный пароль или код подтверждения.";
        case 404:
            return "Не найдено: неверный номер или пароль.";
        case 409:
            return "У этого аккаунта уже есть ферма.";
        default:
            return "Сервис ферм ответил ошибкой " + std::to_string(status) + ".";
    }
}

void JoinGamePanel::Say(const std::string& message) {
    if (StatusText) StatusText->text = message;
}

// Without a DBManager this gives 0, which StatusMessage words as an unreachable service.
int JoinGamePanel::LastStatus() const { return DBManager::instance ? DBManager::instance->lastStatus : 0; }

void JoinGamePanel::SetInteractable(Button* b, bool on) {
    if (b) b->interactable = on;
}

void JoinGamePanel::PanelOpened() {
    Show(Root, true);
    Say("");
    LoadPlayer();
}

void JoinGamePanel::ClosePanel() { Show(Root, false); }

// Shows the account stored on the device at once, then asks the service for the current one;
// EndGetPlayer replaces the provisional name when the answer comes. A stored Id of 0 leads to the
// registration form and sends no request.
void JoinGamePanel::LoadPlayer() {
    WithRecords([&](DeviceRecords& r) { curPlayer = r.LoadPlayerStruct(); });
    if (curPlayer.Id == 0) {
        Show(RegisterPanel, true);
        Show(AccountPanel, false);
        return;
    }
    InGameLog(engine(), "CurPlayerId: " + std::to_string(curPlayer.Id));
    Show(RegisterPanel, false);
    Show(AccountPanel, true);
    if (PlayerNameText) PlayerNameText->text = curPlayer.Name + " …";
    if (DBManager* db = DBManager::instance)
        StartRoutine(db->GetPlayer(curPlayer, [this](const Player& p) { EndGetPlayer(p); }));
}

// LoadPlayer, EndRegister and Confirm all end here. Id -1 writes a placeholder name and leaves the
// rest alone, Id 0 falls back to curPlayer, and another Id becomes the new curPlayer and is saved
// to the device.
void JoinGamePanel::EndGetPlayer(const Player& player) {
    if (player.Id == -1) {
        if (PlayerNameText) PlayerNameText->text = "wname";
        InGameLog(engine(), "player is null");
        return;
    }
    // The widgets below are filled from this copy, so a failed request still gives a usable panel:
    // with account 7 and farm 12 on the device and an answer of Id 0, the panel shows #7 and farm
    // 12, and the delete button is enabled.
    Player shown = player;
    if (player.Id == 0) {
        // The service did not answer, or does not know the account: the
        // device's account stays, so that nothing is lost to a bad connection.
        Say(StatusMessage(LastStatus()));
        shown = curPlayer;
    } else {
        curPlayer = player;
        WithRecords([&](DeviceRecords& r) { r.SavePlayerStruct(curPlayer); });
    }
    if (PlayerNameText) PlayerNameText->text = shown.Name + "<color=#808080> #" + std::to_string(shown.Id) + "</color>";
    if (shown.FarmId != 0) {
        if (FarmIdText) FarmIdText->text = "Farm id: " + std::to_string(shown.FarmId);
        SetInteractable(CreateFarmButton, false);
        SetInteractable(DeleteFarmButton, true);
    } else {
        if (FarmIdText) FarmIdText->text = "Farm id: ###";
        SetInteractable(DeleteFarmButton, false);
    }
    Show(ConfirmPanel, !shown.IsConfirmed);
    // The farm record comes from the device, not from the account, because it holds the password
    // needed to fill the join fields. An Id of 0 or below counts as no farm.
    WithRecords([&](DeviceRecords& r) { curFarm = r.LoadFarmStruct(); });
    if (curFarm && curFarm->Id > 0) {
        if (ConnectIdInput) ConnectIdInput->SetText(std::to_string(curFarm->Id));
        if (ConnectPasswordInput) ConnectPasswordInput->SetText(curFarm->Password);
    }
}

void JoinGamePanel::Register() {
    // Compared before anything is sent or disabled, so a mismatch costs the player only the second
    // field.
    if (TextOf(PasswordInput) != TextOf(ConfirmPasswordInput)) {
        Clear(ConfirmPasswordInput);
        Say("Пароли не совпадают.");
        return;
    }
    // Disabled while the request runs, so a second press cannot register twice; EndRegister
    // enables it again on success and on failure.
    SetInteractable(RegisterButton, false);
    Player p;
    p.Name = TextOf(NameInput);
    p.Email = TextOf(EmailInput);
    p.Password = TextOf(PasswordInput);
    // The service decides on confirmation; this only asks.
    p.IsConfirmed = DebugManager::instance && DebugManager::instance->IsDevelopmentBuild;
    curPlayer = p;
    engine().log().Warning(p.Email);
    Say("Регистрируем…");
    if (DBManager* db = DBManager::instance)
        StartRoutine(db->PostPlayer(p, [this](const Player& answer) { EndRegister(answer); }));
}

void JoinGamePanel::EndRegister(const Player& player) {
    SetInteractable(RegisterButton, true);
    if (player.Id == 0) {
        // Nothing was registered: the form stays, with what was typed.
        Say(StatusMessage(LastStatus() == 201 ? 500 : LastStatus()));
        return;
    }
    WithRecords([&](DeviceRecords& r) { r.SavePlayerStruct(player); });
    InGameLog(engine(), "Player is registered. Now Confirm your email");
    curPlayer = player;
    const std::string hint = DBManager::instance ? DBManager::instance->confirmationHint : std::string();
    Say(hint.empty() ? "Аккаунт создан. Введите код подтверждения из письма." : "Аккаунт создан. " + hint);
    Show(AccountPanel, true);
    // Fills the account widgets and join fields as for a loaded account. The message set above
    // survives, because EndGetPlayer writes the status line only for Id 0.
    EndGetPlayer(player);
    Show(RegisterPanel, false);
    Clear(PasswordInput);
    Clear(ConfirmPasswordInput);
}

void JoinGamePanel::Confirm() {
    const std::string code = TextOf(ConfirmInput);
    if (code.empty()) return;
    // The flag is set on a copy; curPlayer stays unconfirmed until the service agrees, so a
    // refused code needs no undoing.
    Player p = curPlayer;
    p.IsConfirmed = true;
    DBManager* db = DBManager::instance;
    if (!db) return;
    StartRoutine(db->PutPlayer(
        p, p.Id,
        [this](const Player& answer) {
            if (answer.Id == 0 || !answer.IsConfirmed) {
                // The service alone knows the code; a refusal changes nothing here.
                Say(StatusMessage(LastStatus() == 200 ? 403 : LastStatus()));
                return;
            }
            Clear(ConfirmInput);
            Say("Аккаунт подтверждён.");
            EndGetPlayer(answer);
        },
        code));
}

// Toggles the panel, so the same button opens and closes it.
void JoinGamePanel::OpenCreatePanel() { Show(CreatePanel, !(CreatePanel && CreatePanel->shown)); }

void JoinGamePanel::CreateFarm() {
    const std::string password = TextOf(FarmPasswordInput);
    if (password.empty()) return;
    // Only the password is filled in; the other fields go out at their defaults, and the account
    // travels beside the farm.
    Farm farm;
    farm.Password = password;
    if (DBManager* db = DBManager::instance)
        StartRoutine(db->PostFarm(farm, curPlayer, [this](const Farm& f) { EndCreatingFarm(f); }));
}

void JoinGamePanel::EndCreatingFarm(const Farm& newFarm) {
    if (FarmIdText) FarmIdText->text = "Farm id: " + std::to_string(newFarm.Id);
    Show(CreatePanel, false);
    SetInteractable(CreateFarmButton, false);
    SetInteractable(DeleteFarmButton, true);
    InGameLog(engine(), "newFarm id: " + std::to_string(newFarm.Id));
    curFarm = newFarm;
    curPlayer.FarmId = newFarm.Id;
    WithRecords([&](DeviceRecords& r) {
        r.SaveFarmStruct(newFarm);
        r.SavePlayerStruct(curPlayer);
    });
    Clear(FarmPasswordInput);
    Say("Ферма создана. Сообщите друзьям её номер и пароль.");
    if (newFarm.Id != -1) {
        if (ConnectIdInput) ConnectIdInput->SetText(std::to_string(newFarm.Id));
        if (ConnectPasswordInput) ConnectPasswordInput->SetText(newFarm.Password);
    }
}

void JoinGamePanel::DeleteFarm() {
    if (DBManager* db = DBManager::instance)
        StartRoutine(db->DeleteFarm(curPlayer, [this](const std::string& s) { EndDeleting(s); }));
}

void JoinGamePanel::EndDeleting(const std::string& statusCode) {
    SetInteractable(CreateFarmButton, true);
    SetInteractable(DeleteFarmButton, false);
    curPlayer.FarmId = -1;
    if (FarmIdText) FarmIdText->text = "Farm id: ###";
    if (curFarm) {
        // An Id of -1 makes the stored record read as no farm: EndGetPlayer and MyFarm fill the
        // join fields only for an Id above 0.
        curFarm->Id = -1;
        WithRecords([&](DeviceRecords& r) { r.SaveFarmStruct(*curFarm); });
    }
    Clear(ConnectIdInput);
    Clear(ConnectPasswordInput);
    InGameLog(engine(), "Deleting farm is " + statusCode);
    // The status arrives as text. "404" becomes 404, while text without a leading number becomes
    // 0, the message for an unreachable service.
    Say(statusCode == "204" ? "Ферма удалена." : StatusMessage(std::atoi(statusCode.c_str())));
}

void JoinGamePanel::Connect() {
    const std::string text = TextOf(ConnectIdInput);
    int number = 0;
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), number);
    // The whole text must be one number that fits an int: "12" passes, while "12a", " 12" and
    // "99999999999" send no request.
    if (text.empty() || ec != std::errc() || end != text.data() + text.size()) return;
    DBManager* db = DBManager::instance;
    if (!db) return;
    // An account registered in this run has not been fetched yet: the farm
    // scene takes the one this panel holds.
    if (db->tmpPlayer.Id != curPlayer.Id) db->tmpPlayer = curPlayer;
    Say("Подключаемся…");
    StartRoutine(
        db->GetFarm(number, TextOf(ConnectPasswordInput), curPlayer, [this](const Farm& f) { EndConnecting(f); }));
}

void JoinGamePanel::EndConnecting(const Farm& farm) {
    if (farm.Id > 0) {
        // The farm scene does not get the farm from here: OnlineFarm::Start reads tmpPlayer and
        // tmpFarm from DBManager.
        engine().LoadScene(std::string("OnlineFarm"));
        return;
    }
    Clear(ConnectIdInput);
    Clear(ConnectPasswordInput);
    Say(StatusMessage(LastStatus()));
}

void JoinGamePanel::DeletePlayer() {
    if (DBManager* db = DBManager::instance)
        StartRoutine(db->DeletePlayer(curPlayer, [this](const std::string& s) { EndDeletingPlayer(s); }));
}

void JoinGamePanel::EndDeletingPlayer(const std::string& statusCode) {
    InGameLog(engine(), "Deleting player is " + statusCode);
    // Removing this key is enough to forget the account: LoadPlayerStruct checks it first and
    // returns an empty Player without reading the others.
    engine().prefs().DeleteKey("player_id");
    // The sealed password goes with the account it belonged to.
    engine().prefs().DeleteKey("player_password");
    engine().prefs().Save();
    curPlayer.Id = -1;
    // Reloading the current scene rebuilds the menu, so no widget keeps data of the old account.
    engine().LoadScene(engine().ActiveSceneIndex());
}

void JoinGamePanel::MyFarm() {
    WithRecords([&](DeviceRecords& r) { curFarm = r.LoadFarmStruct(); });
    if (curFarm && curFarm->Id > 0) {
        if (ConnectIdInput) ConnectIdInput->SetText(std::to_string(curFarm->Id));
        if (ConnectPasswordInput) ConnectPasswordInput->SetText(curFarm->Password);
    } else {
        Say("На этом устройстве нет созданной фермы.");
    }
}

}  // namespace sotka
