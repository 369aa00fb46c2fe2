#pragma once
// The account and farm panel of the main menu: registration, confirmation
// with the code the service sent, the stored account with its farm number,
// creating and deleting the account's farm, deleting the account, and
// joining a farm by number and password, after which the farm scene loads.
//
// The account and the last created farm are kept on the device, their
// passwords sealed (persistence/DeviceRecords.h). Every request runs as a
// routine of this panel, so none calls back once the menu is gone.
//
// The widgets are made by the menu's authoring and must outlive the panel.
// Besides the named fields, `StatusText` tells the player what went wrong
// (an unreachable service, a refused code, a wrong farm password).

#include <optional>
#include <string>

#include "online/FarmRecords.h"
#include "platform/Scene.h"
#include "platform/Widgets.h"

namespace sotka {

class DeviceRecords;

class JoinGamePanel final : public Component {
public:
    Panel* Root = nullptr;  // the whole panel, shown by PanelOpened
    Button* MyFarmButton = nullptr;
    Button* CreateFarmButton = nullptr;
    Button* DeleteFarmButton = nullptr;
    Panel* RegisterPanel = nullptr;
    Panel* ConfirmPanel = nullptr;
    Panel* AccountPanel = nullptr;  // everything that needs an account
    Button* RegisterButton = nullptr;
    TextInput* NameInput = nullptr;
    TextInput* EmailInput = nullptr;
    TextInput* PasswordInput = nullptr;
    TextInput* ConfirmPasswordInput = nullptr;
    TextInput* ConfirmInput = nullptr;
    Text* PlayerNameText = nullptr;
    Text* FarmIdText = nullptr;
    TextInput* FarmPasswordInput = nullptr;
    Panel* CreatePanel = nullptr;
    TextInput* ConnectIdInput = nullptr;
    TextInput* ConnectPasswordInput = nullptr;
    Text* StatusText = nullptr;

    std::optional<Farm> curFarm;
    Player curPlayer;

    JoinGamePanel() { receivesFrames_ = false; }

    void PanelOpened();
    void ClosePanel();
    void LoadPlayer();
    void EndGetPlayer(const Player& player);
    void Register();
    void EndRegister(const Player& player);
    void Confirm();
    void CreateFarm();
    void EndCreatingFarm(const Farm& newFarm);
    void DeleteFarm();
    void EndDeleting(const std::string& statusCode);
    void Connect();
    void EndConnecting(const Farm& farm);
    void DeletePlayer();
    void EndDeletingPlayer(const std::string& statusCode);
    // Fills the join fields with the farm this device created last.
    void MyFarm();
    void OpenCreatePanel();

    // The message shown for a status of the service; empty for success.
    static std::string StatusMessage(int status);

private:
    template <class F>
    void WithRecords(F&& use);
    void Say(const std::string& message);
    int LastStatus() const;
    void SetInteractable(Button* b, bool on);
};

}  // namespace sotka
