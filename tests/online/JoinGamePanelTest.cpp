// The account panel against a scripted farm service: what each form sends,
// what it keeps on the device and what it tells the player.

#include <gtest/gtest.h>

#include "TestWorld.h"
#include "online/DBManager.h"
#include "online/JoinGamePanel.h"
#include "persistence/DeviceRecords.h"
#include "persistence/SaveLoadManager.h"
#include "persistence/SecretBox.h"

namespace sotka {
namespace {

// Works the main menu's account panel against a scripted service and compares three things: the
// requests sent, the record on the device, and the texts and buttons the player sees. The
// constructor installs the handler before it opens the panel, so whatever the panel sends is
// recorded. A test sets answer, fills the inputs, calls the method behind a button and runs
// Frames. While answer is unset, a request ends with status 0, as if the service could not be
// reached.
class JoinGamePanelTest : public ::testing::Test {
protected:
    JoinGamePanelTest() {
        RegisterGameScenes(engine, GameDataRoot());
        engine.LoadScene(0);
        engine.Step(0.02);
        // The handler looks at answer anew for each request, so a test can change the service's
        // behaviour between two forms. It records the request first, so refused ones count as
        // well.
        http().handler = [this](const HttpRequest& r) {
            sent.push_back(r);
            return answer ? answer(r) : HttpResponse{0, {}};
        };
        panel().PanelOpened();
    }
    FakeHttpClient& http() { return static_cast<FakeHttpClient&>(engine.http()); }
    JoinGamePanel& panel() { return *engine.activeScene()->Find("MainMenu")->GetComponent<JoinGamePanel>(); }
    // An answer is delivered in the frame after the sending, so the default of two leaves one to
    // spare.
    void Frames(int n = 2) {
        for (int i = 0; i < n; ++i) engine.Step(0.02);
    }
    // Opens the record afresh with its own SecretBox instead of asking the panel, so it shows what
    // was really stored. Without a stored account the Id is 0.
    Player Stored() {
        SecretBox box(SecretBox::DefaultKeyFile(), engine.log());
        return DeviceRecords(engine.prefs(), engine.log(), box, SaveLoadManager::GetPath(), 0).LoadPlayerStruct();
    }
    void FillRegistration(const std::string& password, const std::string& again) {
        panel().NameInput->SetText("Аня");
        panel().EmailInput->SetText("a@example.org");
        panel().PasswordInput->SetText(password);
        panel().ConfirmPasswordInput->SetText(again);
    }

