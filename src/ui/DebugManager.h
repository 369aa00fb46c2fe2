#pragma once
// The in-game log, for the whole run: lines collected in a panel that a
// button opens in development builds. The first DebugManager created becomes
// `instance` and is kept across scene loads; one in a later scene removes
// itself.
//
// The switches and the two objects are given at creation, because that is
// when the button is shown or hidden and the log cleared; setting
// IsDevelopmentBuild afterwards changes nothing, IsPrintingInConsole is read
// by every Log. DebugPanel and LogButton must belong to the manager's own
// root object, so that they are kept across loads with it; any other object
// would be gone after the next load, so it is refused (logged, left null).
// Both may be null: a headless scene has no panel.

#include <string>

#include "platform/Scene.h"

namespace sotka {

struct DebugManagerSetup {
    bool IsDevelopmentBuild = true;
    bool IsPrintingInConsole = true;
    SceneObject* DebugPanel = nullptr;
    SceneObject* LogButton = nullptr;
};

class DebugManager final : public Component {
public:
    static inline DebugManager* instance = nullptr;

    DebugManager() = default;
    explicit DebugManager(const DebugManagerSetup& setup)
        : DebugPanel(setup.DebugPanel),
          LogButton(setup.LogButton),
          IsDevelopmentBuild(setup.IsDevelopmentBuild),
          IsPrintingInConsole(setup.IsPrintingInConsole) {}

    // The panel's text: one "\n- " and the text per line, oldest first.
    std::string ErrorText;
    SceneObject* DebugPanel = nullptr;
    SceneObject* LogButton = nullptr;
    bool IsDevelopmentBuild = true;
    bool IsPrintingInConsole = true;

    void Awake() override;
    void OnDestroy() override;

    // Collected whether or not the panel can be opened; also an information
    // line of the platform log while IsPrintingInConsole holds.
    void Log(const std::string& textToShow);
    void Clear() { ErrorText.clear(); }
    // Bound to LogButton: shows the panel when hidden, hides it when shown.
    void OnOffDebugPanel();

private:
    SceneObject* OwnObjectOrNull(SceneObject* object, const char* what);
};

}  // namespace sotka
