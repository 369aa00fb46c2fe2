#pragma once
// The training results: how many crops the player grew and how long the
// training took, the harvest raining down across the panel, the name input
// and the local table of records (modes/Records.h) with a delete button per
// row. Entering a name adds the run to the table and deletes the training's
// save file, so the next training starts anew.
//
// Built hidden under the widget it is given (the training scene's canvas,
// which must outlive it). Rows and vegetables are copies of the two
// templates below; pointers into them are dropped when they are removed.

#include <deque>
#include <string>
#include <vector>

#include "catalogue/Enums.h"
#include "modes/Records.h"
#include "modes/TrainingData.h"
#include "platform/Scene.h"
#include "platform/Widgets.h"

namespace sotka {

struct RecordRow {
    Text* nameText = nullptr;
    Text* cropsText = nullptr;
    Text* dateText = nullptr;
    Text* sessionTimeText = nullptr;  // not filled
    Button* deleteButton = nullptr;
    Widget* widget = nullptr;
    int number = 0;
};

class EndTrainingPanel final : public Component {
public:
    static inline EndTrainingPanel* instance = nullptr;
    static constexpr std::size_t kNameLimit = 24;  // characters

    EndTrainingPanel(Widget* parent, TrainingResultsData data);

    Panel* root = nullptr;
    Text* CropsCollectedText = nullptr;
    Text* SessionTimeText = nullptr;
    TextInput* NameInputField = nullptr;
    Panel* InputPanel = nullptr;
    Button* saveNameButton = nullptr;
    Panel* RecordsGrid = nullptr;
    Text* moreRowsText = nullptr;
    Panel* VegHolder = nullptr;
    Panel* rowTemplate = nullptr;
    Image* vegetableTemplate = nullptr;
    Button* leaderboardButton = nullptr;
    Button* againButton = nullptr;
    Button* menuButton = nullptr;
    Vec2 Lcorner;
    Vec2 Rcorner;
    float timeSpanBetweenCropdrop = 0.15f;

    int curCropsCollected = 0;
    int curSessionTime = 0;
    std::string curName;
    std::vector<Record> records;
    std::vector<RecordRow> rows;
    // The vegetables that fall now, with their speed in pixels a second.
    std::vector<std::pair<Image*, float>> falling;
    // How many vegetables the rain has made so far.
    int vegetablesDropped = 0;
    // The rain's routine has ended.
    bool rainDone = false;

    void Awake() override;
    void OnDestroy() override;
    void Update(float dt) override;

    void ShowEndPanel(int cropsCollected, int sessionTime, std::deque<CropsType> cropsQueue);
    Routine DropCrops(std::deque<CropsType> cropsQueue);
    void EndOfNameInput();
    void UpdateRecordsGrid();
    void LoadRecords();
    void SaveRecords();
    void DeleteRecord(int index);
    static std::string TimeToString(int seconds);
    // Day "." month "." year without leading zeros.
    static std::string DateText(const LocalDateTime& date);
    // A typed name as it is kept: no control characters or broken UTF-8, no
    // blanks around it, at most kNameLimit characters.
    static std::string CleanName(const std::string& typed);

private:
    void Build(Widget& parent);
    Widget* parent_;
    TrainingResultsData data_;
    int pendingDelete_ = -1;  // a row's delete button was pressed
};

}  // namespace sotka
