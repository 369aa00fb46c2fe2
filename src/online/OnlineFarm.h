#pragma once
// The shared farm session of the farm scene. It starts from the account and
// the farm that the account panel fetched last (DBManager's tmpPlayer and
// tmpFarm), keeps a long poll on the farm's change stamp, replaces the local
// game whole with the farm's game when the stamp moves, and uploads the
// whole local game at the end of every action sequence. There is no
// merging: the last upload wins.
//
// Safe forms beyond the bare protocol:
// - a failed farm fetch (an empty record) never counts as a farm without a
//   game: the local game and the farm stay as they are, and the next round
//   of the poll fetches again;
// - an upload that failed is shown in the sync line and sent again with the
//   next action or the next successful poll, so no change is dropped
//   silently; interaction unlocks when the upload is answered either way;
// - after a failed poll or fetch the next one waits a little longer each
//   time (up to kMaxBackoff seconds), so an unreachable or refusing service
//   is not called every frame.
//
// The widgets belong to the scene's canvas and must outlive this component.

#include <string>

#include "online/FarmRecords.h"
#include "platform/Scene.h"
#include "platform/Widgets.h"

namespace sotka {

class OnlineFarm final : public Component {
public:
    static inline OnlineFarm* instance = nullptr;
    static constexpr double kFirstBackoff = 1.0;
    static constexpr double kMaxBackoff = 16.0;

    enum class Sync { Waiting, InStep, Uploading, Offline };

    Text* FarmIdText = nullptr;
    Text* ChatText = nullptr;
    TextInput* ChatInput = nullptr;
    Text* SyncText = nullptr;  // the sync line: in step, uploading, offline and why

    Player curPlayer;
    Farm curFarm;
    bool isPutting = false;
    bool NeedToUpdateFarm = false;
    // An upload that failed and waits to be sent again.
    bool uploadPending = false;
    Sync sync = Sync::Waiting;
    std::string syncReason;  // why the session is offline
    // How many farm fetches and polls this session has made, for tests.
    int fetches = 0;
    int polls = 0;
    bool pollInFlight = false;  // a date poll waits for its answer

    void Awake() override;
    void OnDestroy() override;
    void Start() override;
    void Update(float deltaTime) override;

    Routine FarmUpdater();
    void IsNeedToUpdate(const Farm& datesHolder);
    void UpdateLocalFarm(const Farm& newFarm);
    void ChangeFarmAndPut(const std::string& JsonString);
    void EndPutting(const Farm& farm);
    void PutChatMessage() {}
    void ToMenu();

    // The sync line's text for the current state.
    std::string SyncLine() const;

private:
    Routine FetchFarm();
    void SetSync(Sync state, std::string reason = {});
    bool lastPollOk_ = false;
    bool lastFetchOk_ = false;
    bool gameLoaded_ = false;
    int putsInFlight_ = 0;
};

}  // namespace sotka
