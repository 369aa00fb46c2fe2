/*
 * Drives the scene engine frame by frame and checks what its components were told and when. Hooks
 * components append their name and the callback that ran to a list owned by the running fixture,
 * and the tests compare that list after a step, a destruction or a scene load. Manager stands for
 * the one-instance pattern: its static pointer is claimed in Awake and given up in OnDestroy. Each
 * test keeps its Engine local, so the engine is gone before TearDown clears the pointer the hooks
 * write through.
 */
#include <gtest/gtest.h>
#include <string>
#include <vector>

#include "platform/Scene.h"

namespace sotka {
namespace {

// Hooks dereference this unchecked, so a Hooks component may only run between SetUp and TearDown.
std::vector<std::string>* g_events = nullptr;

struct Hooks : Component {
    std::string name;
    explicit Hooks(std::string n) : name(std::move(n)) {}
    void Awake() override { g_events->push_back(name + ".awake"); }
    void Start() override { g_events->push_back(name + ".start"); }
    void Update(float) override { g_events->push_back(name + ".update"); }
    void OnShow() override { g_events->push_back(name + ".show"); }
    void OnHide() override { g_events->push_back(name + ".hide"); }
    void OnDestroy() override { g_events->push_back(name + ".destroy"); }
};

struct Manager : Component {
    static inline Manager* instance = nullptr;
    void Awake() override { RegisterOrDestroy(this); }
    void OnDestroy() override { Unregister(this); }
};

class SceneTest : public ::testing::Test {
protected:
    void SetUp() override { g_events = &events; }
    void TearDown() override { g_events = nullptr; }
    std::vector<std::string> events;
};

TEST_F(SceneTest, LifecycleHooksRunInOrderAndHiddenObjectsSkipUpdates) {
    Engine engine;
    SceneObject& obj = engine.activeScene()->CreateObject("a");
    obj.AddComponent<Hooks>("a");
    // Awake runs inside AddComponent, before any step; Start waits for the first one.
    EXPECT_EQ(events, (std::vector<std::string>{"a.awake"}));
    engine.Step(0.016);
    engine.Step(0.016);
    // Two steps give one start and two updates, so the first step runs Start and then Update.
    EXPECT_EQ(events, (std::vector<std::string>{"a.awake", "a.start", "a.update", "a.update"}));
    events.clear();
    obj.SetShown(false);
    engine.Step(0.016);
    obj.SetShown(true);
    EXPECT_EQ(events, (std::vector<std::string>{"a.hide", "a.show"}));
    events.clear();
    engine.Destroy(obj);
    EXPECT_NE(engine.activeScene()->Find("a"), nullptr);  // still there during the frame
    engine.Step(0.016);
    EXPECT_EQ(events, (std::vector<std::string>{"a.destroy"}));  // no update once doomed
    EXPECT_EQ(engine.activeScene()->Find("a"), nullptr);
}

TEST_F(SceneTest, ASecondManagerRemovesItselfAndTheFirstStaysRegistered) {
    Engine engine;
    auto& first = engine.activeScene()->CreateObject("m1").AddComponent<Manager>();
    auto& second = engine.activeScene()->CreateObject("m2").AddComponent<Manager>();
    EXPECT_EQ(Manager::instance, &first);
    // The newcomer is only marked at this point; its object leaves the scene during the next step,
    // and even a step of zero seconds is enough.
    EXPECT_TRUE(second.gameObject().destroyPending());
    engine.Step(0);
    EXPECT_EQ(engine.activeScene()->Find("m2"), nullptr);
    EXPECT_EQ(Manager::instance, &first);
}

TEST_F(SceneTest, LoadingASceneDestroysItsObjectsButKeepsPersistentOnes) {
    Engine engine;
    engine.RegisterScene(0, "Menu", [](Engine&, Scene& s) { s.CreateObject("menu").AddComponent<Hooks>("menu"); });
    engine.RegisterScene(1, "Play", [](Engine&, Scene& s) {
        s.CreateObject("play").AddComponent<Hooks>("play");
        s.CreateObject("manager").AddComponent<Manager>();
    });
    ASSERT_TRUE(engine.LoadScene("Play"));
    EXPECT_EQ(engine.ActiveSceneIndex(), 1);
    Manager* kept = Manager::instance;
    engine.KeepAcrossLoads(kept->gameObject());
    ASSERT_TRUE(engine.LoadScene(0));
    EXPECT_EQ(engine.ActiveSceneIndex(), 0);
    EXPECT_NE(std::find(events.begin(), events.end(), "play.destroy"), events.end());
    EXPECT_EQ(Manager::instance, kept);
    // A new play scene's manager is the newcomer and goes.
    ASSERT_TRUE(engine.LoadScene(1));
    engine.Step(0);
    EXPECT_EQ(Manager::instance, kept);
    // The kept manager's object has this same name, so a null answer shows both that the newcomer
    // is gone and that the active scene does not list persistent objects.
    EXPECT_EQ(engine.activeScene()->Find("manager"), nullptr);
    EXPECT_FALSE(engine.LoadScene(7));
}

TEST_F(SceneTest, ALoadRequestedDuringAFrameHappensAtItsEnd) {
    Engine engine;
    engine.RegisterScene(0, "A", [](Engine&, Scene& s) { s.CreateObject("a").AddComponent<Hooks>("a"); });
    engine.RegisterScene(1, "B", [](Engine&, Scene& s) { s.CreateObject("b").AddComponent<Hooks>("b"); });
    engine.LoadScene(0);
    struct Loader : Component {
        void Update(float) override { engine().LoadScene(1); }
    };
    engine.activeScene()->CreateObject("loader").AddComponent<Loader>();
    engine.Step(0.016);
    EXPECT_EQ(engine.ActiveSceneIndex(), 1);
    // No Manager is made here, so a pointer that is not null could only be left from an earlier
    // test in the same process.
    EXPECT_EQ(Manager::instance, nullptr);
}

}  // namespace
}  // namespace sotka
