#pragma once
// The scene model: objects with a shown/hidden switch, children and
// components, owned by their scene; the engine that runs the frame loop over
// them and holds the platform services.
//
// Lifetimes:
// - A component's Awake runs when it is added; Start runs before its first
//   Update; OnDestroy runs when its object is destroyed.
// - Destroying an object takes effect at the end of the frame (or at once
//   with DestroyImmediate, outside a frame only). Its components' routines
//   are destroyed with them, so they are never resumed afterwards.
// - Loading a scene destroys every object of the old one except those marked
//   to be kept across loads.

#include <cassert>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <type_traits>
#include <vector>

#include "platform/Application.h"
#include "platform/Audio.h"
#include "platform/BrowserOpener.h"
#include "platform/Camera.h"
#include "platform/Clock.h"
#include "platform/Http.h"
#include "platform/Input.h"
#include "platform/Log.h"
#include "platform/Notifications.h"
#include "platform/Physics.h"
#include "platform/Preferences.h"
#include "platform/Random.h"
#include "platform/Routine.h"
#include "platform/Scheduler.h"

namespace sotka {

class Engine;
class Scene;
class SceneObject;

class Component {
public:
    virtual ~Component();

    SceneObject& gameObject() const { return *object_; }
    Engine& engine() const;

    // Hooks, in the order the engine calls them.
    virtual void Awake() {}
    virtual void Start() {}
    virtual void Update(float /*deltaTime*/) {}
    virtual void FixedUpdate() {}
    virtual void OnShow() {}
    virtual void OnHide() {}
    virtual void OnDestroy() {}

    // Starts a routine owned by this component: it runs now until its first
    // wait and ends at the latest when the component is destroyed.
    RoutineRef StartRoutine(Routine routine);
    void StopAllRoutines() { routines_.clear(); }
    std::size_t RunningRoutines() const;

    bool enabled = true;

protected:
    // A component that has no Start, Update or FixedUpdate of its own (a
    // field cell, say) clears this in its constructor and costs the frame
    // loop nothing.
    bool receivesFrames_ = true;
    // FixedUpdate runs only for components that ask for it here, so frames
    // without physics skip the physics steps altogether.
    bool receivesFixedUpdate_ = false;

private:
    friend class SceneObject;
    friend class Engine;
    void SweepFinishedRoutines();

    SceneObject* object_ = nullptr;
    bool started_ = false;
    long registryIndex_ = -1;  // place in the engine's frame list
    std::vector<Routine> routines_;
};

class SceneObject {
public:
    SceneObject(Engine& engine, Scene* scene, std::string name, SceneObject* parent);
    ~SceneObject();
    SceneObject(const SceneObject&) = delete;
    SceneObject& operator=(const SceneObject&) = delete;

    const std::string& name() const { return name_; }
    Engine& engine() const { return *engine_; }
    Scene* scene() const { return scene_; }
    SceneObject* parent() const { return parent_; }
    const std::vector<std::unique_ptr<SceneObject>>& children() const { return children_; }

    template <class T, class... Args>
    T& AddComponent(Args&&... args) {
        static_assert(std::is_base_of_v<Component, T>);
        auto c = std::make_unique<T>(std::forward<Args>(args)...);
        T& ref = *c;
        c->object_ = this;
        components_.push_back(std::move(c));
        RegisterWithEngine(ref);
        ref.Awake();
        return ref;
    }
    template <class T>
    T* GetComponent() const {
        for (auto& c : components_)
            if (auto* t = dynamic_cast<T*>(c.get())) return t;
        return nullptr;
    }
    template <class T>
    T* GetComponentInChildren() const {
        if (auto* t = GetComponent<T>()) return t;
        for (auto& ch : children_)
            if (auto* t = ch->GetComponentInChildren<T>()) return t;
        return nullptr;
    }
    const std::vector<std::unique_ptr<Component>>& components() const { return components_; }

    SceneObject& CreateChild(std::string name);
    SceneObject* FindChild(const std::string& name) const;

    // Shown/hidden. A hidden object's components get no Start or Update.
    void SetShown(bool shown);
    bool shownSelf() const { return shown_; }
    bool ShownInHierarchy() const { return shown_ && (!parent_ || parent_->ShownInHierarchy()); }

    bool destroyPending() const { return destroyPending_; }

private:
    friend class Engine;
    friend class Scene;
    void CollectComponents(std::vector<Component*>& out, bool shownOnly);
    void RegisterWithEngine(Component& c);
    void RunOnDestroy();

    Engine* engine_;
    Scene* scene_;
    std::string name_;
    SceneObject* parent_;
    bool shown_ = true;
    bool destroyPending_ = false;
    std::vector<std::unique_ptr<Component>> components_;
    std::vector<std::unique_ptr<SceneObject>> children_;
};

class Scene {
public:
    Scene(Engine& engine, std::string name, int index) : engine_(engine), name_(std::move(name)), index_(index) {}
    ~Scene();
    const std::string& name() const { return name_; }
    int index() const { return index_; }

