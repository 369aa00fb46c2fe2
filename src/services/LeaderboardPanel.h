#pragma once
// The game's own leaderboard screen: the best scores of the training
// leaderboard and the player's own entry, on a sheet in the middle of the
// window. Built hidden under the widget it is given, which must outlive it.

#include <optional>
#include <string>

#include "platform/GameServicesClient.h"
#include "platform/Widgets.h"

namespace sotka {

class LeaderboardPanel {
public:
    explicit LeaderboardPanel(Widget& parent);

    void ShowLoading();
    // `page` nothing: the service did not answer.
    void Fill(const std::optional<LeaderboardPage>& page, bool signedIn);
    void Close() { root->shown = false; }
    bool IsOpen() const { return root->shown; }

    Panel* root = nullptr;
    Text* statusText = nullptr;
    Panel* rows = nullptr;
    Text* meText = nullptr;
    Button* closeButton = nullptr;
};

// Player-typed text shown as it is: colour markup in a name stays text.
std::string ShownName(const std::string& name);

}  // namespace sotka
