// The main menu: its buttons reach the right scenes, the crop rain keeps
// to its cap and clears up after itself, a vegetable bursts once, the chat
// link is checked before anything runs, and Escape backs out before it quits.

#include <gtest/gtest.h>

#include "TestWorld.h"
#include "backend/sdl/DesktopApp.h"
#include "persistence/SettingsManager.h"
#include "persistence/SettingsPanel.h"
#include "platform/UiController.h"
#include "platform/WidgetLayout.h"
#include "scenes/MenuScene.h"
#include "ui/MainMenuButtons.h"

namespace sotka {
namespace {

// The headless world, with every impulse written down together with the
// number of steps taken before it.
class ImpulseRecordingWorld final : public IPhysicsWorld {
public:
    // One recorded impulse. atStep is the number of steps completed before it, so the difference
    // between two such counts is the number of steps between them.
    struct Push {
        BodyId body;
        Vec2 impulse;
        std::uint64_t atStep;
    };
    BodyId CreateBody(const BodyDef& d) override { return world.CreateBody(d); }
    BodyId CreateStaticBox(Vec2 c, Vec2 h) override { return world.CreateStaticBox(c, h); }
    void DestroyBody(BodyId id) override { world.DestroyBody(id); }
    bool Exists(BodyId id) const override { return world.Exists(id); }
    // Writes the impulse down and then passes it on, so the bodies move just as they would without
    // the recorder.
    void ApplyImpulse(BodyId id, Vec2 impulse) override {
        pushes.push_back({id, impulse, world.StepCount()});
        world.ApplyImpulse(id, impulse);
    }
    Vec2 Position(BodyId id) const override { return world.Position(id); }
    float Angle(BodyId id) const override { return world.Angle(id); }
    Vec2 Velocity(BodyId id) const override { return world.Velocity(id); }
    float Mass(BodyId id) const override { return world.Mass(id); }
    void Step(float s) override { world.Step(s); }
    std::size_t DynamicBodyCount() const override { return world.DynamicBodyCount(); }
    std::uint64_t StepCount() const override { return world.StepCount(); }

    // Does the real work; the overrides above forward to it.
    HeadlessPhysicsWorld world;
    // Grows over the life of the world and is not cleared, so a test about one vegetable has to
    // filter by its body.
    std::vector<Push> pushes;
};

// Replaces the physics alone and leaves the other services at their defaults. The raw pointer is
// taken before ownership moves into the services, and is valid as long as their owner keeps the
// world.
Services MenuServices(ImpulseRecordingWorld*& physics) {
    Services s;
    auto world = std::make_unique<ImpulseRecordingWorld>();
    physics = world.get();
    s.physics = std::move(world);
    return s;
}

class MainMenuTest : public ::testing::Test {
protected:
    MainMenuTest() : engine(MenuServices(physics)), loop(engine) {}
    void SetUp() override {
        RegisterGameScenes(engine, GameDataRoot());
        ASSERT_TRUE(engine.LoadScene(kMenuSceneIndex));
        // A step of zero length lets the loaded scene come up without any time passing.
        engine.Step(0);
        ASSERT_NE(MainMenuButtons::instance, nullptr);
    }
    MainMenuButtons& menu() { return *MainMenuButtons::instance; }
    Widget& ui() { return menu().gameObject().GetComponent<Canvas>()->root; }
    // A missing button throws with its name, which fails the test at that point instead of handing
    // a null on.
    Button& button(const char* name) {
        auto* b = ui().FindAs<Button>(name);
        if (!b) throw std::runtime_error(std::string("no button ") + name);
        return *b;
    }
    // These casts count on the default services being the capturing and recording ones, which
    // MenuServices leaves in place.
    CapturingLog& log() { return static_cast<CapturingLog&>(engine.log()); }
    RecordingApplication& app() { return static_cast<RecordingApplication&>(engine.application()); }
    RecordingBrowserOpener& browser() { return static_cast<RecordingBrowserOpener&>(engine.browser()); }
    void Rain(bool on) { menu().LogoToggle->SetIsOn(on); }
    // Runs `seconds` of frames, answering the most vegetables alive after any frame.
    int RunAndWatch(double seconds) {
        int most = 0;
        const double end = engine.Time() + seconds;
        // The small margin keeps rounding in the summed frame times from adding an extra frame at
        // the end.
        while (engine.Time() < end - 1e-9) {
            engine.Step(loop.frameLength);
            most = std::max(most, menu().RainCount());
        }
        return most;
    }
    void PressEscape() {
        engine.input().PressKey(Key::Escape);
        engine.Step(loop.frameLength);
    }

