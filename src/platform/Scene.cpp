/*
 * Runs frames over a tree of objects and their components. Engine owns two scenes, a scene its
 * roots, and an object its children and components; frameComponents_ is a flat list of borrowed
 * pointers into that tree. A dying component leaves a null there, so indices hold until
 * CompactRegistry closes the gaps at the end of StepTo. Destroy queues its object and LoadScene
 * inside a frame notes its scene; StepTo carries both out after the end-of-frame routines,
 * destroys first.
 */
#include "platform/Scene.h"

#include <algorithm>

namespace sotka {

// ---- Component ----

Engine& Component::engine() const { return object_->engine(); }

Component::~Component() {
    routines_.clear();
    if (registryIndex_ >= 0 && object_) object_->engine().Unregister(*this);
}

RoutineRef Component::StartRoutine(Routine routine) {
    if (!routine.Valid()) return {};
    // Finished routines go when new ones come, not in every frame.
    SweepFinishedRoutines();
    // Taken first, since a routine that finishes inside Start is destroyed on return; the shared
    // flag outlives its frame and still reads true.
    RoutineRef ref(routine.DoneFlag());
    // The frame stays where it is when the Routine moves into the list, and
    // the scheduler knows only the frame.
    routine.Start(engine().scheduler());
    if (!routine.Done()) routines_.push_back(std::move(routine));
    return ref;
}

std::size_t Component::RunningRoutines() const {
    return static_cast<std::size_t>(
        std::count_if(routines_.begin(), routines_.end(), [](const Routine& r) { return !r.Done(); }));
}

void Component::SweepFinishedRoutines() {
    routines_.erase(std::remove_if(routines_.begin(), routines_.end(), [](const Routine& r) { return r.Done(); }),
                    routines_.end());
}

// ---- SceneObject ----

SceneObject::SceneObject(Engine& engine, Scene* scene, std::string name, SceneObject* parent)
    : engine_(&engine), scene_(scene), name_(std::move(name)), parent_(parent) {}

SceneObject::~SceneObject() {
    // Children go first so that a child's routines never outlive the parent's
    // components they may point at.
    children_.clear();
    components_.clear();
}

void SceneObject::RegisterWithEngine(Component& c) { engine_->Register(c); }

SceneObject& SceneObject::CreateChild(std::string name) {
    children_.push_back(std::make_unique<SceneObject>(*engine_, scene_, std::move(name), this));
    return *children_.back();
}

SceneObject* SceneObject::FindChild(const std::string& name) const {
    for (auto& c : children_)
        if (c->name() == name) return c.get();
    return nullptr;
}

void SceneObject::SetShown(bool shown) {
    if (shown_ == shown) return;
    // What counts is visibility through all ancestors. Under a hidden parent both values are
    // false, so flipping shown_ calls no hook.
    const bool wasShown = ShownInHierarchy();
    shown_ = shown;
    const bool nowShown = ShownInHierarchy();
    if (wasShown == nowShown) return;
    std::vector<Component*> all;
    CollectComponents(all, false);
    for (Component* c : all) nowShown ? c->OnShow() : c->OnHide();
}

void SceneObject::CollectComponents(std::vector<Component*>& out, bool shownOnly) {
    if (shownOnly && !shown_) return;
    for (auto& c : components_) out.push_back(c.get());
    for (auto& ch : children_) ch->CollectComponents(out, shownOnly);
}

void SceneObject::RunOnDestroy() {
    for (auto& ch : children_) ch->RunOnDestroy();
    for (auto& c : components_) {
        // Routines end while the whole component still exists; by the time ~Component runs, the
        // derived class's members are gone, and locals in a coroutine frame may refer to them.
        c->StopAllRoutines();
        c->OnDestroy();
    }
}

// ---- Scene ----

Scene::~Scene() {
    for (auto& r : roots_) r->RunOnDestroy();
    roots_.clear();
}

SceneObject& Scene::CreateObject(std::string name) {
    roots_.push_back(std::make_unique<SceneObject>(engine_, this, std::move(name), nullptr));
    return *roots_.back();
}

SceneObject* Scene::Find(const std::string& name) const {
    for (auto& r : roots_)
        if (r->name() == name) return r.get();
    return nullptr;
}

// ---- Engine ----

Engine::Engine(Services services)
    : services_(std::move(services)),
      active_(std::make_unique<Scene>(*this, "", -1)),
      persistent_(std::make_unique<Scene>(*this, "DontDestroyOnLoad", -1)) {
    // The recording device keeps the engine's time, so songs end on time.
    if (auto* recording = dynamic_cast<RecordingAudioDevice*>(services_.audio.get()))
        recording->now = [this] { return Time(); };
}

Engine::~Engine() {
    // Left to themselves, members would go in reverse order of declaration: pendingDestroy_ first,
    // then the persistent scene before the active one. Here both scenes end while the queue still
    // exists.
    active_.reset();
    persistent_.reset();
}

void Engine::Register(Component& c) {
    // AddComponent registers after the constructor and before Awake, so both flags must be settled
    // in the constructor. receivesFixedUpdate_ must then stay as it is, because Unregister reads
    // it again to keep fixedUpdaters_ balanced.
    if (!c.receivesFrames_) return;
    if (c.receivesFixedUpdate_) ++fixedUpdaters_;
    c.registryIndex_ = static_cast<long>(frameComponents_.size());
    frameComponents_.push_back(&c);
}

void Engine::Unregister(Component& c) {
    if (c.receivesFixedUpdate_) --fixedUpdaters_;
    // Nulling instead of erasing keeps the loop index in ForEachFrameComponent and the other
    // components' registryIndex_ right when a component dies during a pass.
    frameComponents_[static_cast<std::size_t>(c.registryIndex_)] = nullptr;
    c.registryIndex_ = -1;
    registryHoles_ = true;
}

void Engine::CompactRegistry() {
    if (!registryHoles_) return;
    std::erase(frameComponents_, nullptr);
    for (std::size_t i = 0; i < frameComponents_.size(); ++i)
        frameComponents_[i]->registryIndex_ = static_cast<long>(i);
    registryHoles_ = false;
}

template <class F>
void Engine::ForEachFrameComponent(F&& f) {
    // Components added meanwhile join from the next pass on.
    const std::size_t n = frameComponents_.size();
    for (std::size_t i = 0; i < n; ++i) {
        Component* c = frameComponents_[i];
        if (c && c->enabled && !c->gameObject().destroyPending() && c->gameObject().ShownInHierarchy()) f(*c);
    }
}

void Engine::Step(double dt) { StepTo(Time() + (dt > 0 ? dt : 0)); }

void Engine::StepTo(double time) {
    assert(!inFrame_ && "frames do not nest");
    inFrame_ = true;
    // A time in the past is raised to the current one, giving a frame with zero deltaTime_.
    const double now = std::max(time, Time());
    deltaTime_ = static_cast<float>(now - Time());
    scheduler_.BeginFrame(now);
    // Answers that arrived since the last frame are handed out before the
    // updates, so every component sees them in the same frame.
    services_.http->Poll();

    IPhysicsWorld* world = services_.physics.get();
    const bool physics =
        onPhysics || fixedUpdaters_ > 0 || scheduler_.HasPhysicsWaiters() || (world && world->DynamicBodyCount() > 0);
    // Time without physics is not owed later: the sum restarts from zero when physics is needed
    // again.
    physicsAccumulator_ = physics ? physicsAccumulator_ + deltaTime_ : 0.0;
    // With fixedDeltaTime 0.02, a frame of 0.05 seconds starting from an empty sum runs two steps
    // and carries about 0.01 over. The test for a positive step keeps a zero from looping for
    // ever.
    while (fixedDeltaTime > 0 && physicsAccumulator_ >= fixedDeltaTime) {
        physicsAccumulator_ -= fixedDeltaTime;
        if (fixedUpdaters_ > 0)
            ForEachFrameComponent([](Component& c) {
                if (c.started_ && c.receivesFixedUpdate_) c.FixedUpdate();
            });
        if (world && world->DynamicBodyCount() > 0) world->Step(static_cast<float>(fixedDeltaTime));
        if (onPhysics) onPhysics();
        scheduler_.ResumePhysics();
    }

    // Start every component that has not started, then update them all.
    ForEachFrameComponent([](Component& c) {
        if (!c.started_) {
            c.started_ = true;
            c.Start();
        }
    });
    const float dtf = deltaTime_;
    ForEachFrameComponent([dtf](Component& c) {
        // A component added during the Start pass is within range by now but not started; it skips
        // this Update and gets its Start in a later frame.
        if (c.started_) c.Update(dtf);
    });
    scheduler_.ResumeFrameWaiters();
    if (onDraw) onDraw();
    scheduler_.ResumeEndOfFrame();

    ProcessDestroys();
    if (pendingLoad_) {
        const std::size_t i = *pendingLoad_;
        // Cleared before loading, so that a LoadScene call made by the builder is kept for the end
        // of the next frame.
        pendingLoad_.reset();
        DoLoad(scenes_[i]);
    }
    CompactRegistry();
    services_.input->EndFrame();
    inFrame_ = false;
}

void Engine::RegisterScene(int index, std::string name, SceneBuilder builder) {
    scenes_.push_back({index, std::move(name), std::move(builder)});
}

bool Engine::LoadSceneWhere(const std::function<bool(const Registered&)>& match, const std::string& what) {
    // The first registered match wins. Inside a frame its place in scenes_ is stored, which stays
    // valid if the vector grows; a second successful request in the same frame replaces the first.
    for (std::size_t i = 0; i < scenes_.size(); ++i)
        if (match(scenes_[i])) {
            if (inFrame_)
                pendingLoad_ = i;
            else
                DoLoad(scenes_[i]);
            return true;
        }
    log().Error("No scene " + what);
    return false;
}

bool Engine::LoadScene(int index) {
    return LoadSceneWhere([index](const Registered& r) { return r.index == index; },
                          "with index " + std::to_string(index));
}

bool Engine::LoadScene(const std::string& name) {
    return LoadSceneWhere([&name](const Registered& r) { return r.name == name; }, "named " + name);
}

void Engine::DoLoad(const Registered& r) {
    // Pending destroys of the old scene are moot: it goes whole.
    std::erase_if(pendingDestroy_, [&](SceneObject* o) { return o->scene() == active_.get(); });
    // The old scene goes before the new one exists, so during its OnDestroy hooks activeScene() is
    // null. The builder already sees the new scene as active.
    active_.reset();
    active_ = std::make_unique<Scene>(*this, r.name, r.index);
    r.builder(*this, *active_);
}

static void SetSceneRecursive(SceneObject& o, Scene* s, const std::function<void(SceneObject&, Scene*)>& set) {
    set(o, s);
    for (auto& c : o.children()) SetSceneRecursive(*c, s, set);
}

void Engine::KeepAcrossLoads(SceneObject& object) {
    // Only roots move; a child is kept with its root.
    SceneObject* root = &object;
    while (root->parent()) root = root->parent();
    Scene* from = root->scene();
    if (from == persistent_.get()) return;
    auto& roots = from->roots_;
    auto it = std::find_if(roots.begin(), roots.end(), [&](auto& p) { return p.get() == root; });
    if (it == roots.end()) return;
    // Ownership is taken out first, as erasing the slot would otherwise destroy the object.
    std::unique_ptr<SceneObject> owned = std::move(*it);
    roots.erase(it);
    // Every descendant holds its own scene pointer, and DoLoad goes by it when it discards pending
    // destroys.
    SetSceneRecursive(*owned, persistent_.get(), [](SceneObject& o, Scene* s) { o.scene_ = s; });
    persistent_->roots_.push_back(std::move(owned));
}

void Engine::Destroy(SceneObject& object) {
    // The flag keeps an object from being queued twice and makes ForEachFrameComponent pass over
    // its components at once.
    if (object.destroyPending_) return;
    object.destroyPending_ = true;
    pendingDestroy_.push_back(&object);
}

void Engine::RemoveObject(SceneObject& object) {
    object.RunOnDestroy();
    auto erase = [&](std::vector<std::unique_ptr<SceneObject>>& list) {
        std::erase_if(list, [&](auto& p) { return p.get() == &object; });
    };
    if (object.parent_)
        erase(object.parent_->children_);
    else
        erase(object.scene_->roots_);
}

void Engine::DestroyImmediate(SceneObject& object) {
    assert(!inFrame_ && "DestroyImmediate inside a frame");
    std::erase(pendingDestroy_, &object);
    RemoveObject(object);
}

void Engine::ProcessDestroys() {
    while (!pendingDestroy_.empty()) {
        std::vector<SceneObject*> batch;
        // OnDestroy may call Destroy again; the swap leaves an empty list for such calls, and the
        // loop takes them in another round.
        batch.swap(pendingDestroy_);
        // Drop objects whose ancestor goes too: removing the ancestor removes them.
        auto hasPendingAncestor = [](SceneObject* o) {
            for (SceneObject* p = o->parent(); p; p = p->parent())
                if (p->destroyPending()) return true;
            return false;
        };
        // Worked out before any removal, since the check follows parent pointers. If A and its
        // child B are both pending, only A is kept here, and B goes with it.
        std::vector<SceneObject*> tops;
        for (SceneObject* o : batch)
            if (!hasPendingAncestor(o)) tops.push_back(o);
        for (SceneObject* o : tops) RemoveObject(*o);
    }
}

}  // namespace sotka