    SceneObject& CreateObject(std::string name);
    const std::vector<std::unique_ptr<SceneObject>>& roots() const { return roots_; }
    SceneObject* Find(const std::string& name) const;

private:
    friend class Engine;
    Engine& engine_;
    std::string name_;
    int index_;
    std::vector<std::unique_ptr<SceneObject>> roots_;
};

// The platform services a scene's components reach through the engine.
// Each is replaceable; the defaults are the deterministic implementations.
struct Services {
    std::unique_ptr<ILog> log = std::make_unique<CapturingLog>();
    std::unique_ptr<IRandom> random = std::make_unique<SeededRandom>();
    std::unique_ptr<IDeviceClock> clock = std::make_unique<ManualClock>();
    std::unique_ptr<InputState> input = std::make_unique<InputState>();
    std::unique_ptr<IAudioDevice> audio = std::make_unique<RecordingAudioDevice>();
    std::unique_ptr<IPreferenceStore> prefs = std::make_unique<MemoryPreferenceStore>();
    std::unique_ptr<IPhysicsWorld> physics = std::make_unique<HeadlessPhysicsWorld>();
    std::unique_ptr<IBrowserOpener> browser = std::make_unique<RecordingBrowserOpener>();
    std::unique_ptr<IApplication> application = std::make_unique<RecordingApplication>();
    // Polled at the start of every frame, before any update.
    std::unique_ptr<IHttpClient> http = std::make_unique<FakeHttpClient>();
    std::unique_ptr<INotificationSink> notifications = std::make_unique<RecordingNotificationSink>();
};

using SceneBuilder = std::function<void(Engine&, Scene&)>;

class Engine {
public:
    explicit Engine(Services services = {});
    ~Engine();
    Engine(const Engine&) = delete;
    Engine& operator=(const Engine&) = delete;

    ILog& log() { return *services_.log; }
    IRandom& random() { return *services_.random; }
    IDeviceClock& clock() { return *services_.clock; }
    InputState& input() { return *services_.input; }
    IAudioDevice& audio() { return *services_.audio; }
    IPreferenceStore& prefs() { return *services_.prefs; }
    IPhysicsWorld& physics() { return *services_.physics; }
    IBrowserOpener& browser() { return *services_.browser; }
    IApplication& application() { return *services_.application; }
    IHttpClient& http() { return *services_.http; }
    INotificationSink& notifications() { return *services_.notifications; }
    Services& services() { return services_; }
    Scheduler& scheduler() { return scheduler_; }
    // The main camera, through which screen positions become world positions.
    Camera2D mainCamera;

    // Frame time, in seconds since the engine started (virtual or real).
    double Time() const { return scheduler_.Time(); }
    float DeltaTime() const { return deltaTime_; }
    std::uint64_t FrameCount() const { return scheduler_.Frame(); }
    double fixedDeltaTime = 0.02;

    // Runs one frame of `dt` seconds: physics steps (while the physics world
    // holds a dynamic body, a component asks for FixedUpdate or a routine
    // waits for a step), Start and Update of the
    // shown components, resumed routines, drawing, end-of-frame routines,
    // deferred destruction and scene loads.
    void Step(double dt);
    // Runs one frame that ends exactly at `time` (not before the current time).
    void StepTo(double time);
    std::function<void()> onDraw;     // the backend's drawing, once per frame
    std::function<void()> onPhysics;  // the physics world's step

    // Scenes, by index and name. Loading happens at the end of the frame,
    // or at once when no frame is running.
    void RegisterScene(int index, std::string name, SceneBuilder builder);
    bool LoadScene(int index);
    bool LoadScene(const std::string& name);
    Scene* activeScene() { return active_.get(); }
    int ActiveSceneIndex() const { return active_ ? active_->index() : -1; }

    // Objects that survive scene loads live in a scene of their own.
    void KeepAcrossLoads(SceneObject& object);
    Scene& persistentScene() { return *persistent_; }

    void Destroy(SceneObject& object);
    void DestroyImmediate(SceneObject& object);
    // At once outside a frame, else at the end of the frame.
    void DestroySoon(SceneObject& object) { inFrame_ ? Destroy(object) : DestroyImmediate(object); }
    bool InFrame() const { return inFrame_; }

private:
    friend class Component;
    friend class SceneObject;
    struct Registered {
        int index;
        std::string name;
        SceneBuilder builder;
    };
    void ProcessDestroys();
    bool LoadSceneWhere(const std::function<bool(const Registered&)>& match, const std::string& what);
    void DoLoad(const Registered& r);
    template <class F>
    void ForEachFrameComponent(F&& f);
    void Register(Component& c);
    void Unregister(Component& c);
    void CompactRegistry();
    static void RemoveObject(SceneObject& object);

    Services services_;
    Scheduler scheduler_;
    // Components that take part in frames, in creation order; destroyed ones
    // leave a hole until the end of the frame.
    std::vector<Component*> frameComponents_;
    bool registryHoles_ = false;
    int fixedUpdaters_ = 0;
    float deltaTime_ = 0;
    double physicsAccumulator_ = 0;
    bool inFrame_ = false;
    std::vector<Registered> scenes_;
    std::optional<std::size_t> pendingLoad_;
    std::unique_ptr<Scene> active_;
    std::unique_ptr<Scene> persistent_;
    std::vector<SceneObject*> pendingDestroy_;
};

// The single-instance rule: a manager becomes T::instance when none is
// registered; otherwise the newcomer destroys its own scene object and
// answers false.
template <class T>
bool RegisterOrDestroy(T* self) {
    if (T::instance && T::instance != self) {
        self->engine().Destroy(self->gameObject());
        return false;
    }
    T::instance = self;
    return true;
}
template <class T>
void Unregister(T* self) {
    if (T::instance == self) T::instance = nullptr;
}

}  // namespace sotka