    test::TempDataDir data;  // the play scenes save here
    // Must stay declared before the engine. Members are initialised in this order, so the null is
    // set first and MenuServices then fills the pointer in while the engine is being built; the
    // other way round, the null would overwrite it.
    ImpulseRecordingWorld* physics = nullptr;
    Engine engine;
    VirtualLoop loop;
};

TEST_F(MainMenuTest, TheWindowOpensOnTheMenu) {
    EXPECT_EQ(DesktopOptions{}.scene, kMenuSceneIndex);
    EXPECT_EQ(engine.ActiveSceneIndex(), 0);
}

TEST_F(MainMenuTest, EachGameButtonLoadsItsScene) {
    const std::pair<const char*, int> cases[] = {
        {"TrainingButton", 1}, {"RealTimeButton", 2}, {"FastTimeButton", 3}, {"FakeGameButton", 3}};
    for (const auto& [name, scene] : cases) {
        // Each round loads the menu again because the previous click left it. The click's own
        // scene change shows after the next step.
        ASSERT_TRUE(engine.LoadScene(kMenuSceneIndex));
        engine.Step(0);
        ASSERT_TRUE(button(name).Click()) << name;
        engine.Step(loop.frameLength);
        EXPECT_EQ(engine.ActiveSceneIndex(), scene) << name;
    }
}

TEST_F(MainMenuTest, TheQuitAndChatButtonsStayAndTheTestGameShowsInDevelopmentBuilds) {
    engine.Step(loop.frameLength);
    EXPECT_TRUE(button("ExitButton").ShownInHierarchy());
    EXPECT_TRUE(button("DiscordButton").ShownInHierarchy());
    EXPECT_TRUE(button("FakeGameButton").ShownInHierarchy());
    button("ExitButton").Click();
    EXPECT_EQ(app().quitRequests, 1u);
}

TEST_F(MainMenuTest, EscapeClosesTheInnermostPanelAndQuitsOnlyOnTheBareMenu) {
    button("OnlineButton").Click();
    button("CroponomButton").Click();
    button("SettingsButton").Click();
    Widget& settings = SettingsManager::instance->SettingsPanel->root();
    ASSERT_TRUE(settings.shown);
    // In the menu's code CroponomButton is the encyclopedia panel itself; the button that was
    // clicked above is found by its widget name.
    ASSERT_TRUE(menu().CroponomButton->IsOpen());
    ASSERT_TRUE(menu().OnlinePanel->shown);

    // The panels were opened as account, encyclopedia, settings, and each press closes one in
    // reverse order. The fourth press finds nothing open and is the first to ask for quitting.
    PressEscape();
    EXPECT_FALSE(settings.shown);
    EXPECT_TRUE(menu().CroponomButton->IsOpen());
    PressEscape();
    EXPECT_FALSE(menu().CroponomButton->IsOpen());
    EXPECT_TRUE(menu().OnlinePanel->shown);
    PressEscape();
    EXPECT_FALSE(menu().OnlinePanel->shown);
    EXPECT_EQ(app().quitRequests, 0u);
    PressEscape();
    EXPECT_EQ(app().quitRequests, 1u);
}

TEST_F(MainMenuTest, TheSettingsOfTheMenuOfferNoWipeThatHasNoGameToWipe) {
    // This reference is used again after the game scene has loaded, so the settings panel has to
    // outlive the menu scene.
    SettingsPanel& panel = *SettingsManager::instance->SettingsPanel;
    button("SettingsButton").Click();
    EXPECT_FALSE(panel.ClearAllButton->shown);
    EXPECT_FALSE(panel.ClearSaveButton->shown);
    EXPECT_TRUE(panel.ResetButton != nullptr && panel.CloseButton->shown);
    panel.ClosePanel();
    button("FastTimeButton").Click();
    engine.Step(loop.frameLength);
    ASSERT_EQ(engine.ActiveSceneIndex(), 3);
    // The wipe buttons are decided when the panel is shown: the same panel that hid them in the
    // menu offers them once a game scene is active.
    panel.ShowPanel();  // as the HUD's button does
    EXPECT_TRUE(panel.ClearAllButton->shown);
    EXPECT_TRUE(panel.ClearSaveButton->shown);
}

TEST_F(MainMenuTest, TheOnlineButtonOpensTheAccountPanelWithRegistrationWhenNoAccountIsStored) {
    button("OnlineButton").Click();
    ASSERT_TRUE(menu().OnlinePanel->shown);
    auto* form = menu().OnlinePanel->FindAs<Panel>("RegisterPanel");
    ASSERT_NE(form, nullptr);
    EXPECT_TRUE(form->shown);
    // The register form and the account view share the online panel, and without a stored account
    // just the form may be visible.
    EXPECT_FALSE(menu().OnlinePanel->FindAs<Panel>("AccountPanel")->shown);
    // Password inputs never show what is typed.
    for (const char* name : {"PasswordInput", "ConfirmPasswordInput", "FarmPasswordInput", "ConnectPasswordInput"})
        EXPECT_TRUE(menu().OnlinePanel->FindAs<TextInput>(name)->masked) << name;
    EXPECT_EQ(menu().OnlinePanel->FindAs<Button>("RegisterButton")->label, "Зарегистрироваться");
}

TEST_F(MainMenuTest, TheRainKeepsAtMostCropMaxPlusOneAlive) {
    for (int cropMax : {0, 5}) {
        ASSERT_TRUE(engine.LoadScene(kMenuSceneIndex));
        engine.Step(0);
        // The cap and the interval are set before the rain starts, on a freshly loaded menu, so no
        // vegetable from the previous round counts.
        menu().cropMax = cropMax;
        menu().secondsWait = 0.1f;
        Rain(true);
        // Long enough for several times the cap.
        EXPECT_EQ(RunAndWatch(3.0), cropMax + 1) << "cropMax " << cropMax;
        EXPECT_EQ(menu().RainCount(), cropMax + 1);
        // cropCount counts the vegetables started, not those alive. Three seconds at 0.1 s allow
        // about 30, so reaching 20 under a cap of 5 shows that old ones make room for new ones.
        EXPECT_GE(menu().cropCount, 20);
    }
}

TEST_F(MainMenuTest, EveryNewVegetableFallsFromTheLineWithAPushMostlyDown) {
    menu().secondsWait = 0.1f;
    Rain(true);
    RunAndWatch(1.0);
    ASSERT_FALSE(physics->pushes.empty());
    for (const auto& p : physics->pushes) {
        // In the physics world y points up, so a push downwards is negative. Its strength is
        // fixed; only the sideways part varies, up to 0.3 of the multiplier in either direction.
        EXPECT_FLOAT_EQ(p.impulse.y, -menu().impulseMultiplier);
        EXPECT_LE(std::abs(p.impulse.x), 0.3f * menu().impulseMultiplier + 1e-5f);
    }
    for (Veg* v : menu().LivingVegs()) EXPECT_FALSE(v->image->sprite.empty());
}

TEST_F(MainMenuTest, StoppingTheRainHidesItAndClearsItEightSecondsLater) {
    menu().secondsWait = 0.1f;
    Rain(true);
    RunAndWatch(1.0);
    const int alive = menu().RainCount();
    ASSERT_GT(alive, 5);
    const double stopped = engine.Time();
    Rain(false);
    EXPECT_FALSE(menu().VegPanel->shown);
    for (Veg* v : menu().LivingVegs()) EXPECT_FALSE(v->image->shown);
    // No new vegetable after the stop, and none gone before the eight seconds.
    EXPECT_EQ(RunAndWatch(7.9), alive);
    EXPECT_EQ(menu().RainCount(), alive);
    // The time left is worked out from the moment of the stop, plus one frame for the removal to
    // take effect. The bodies have to leave the physics world together with the vegetables.
    loop.RunFor(stopped + 8.0 + loop.frameLength - engine.Time());
    EXPECT_EQ(menu().RainCount(), 0);
    EXPECT_EQ(physics->DynamicBodyCount(), 0u);
}

TEST_F(MainMenuTest, ARestartedRainCountsFromZeroWhileTheOldVegetablesFallHidden) {
    menu().secondsWait = 0.1f;
    Rain(true);
    RunAndWatch(1.0);
    const auto old = menu().LivingVegs();
    std::vector<std::uint32_t> oldBodies;  // ids are never reused, addresses may be
    for (Veg* v : old) oldBodies.push_back(v->body.value);
    Rain(false);
    RunAndWatch(2.0);
    Rain(true);
    EXPECT_EQ(menu().cropCount, 1);  // the first vegetable of the new rain is already out
    EXPECT_TRUE(menu().VegPanel->shown);
    // Two seconds after the stop the old vegetables still exist, so their pointers can be read,
    // and the restart must not make their images visible again.
    for (Veg* v : old) EXPECT_FALSE(v->image->shown);
    // Together with the 2 s above this makes 8.5 s since the stop, past the eight. The pointers in
    // `old` must not be used from here on; the saved body ids stand in for them.
    RunAndWatch(6.5);  // the old ones go eight seconds after the stop
    const auto now = menu().LivingVegs();
    for (Veg* v : now) EXPECT_EQ(std::find(oldBodies.begin(), oldBodies.end(), v->body.value), oldBodies.end());
    // Alive and started are equal, so the late clearing took the old vegetables and none of the
    // new rain.
    EXPECT_EQ(static_cast<int>(now.size()), menu().cropCount);
}

TEST_F(MainMenuTest, AVegetableTappedTwiceSwellsForNineStepsAndBurstsOnce) {
    menu().secondsWait = 100;  // one vegetable
    Rain(true);
    engine.Step(loop.frameLength);
    ASSERT_EQ(menu().RainCount(), 1);
    Veg& veg = *menu().LivingVegs().front();
    const BodyId body = veg.body;
    // The mass and the body id are read now because both the vegetable and its body are gone after
    // the burst.
    const float mass = physics->Mass(body);
    const std::uint64_t tappedAt = physics->StepCount();
    veg.OnTapped();
    // The second tap must change nothing. If it started another burst, two upward pushes would be
    // recorded below.
    veg.OnTapped();
    EXPECT_FALSE(veg.interactable);
    EXPECT_FALSE(menu().TapAt(veg.CentrePixels()));  // nor through the pointer
    loop.RunUntil([&] { return menu().RainCount() == 0; });
    ASSERT_EQ(menu().RainCount(), 0);
    std::vector<ImpulseRecordingWorld::Push> upward;
    for (const auto& p : physics->pushes)
        if (p.body == body && p.impulse.y > 0) upward.push_back(p);
    // The push at the start goes down, so filtering for upward ones leaves the burst alone. It
    // comes nine physics steps after the tap.
    ASSERT_EQ(upward.size(), 1u);
    EXPECT_EQ(upward[0].atStep - tappedAt, 9u);
    // The impulse is scaled by the mass, so a heavy vegetable gains the same speed as a light one.
    EXPECT_FLOAT_EQ(upward[0].impulse.y, menu().vegTemplate.blowImpulse * mass);
    EXPECT_FALSE(physics->Exists(body));
}

TEST_F(MainMenuTest, APointerPressOnAVegetableBurstsItAndElsewhereNothing) {
    menu().secondsWait = 100;
    Rain(true);
    engine.Step(loop.frameLength);
    Veg& veg = *menu().LivingVegs().front();
    EXPECT_FALSE(menu().TapAt({veg.CentrePixels().x + 200, veg.CentrePixels().y}));
    EXPECT_TRUE(veg.interactable);
    // The window is the design size here, so window pixels are interface pixels.
    engine.input().ClickAt(veg.CentrePixels());
    engine.Step(loop.frameLength);
    EXPECT_FALSE(veg.interactable);
}

TEST_F(MainMenuTest, PhysicsStepsOnlyWhileVegetablesAreAlive) {
    engine.Step(1.0);
    EXPECT_EQ(physics->StepCount(), 0u);
    menu().secondsWait = 100;
    Rain(true);
    engine.Step(1.0);
    // One second in steps of 0.02 s makes 50; one step either way is allowed for rounding.
    EXPECT_NEAR(static_cast<double>(physics->StepCount()), 50.0, 1.0);  // 0.02 s steps
    Rain(false);
    // Half a second beyond the eight, so the hidden vegetable is gone and the step counter has to
    // stand still.
    loop.RunFor(8.5);
    const auto steps = physics->StepCount();
    engine.Step(1.0);
    EXPECT_EQ(physics->StepCount(), steps);
}

TEST_F(MainMenuTest, TheMenuAndItsPanelsFitTheSmallWindowAndTheLargeOne) {
    ApproxTextMetrics metrics;
    // Opening the encyclopedia through its button first gives it a page to lay out. The loop then
    // switches the two panels' visibility directly, so one of them is shown at a time.
    button("CroponomButton").Click();
    for (Vec2 window : {Vec2{1024, 600}, Vec2{1280, 720}, Vec2{1920, 1080}}) {
        for (bool encyclopedia : {false, true}) {
            menu().CroponomButton->panel().shown = encyclopedia;
            menu().OnlinePanel->shown = !encyclopedia;
            const UiLayout layout = LayoutCanvases(CollectCanvases(engine), window, FitUiScale(window), metrics);
            for (const PlacedWidget& p : layout.items) {
                // The two layers of the rain are left out, and the window rule applies to the
                // remaining widgets.
                if (p.widget->name == "VegPanel" || p.widget->name == "VegsHolder") continue;
                EXPECT_GE(p.rect.x, 0) << p.widget->name << " at " << window.x;
                EXPECT_GE(p.rect.y, 0) << p.widget->name << " at " << window.x;
                EXPECT_LE(p.rect.Right(), window.x + 0.5f) << p.widget->name << " at " << window.x;
                EXPECT_LE(p.rect.Bottom(), window.y + 0.5f) << p.widget->name << " at " << window.x;
            }
            ASSERT_NE(layout.FindByName("ExitButton"), nullptr);
        }
    }
}

TEST_F(MainMenuTest, ThroughTheRealLayoutAClickOnAVegetableReachesTheGameAndOneOnAButtonDoesNot) {
    ApproxTextMetrics metrics;
    UiController controller(metrics);
    const Vec2 window{1280, 720};
    engine.mainCamera.screenSize = window;
    menu().secondsWait = 100;
    Rain(true);
    // Let the vegetable fall into the open, left of the menu's column.
    Veg& veg = *menu().LivingVegs().front();
    // The vegetable is given a new body at a chosen place, so that it isn't under a button. The
    // new id has to be stored before the next step, since the old body no longer exists.
    engine.physics().DestroyBody(veg.body);
    veg.body = engine.physics().CreateBody({{1.5f, -3.0f}, 0, 0.26f, 1});
    engine.Step(loop.frameLength);
    controller.Layout(engine, window, FitUiScale(window), engine.Time());
    const Vec2 at = veg.CentrePixels();
    // Offers press and release to the interface first and passes on to the game whichever it
    // doesn't take. The answer tells whether the interface took either of them.
    auto click = [&](Vec2 p) {
        const bool down = controller.PointerButton(PointerButton::Left, true, p);
        const bool up = controller.PointerButton(PointerButton::Left, false, p);
        if (!down) engine.input().pointerEvents.push_back({PointerButton::Left, true, p});
        if (!up) engine.input().pointerEvents.push_back({PointerButton::Left, false, p});
        return down || up;
    };
    EXPECT_FALSE(click(at));  // the rain's layer takes no pointer
    engine.Step(loop.frameLength);
    EXPECT_FALSE(veg.interactable);

    const PlacedWidget* fast = controller.layout().FindByName("FastTimeButton");
    ASSERT_NE(fast, nullptr);
    // The centre of the laid-out button is clicked. The interface takes it, and the scene change
    // follows in the next step.
    EXPECT_TRUE(click({fast->rect.x + fast->rect.w / 2, fast->rect.y + fast->rect.h / 2}));
    engine.Step(loop.frameLength);
    EXPECT_EQ(engine.ActiveSceneIndex(), 3);
}

TEST_F(MainMenuTest, OnlyHttpsChatLinksReachTheBrowser) {
    const std::pair<const char*, bool> cases[] = {
        {"https://example.org/invite/abc", true},
        {"http://example.org/invite", false},
        {"file:///etc/passwd", false},
        {"javascript:alert(1)", false},
        {"--help https://example.org", false},
        {"https://", false},
        {"https:///path", false},
        {"https://example.org/a b", false},
        {"https://example.org/\nrm", false},
        {"HTTPS://example.org", false},
        {"", false},
    };
    for (const auto& [link, opens] : cases) {
        engine.prefs().SetString(MainMenuButtons::kChatLinkKey, link);
        // The log and the list of opened links grow from click to click, so both are emptied
        // before each case.
        log().Clear();
        browser().opened.clear();
        button("DiscordButton").Click();
        EXPECT_EQ(browser().opened.size(), opens ? 1u : 0u) << link;
        // The message must appear exactly when the link is refused: an accepted link that logs it
        // fails as well.
        EXPECT_EQ(log().Contains("MainMenuButtons: the chat link is not an https:// link and is not opened"), !opens)
            << link;
        if (opens) {
            EXPECT_EQ(browser().opened.at(0), link);
        }
    }
}

TEST_F(MainMenuTest, WithoutASettingTheSceneDataLinkIsOpened) {
    // With the key gone, the button falls back to the link from the scene's data. That link has to
    // pass the same check as a stored one.
    engine.prefs().DeleteKey(MainMenuButtons::kChatLinkKey);
    button("DiscordButton").Click();
    ASSERT_EQ(browser().opened.size(), 1u);
    EXPECT_EQ(browser().opened[0], menu().defaultChatLink);
    EXPECT_TRUE(IsOpenableLink(menu().defaultChatLink));
}

}  // namespace
}  // namespace sotka