    test::TempDataDir data;
    Engine engine;
    std::function<HttpResponse(const HttpRequest&)> answer;
    std::vector<HttpRequest> sent;
};

TEST_F(JoinGamePanelTest, RegistrationSendsOnlyMatchingPasswordsAndKeepsTheFormWhenRefused) {
    ASSERT_TRUE(panel().RegisterPanel->shown);
    FillRegistration("один", "два");
    panel().Register();
    Frames();
    EXPECT_TRUE(sent.empty());
    // Only the repeated password is emptied; the first one stays, so the player has just one field
    // to type again.
    EXPECT_TRUE(panel().ConfirmPasswordInput->text.empty());
    EXPECT_EQ(panel().PasswordInput->text, "один");

    // Nobody answers: nothing is stored, the form stays, the player is told.
    FillRegistration("один", "один");
    panel().Register();
    Frames();
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_TRUE(panel().RegisterPanel->shown);
    EXPECT_NE(panel().StatusText->text.find("недоступен"), std::string::npos) << panel().StatusText->text;
    EXPECT_EQ(Stored().Id, 0);
    // The button has to come back after a failure, or the player could not try again.
    EXPECT_TRUE(panel().RegisterButton->interactable);

    // Registered: the account with the typed password is kept, sealed.
    answer = [](const HttpRequest&) {
        return HttpResponse{201, R"({"Id":4,"Email":"a@example.org","Password":"","IsConfirmed":false,"Name":"Аня"})"};
    };
    // The form is not filled again: the failed try left the fields as typed, and this call sends
    // them as they stand.
    panel().Register();
    Frames();
    EXPECT_FALSE(panel().RegisterPanel->shown);
    EXPECT_TRUE(panel().ConfirmPanel->shown);
    EXPECT_EQ(Stored().Id, 4);
    // The answer carries an empty Password, so the stored one can only be what the player typed.
    EXPECT_EQ(Stored().Password, "один");
    EXPECT_EQ(panel().PlayerNameText->text, "Аня<color=#808080> #4</color>");
    EXPECT_EQ(panel().FarmIdText->text, "Farm id: ###");
    EXPECT_FALSE(panel().DeleteFarmButton->interactable);
}

TEST_F(JoinGamePanelTest, JoiningNeedsAWholeNumberAndAWrongPasswordClearsBothFields) {
    // A conversion that stops at the first letter would read this as farm 12; the whole text has
    // to be a number, so nothing is sent.
    panel().ConnectIdInput->SetText("12a");
    panel().ConnectPasswordInput->SetText("x");
    panel().Connect();
    Frames();
    EXPECT_TRUE(sent.empty());

    answer = [](const HttpRequest&) { return HttpResponse{404, R"({"Error":"Not Found"})"}; };
    panel().ConnectIdInput->SetText("12");
    panel().Connect();
    Frames();
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_TRUE(panel().ConnectIdInput->text.empty());
    EXPECT_TRUE(panel().ConnectPasswordInput->text.empty());
    EXPECT_EQ(engine.activeScene()->name(), "MainMenu");
}

TEST_F(JoinGamePanelTest, DeletingTheFarmWithoutARecordStillResetsTheButtonsAndStoresNothing) {
    answer = [](const HttpRequest&) { return HttpResponse{204, {}}; };
    // The buttons are set by hand to the state of a player who has a farm, the reverse of what is
    // expected below, so only DeleteFarm can make the checks pass.
    panel().CreateFarmButton->interactable = false;
    panel().DeleteFarmButton->interactable = true;
    panel().DeleteFarm();
    Frames();
    EXPECT_TRUE(panel().CreateFarmButton->interactable);
    EXPECT_FALSE(panel().DeleteFarmButton->interactable);
    EXPECT_EQ(panel().FarmIdText->text, "Farm id: ###");
    // With no farm record to update, the deletion must not create the file either.
    EXPECT_FALSE(std::filesystem::exists(std::filesystem::path(SaveLoadManager::GetPath()) / "online.txt"));
}

TEST_F(JoinGamePanelTest, AConfirmationCodeGoesToTheServiceWhichAloneDecides) {
    answer = [](const HttpRequest&) {
        return HttpResponse{201, R"({"Id":4,"Email":"a@example.org","IsConfirmed":false,"Name":"Аня"})"};
    };
    FillRegistration("p", "p");
    panel().Register();
    Frames();
    // Drops the registration request, so that sent[0] and sent[1] are the two confirmation tries.
    sent.clear();
    answer = [](const HttpRequest& r) {
        // The code travels in its own header and the panel does not judge it: the wrong one is
        // sent too, and is refused with 403.
        if (r.Header("X-Confirmation-Code") == "12345678")
            return HttpResponse{200, R"({"Id":4,"Email":"a@example.org","IsConfirmed":true,"Name":"Аня"})"};
        return HttpResponse{403, R"({"Error":"Forbidden"})"};
    };
    panel().ConfirmInput->SetText("00000000");
    panel().Confirm();
    Frames();
    EXPECT_TRUE(panel().ConfirmPanel->shown);
    EXPECT_EQ(panel().curPlayer.Id, 4);  // a refusal keeps the account
    panel().ConfirmInput->SetText("12345678");
    panel().Confirm();
    Frames();
    ASSERT_EQ(sent.size(), 2u);
    // The credential joins the Id from the registration answer with the password typed into the
    // form, as the service sent no password back.
    EXPECT_EQ(sent[1].Header("Authorization"), BasicAuthorization("4", "p"));
    EXPECT_FALSE(panel().ConfirmPanel->shown);
    EXPECT_TRUE(Stored().IsConfirmed);
}

}  // namespace
}  // namespace sotka
