// The in-game log: its text, the console copy, the button and panel, and the
// one manager of the run.

#include <gtest/gtest.h>
#include <string>
#include <vector>

#include "platform/Scene.h"
#include "ui/DebugManager.h"

namespace sotka {
namespace {

// An unchecked cast that relies on a default-built Engine using a CapturingLog.
CapturingLog& Captured(Engine& engine) { return static_cast<CapturingLog&>(engine.log()); }

TEST(DebugManagerTest, EachLineIsADashedLineAndTheConsoleCopyFollowsItsSwitch) {
    for (bool printing : {true, false}) {
        Engine engine;
        auto& debug = engine.activeScene()->CreateObject("Debug").AddComponent<DebugManager>(
            DebugManagerSetup{.IsPrintingInConsole = printing});
        debug.Log("a");
        debug.Log("b");
        // Each entry puts its line break in front, so the text starts with one, while the console
        // copy gets the bare message.
        EXPECT_EQ(debug.ErrorText, "\n- a\n- b");
        std::vector<std::string> console;
        for (const LogLine& l : Captured(engine).lines) {
            EXPECT_EQ(l.level, LogLevel::Info);
            console.push_back(l.text);
        }
        const std::vector<std::string> expected =
            printing ? std::vector<std::string>{"a", "b"} : std::vector<std::string>{};
        EXPECT_EQ(console, expected);
        debug.Clear();
        EXPECT_EQ(debug.ErrorText, "");
    }
}

TEST(DebugManagerTest, CreationShowsTheLogButtonOnlyInDevelopmentBuildsAndLinesAreKeptEither) {
    for (bool development : {true, false}) {
        Engine engine;
        SceneObject& object = engine.activeScene()->CreateObject("Debug");
        SceneObject& button = object.CreateChild("LogButton");
        SceneObject& panel = object.CreateChild("DebugPanel");
        button.SetShown(!development);  // the opposite of what creation must leave
        panel.SetShown(false);
        auto& debug = object.AddComponent<DebugManager>(
            DebugManagerSetup{.IsDevelopmentBuild = development, .DebugPanel = &panel, .LogButton = &button});
        // Since the button began in the opposite state, a match in both rounds shows that creation
        // sets it, hiding as well as showing.
        EXPECT_EQ(button.shownSelf(), development);
        EXPECT_FALSE(panel.shownSelf()) << "the panel opens only from the button";
        EXPECT_EQ(debug.ErrorText, "");
        debug.Log("saved");
        EXPECT_EQ(debug.ErrorText, "\n- saved");
    }
}

TEST(DebugManagerTest, TheButtonTogglesThePanelAndNoPanelIsSafe) {
    Engine engine;
    SceneObject& object = engine.activeScene()->CreateObject("Debug");
    SceneObject& panel = object.CreateChild("DebugPanel");
    panel.SetShown(false);
    auto& debug = object.AddComponent<DebugManager>(DebugManagerSetup{.DebugPanel = &panel});
    // Each call flips the panel's current state, so two calls bring it back to hidden.
    debug.OnOffDebugPanel();
    EXPECT_TRUE(panel.shownSelf());
    debug.OnOffDebugPanel();
    EXPECT_FALSE(panel.shownSelf());

    // From here the toggle has nothing to act on, and collecting lines must not depend on a panel.
    debug.DebugPanel = nullptr;
    debug.OnOffDebugPanel();
    debug.Log("still collected");
    EXPECT_EQ(debug.ErrorText, "\n- still collected");
}

TEST(DebugManagerTest, OneManagerLivesAcrossLoadsWithItsTextAndItsOwnObjects) {
    Engine engine;
    engine.RegisterScene(0, "Menu", [](Engine&, Scene& s) {
        SceneObject& o = s.CreateObject("Debug");
        // Panel and button are children of the manager's object, so they move with it and its
        // pointers stay valid after the menu scene is gone.
        SceneObject& panel = o.CreateChild("DebugPanel");
        SceneObject& button = o.CreateChild("LogButton");
        panel.SetShown(false);
        o.AddComponent<DebugManager>(DebugManagerSetup{.DebugPanel = &panel, .LogButton = &button});
    });
    engine.RegisterScene(1, "Play", [](Engine&, Scene& s) {
        SceneObject& o = s.CreateObject("Debug");
        SceneObject& button = o.CreateChild("LogButton");
        // Had this second manager applied its setup to the first, the surviving button would be
        // hidden; the check on it below relies on this false.
        o.AddComponent<DebugManager>(DebugManagerSetup{.IsDevelopmentBuild = false, .LogButton = &button});
    });
    ASSERT_TRUE(engine.LoadScene(0));
    DebugManager* first = DebugManager::instance;
    ASSERT_NE(first, nullptr);
    first->Log("a");

    ASSERT_TRUE(engine.LoadScene(1));
    // Lets pending removals finish without advancing the clock, so the second Debug object is gone
    // before the scene is searched.
    engine.Step(0);
    EXPECT_EQ(DebugManager::instance, first);
    EXPECT_EQ(engine.activeScene()->Find("Debug"), nullptr);
    // The line logged in the menu is still there, so the text belongs to the surviving manager and
    // isn't reset by a load.
    EXPECT_EQ(first->ErrorText, "\n- a");
    ASSERT_NE(first->LogButton, nullptr);
    EXPECT_TRUE(first->LogButton->shownSelf()) << "the newcomer's switches change nothing";
    first->OnOffDebugPanel();
    EXPECT_TRUE(first->DebugPanel->shownSelf());
}

TEST(DebugManagerTest, APanelOutsideTheManagersObjectIsRefusedRatherThanLeftDangling) {
    Engine engine;
    engine.RegisterScene(0, "Menu", [](Engine&, Scene& s) {
        // Created at the top level of the scene and not under Debug, so it dies with the scene
        // while the manager lives on.
        SceneObject& panel = s.CreateObject("DebugPanel");
        s.CreateObject("Debug").AddComponent<DebugManager>(DebugManagerSetup{.DebugPanel = &panel});
    });
    engine.RegisterScene(1, "Play", [](Engine&, Scene&) {});
    ASSERT_TRUE(engine.LoadScene(0));
    DebugManager* debug = DebugManager::instance;
    ASSERT_NE(debug, nullptr);
    // The pointer is dropped at creation, when the panel still exists, and one error reports it.
    // Waiting until the load would leave an address that can't be told from a valid one.
    EXPECT_EQ(debug->DebugPanel, nullptr);
    EXPECT_EQ(Captured(engine).Count(LogLevel::Error), 1u);
    ASSERT_TRUE(engine.LoadScene(1));
    debug->OnOffDebugPanel();  // the panel is gone with the menu; nothing to touch
}

}  // namespace
}  // namespace sotka
