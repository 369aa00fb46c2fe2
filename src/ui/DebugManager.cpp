/*
 * Collects log lines in one text and controls the panel and button that go with it. Awake settles
 * which objects may be used and whether the button shows; Log and OnOffDebugPanel work from then
 * on.
 */
#include "ui/DebugManager.h"

namespace sotka {

static const SceneObject& RootOf(const SceneObject& object) {
    const SceneObject* root = &object;
    while (root->parent()) root = root->parent();
    return *root;
}

// Compares the addresses of the two roots, so any depth under the same root will do. Null passes
// through without an error.
SceneObject* DebugManager::OwnObjectOrNull(SceneObject* object, const char* what) {
    if (!object || &RootOf(*object) == &RootOf(gameObject())) return object;
    engine().log().Error(std::string("DebugManager: ") + what + " \"" + object->name() +
                         "\" is not part of the manager's object and would not survive a scene load");
    return nullptr;
}

void DebugManager::Awake() {
    if (!RegisterOrDestroy(this)) return;
    engine().KeepAcrossLoads(gameObject());
    // Refused objects become null before the button is shown or hidden below.
    DebugPanel = OwnObjectOrNull(DebugPanel, "DebugPanel");
    LogButton = OwnObjectOrNull(LogButton, "LogButton");
    if (IsDevelopmentBuild) {
        if (LogButton) LogButton->SetShown(true);
        Clear();
    } else if (LogButton) {
        LogButton->SetShown(false);
    }
}

void DebugManager::OnDestroy() { Unregister(this); }

void DebugManager::Log(const std::string& textToShow) {
    ErrorText += "\n- " + textToShow;
    if (IsPrintingInConsole) engine().log().Info(textToShow);
}

void DebugManager::OnOffDebugPanel() {
    if (DebugPanel) DebugPanel->SetShown(!DebugPanel->shownSelf());
}

}  // namespace sotka
