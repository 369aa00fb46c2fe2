/*
 * Builds the results panel in code, hidden, and fills it when ShowEndPanel is called. From then on
 * two things run side by side: DropCrops adds one vegetable at a time, and Update moves those in
 * the falling list and removes them. The table follows the records vector: each change to it is
 * followed by UpdateRecordsGrid, which sorts it and makes all rows anew, and SaveRecords writes it
 * to the preferences. Awake has to build the widgets before the panel can be shown.
 */
#include "modes/EndTrainingPanel.h"

#include <algorithm>

#include "catalogue/CatalogueTables.h"
#include "persistence/SaveLoadManager.h"
#include "services/GPSManager.h"
#include "services/LeaderboardPanel.h"

namespace sotka {

namespace {

// Clear of the HUD's side column and bars down to 1024×600.
constexpr Vec2 kPanelSize{860, 580};

// The length of the UTF-8 sequence that starts with `lead`, 0 for a byte
// that starts none.
std::size_t SequenceLength(unsigned char lead) {
    // Bytes 0x80 to 0xBF only continue a sequence, 0xC0 and 0xC1 could only start overlong forms,
    // and those above 0xF4 would pass the last Unicode code point. All of them fall through to 0.
    // A Cyrillic letter starting with 0xD0 gives 2.
    if (lead < 0x80) return 1;
    if (lead >= 0xC2 && lead <= 0xDF) return 2;
    if (lead >= 0xE0 && lead <= 0xEF) return 3;
    if (lead >= 0xF0 && lead <= 0xF4) return 4;
    return 0;
}

Text& AddText(Widget& parent, const char* name, float fontSize, std::string text = {}) {
    Text& t = parent.Add<Text>(name);
    t.fontSize = fontSize;
    t.text = std::move(text);
    return t;
}

}  // namespace

EndTrainingPanel::EndTrainingPanel(Widget* parent, TrainingResultsData data) : parent_(parent), data_(data) {
    Lcorner = data.Lcorner;
    Rcorner = data.Rcorner;
    timeSpanBetweenCropdrop = data.timeSpanBetweenCropdrop;
}

void EndTrainingPanel::Awake() {
    // A panel that isn't accepted as the instance builds nothing. Its root stays null, which
    // ShowEndPanel tests.
    if (!RegisterOrDestroy(this)) return;
    if (parent_) Build(*parent_);
}

void EndTrainingPanel::OnDestroy() { Unregister(this); }

void EndTrainingPanel::Build(Widget& parent) {
    root = &parent.Add<Panel>("EndTrainingPanel");
    root->style = Panel::Style::Sheet;
    root->anchor = Anchor::Center;
    root->size = kPanelSize;
    root->shown = false;

    // Behind the texts, so the rain never covers what the player reads.
    VegHolder = &root->Add<Panel>("VegHolder");
    VegHolder->size = kPanelSize;
    // Kept outside VegHolder and hidden; DropCrops copies it into the holder and shows the copy.
    vegetableTemplate = &root->Add<Image>("VegetableTemplate");
    vegetableTemplate->size = {data_.vegetableSize, data_.vegetableSize};
    vegetableTemplate->shown = false;

    Panel& content = root->Add<Panel>("Content");
    content.size = kPanelSize;
    content.flow = Flow::Column;
    content.padding = 24;
    content.gap = 10;
    Text& title = AddText(content, "Title", 30, "Обучение пройдено!");
    title.anchor = Anchor::Top;
    CropsCollectedText = &AddText(content, "CropsCollectedText", 22);
    SessionTimeText = &AddText(content, "SessionTimeText", 22);

    InputPanel = &content.Add<Panel>("InputPanel");
    InputPanel->flow = Flow::Row;
    InputPanel->gap = 12;
    Text& ask = AddText(*InputPanel, "Ask", 20, "Как вас зовут?");
    ask.anchor = Anchor::Left;
    NameInputField = &InputPanel->Add<TextInput>("NameInputField");
    NameInputField->placeholder = "Ваше имя";
    NameInputField->characterLimit = kNameLimit;
    NameInputField->size = {340, 40};
    // The end of editing and the button below lead to the same method, so one entry can arrive
    // there twice. EndOfNameInput lets only the first valid one through.
    NameInputField->onEndEdit.push_back([this](const std::string&) { EndOfNameInput(); });
    saveNameButton = &InputPanel->Add<Button>("SaveName");
    saveNameButton->label = "Сохранить";
    saveNameButton->size = {160, 40};
    saveNameButton->hint = "Записать результат в таблицу рекордов";
    saveNameButton->AddListener([this] { EndOfNameInput(); });

    AddText(content, "RecordsTitle", 20, "Рекорды на этом устройстве");
    RecordsGrid = &content.Add<Panel>("RecordsGrid");
    RecordsGrid->style = Panel::Style::Inset;
    RecordsGrid->flow = Flow::Column;
    RecordsGrid->padding = 8;
    RecordsGrid->gap = 4;
    // The panel's width less the content's padding on both sides: 860 - 2 * 24 = 812.
    RecordsGrid->size = {kPanelSize.x - 48, 0};
    moreRowsText = &AddText(content, "MoreRows", 16);

    Panel& buttons = content.Add<Panel>("Buttons");
    buttons.flow = Flow::Row;
    buttons.gap = 12;
    buttons.anchor = Anchor::Center;
    auto button = [&](const char* name, const char* label, float width) -> Button& {
        Button& b = buttons.Add<Button>(name);
        b.label = label;
        b.size = {width, 44};
        return b;
    };
    leaderboardButton = &button("Leaderboard", "Таблица лидеров", 220);
    leaderboardButton->AddListener([] {
        if (GPSManager::instance) GPSManager::instance->ShowLeaderBoard();
    });
    againButton = &button("Again", "Новое обучение", 220);
    // A new training even when no name was entered: the month's save goes.
    againButton->AddListener([this] {
        if (SaveLoadManager::instance)
            SaveLoadManager::instance->ClearSaveAndReload();
        else
            engine().LoadScene(engine().ActiveSceneIndex());
    });
    menuButton = &button("Menu", "В главное меню", 220);
    menuButton->AddListener([this] { engine().LoadScene(0); });

    // The look of one row of the table.
    rowTemplate = &root->Add<Panel>("RowTemplate");
    rowTemplate->flow = Flow::Row;
    rowTemplate->gap = 16;
    // The grid's 812 less its own padding of 8 on both sides gives 796.
    rowTemplate->size = {kPanelSize.x - 64, 38};
    rowTemplate->shown = false;
    // UpdateRecordsGrid finds the parts of a copied row by these names, so a name changed here
    // must change there too.
    AddText(*rowTemplate, "Name", 18).size = {250, 0};
    AddText(*rowTemplate, "Crops", 18).size = {140, 0};
    AddText(*rowTemplate, "Date", 18).size = {230, 0};
    AddText(*rowTemplate, "SessionTime", 18);
    Button& del = rowTemplate->Add<Button>("Delete");
    del.label = "Удалить";
    del.style = Button::Style::Danger;
    del.size = {110, 34};
    del.hint = "Удалить эту запись из таблицы";
}

// Minutes aren't carried into hours: 75 gives "01:15", 605 gives "10:05" and 3600 gives "60:00".
// Below 600 seconds the minutes have one digit and get a leading zero.
std::string EndTrainingPanel::TimeToString(int seconds) {
    const int minutes = seconds / 60;
    const int rest = seconds % 60;
    std::string out = seconds < 600 ? "0" + std::to_string(minutes) : std::to_string(minutes);
    out += rest <= 9 ? ":0" : ":";
    out += std::to_string(rest);
    return out;
}

std::string EndTrainingPanel::DateText(const LocalDateTime& d) {
    return std::to_string(d.day) + "." + std::to_string(d.month) + "." + std::to_string(d.year);
}

// Walks the text one UTF-8 sequence at a time, so the limit counts characters and never cuts one
// in half: 24 Cyrillic letters fit although they take 48 bytes.
std::string EndTrainingPanel::CleanName(const std::string& typed) {
    std::string out;
    std::size_t characters = 0;
    for (std::size_t i = 0; i < typed.size() && characters < kNameLimit;) {
        const auto lead = static_cast<unsigned char>(typed[i]);
        std::size_t n = SequenceLength(lead);
        // A sequence cut off by the end of the text is refused here, which also keeps the next
        // line from reading past the end. That line wants the form 10xxxxxx in each following
        // byte. For the bytes D0 41, 41 fails the test, D0 alone is dropped and 41 is then kept as
        // the letter A.
        bool ok = n > 0 && i + n <= typed.size();
        for (std::size_t k = 1; ok && k < n; ++k) ok = (static_cast<unsigned char>(typed[i + k]) & 0xC0) == 0x80;
        if (!ok) {
            ++i;  // a broken byte is dropped
            continue;
        }
        if (n == 1 && (lead < 0x20 || lead == 0x7F)) {
            ++i;
            continue;
        }
        out.append(typed, i, n);
        ++characters;
        i += n;
    }
    const auto first = out.find_first_not_of(' ');
    if (first == std::string::npos) return {};
    out.erase(0, first);
    // A character other than a blank is known to exist by now, so the search always finds one.
    out.erase(out.find_last_not_of(' ') + 1);
    return out;
}

// The two totals are kept because the record is made only later, when a name is entered. The
// records must be loaded before the grid is built from them.
void EndTrainingPanel::ShowEndPanel(int cropsCollected, int sessionTime, std::deque<CropsType> cropsQueue) {
    if (!root) return;
    root->shown = true;
    curSessionTime = sessionTime;
    curCropsCollected = cropsCollected;
    CropsCollectedText->text = "Вы вырастили " + std::to_string(cropsCollected) + " овощей";
    SessionTimeText->text = "Вы играли " + TimeToString(sessionTime);
    StartRoutine(DropCrops(std::move(cropsQueue)));
    NameInputField->focusRequested = true;
    LoadRecords();
    UpdateRecordsGrid();
}

// The queue is taken by value so that it lives in the routine's own frame; a reference could
// outlive the caller's queue across the waits.
Routine EndTrainingPanel::DropCrops(std::deque<CropsType> cropsQueue) {
    rainDone = false;
    IRandom& random = engine().random();
    while (!cropsQueue.empty()) {
        const CropsType crop = cropsQueue.front();
        cropsQueue.pop_front();
        const float t = random.RangeFloat(0.05f, 0.95f);
        const int angle = random.RangeInt(0, 360);
        Image& veg = static_cast<Image&>(VegHolder->AddCopy(*vegetableTemplate));
        // Picks a point on the line between the two corners, leaving out a twentieth at each end.
        // With x from 100 to 700, t = 0.5 starts the vegetable at 400.
        veg.position = {Lcorner.x + t * (Rcorner.x - Lcorner.x), Lcorner.y + t * (Rcorner.y - Lcorner.y)};
        veg.rotation = static_cast<float>(angle);
        veg.shown = true;
        // Without a table or an entry for the crop, the copy keeps the template's sprite.
        if (const CropSO* c = CropsTable::instance ? CropsTable::CropByType(crop) : nullptr) veg.sprite = c->VegSprite;
        falling.emplace_back(&veg, 0.0f);
        ++vegetablesDropped;
        co_await WaitSeconds{timeSpanBetweenCropdrop};
    }
    co_await NextFrame{};
    rainDone = true;
}

void EndTrainingPanel::Update(float dt) {
    // The index is cleared before the deletion, so one press deletes one record.
    if (pendingDelete_ >= 0) {
        const int index = pendingDelete_;
        pendingDelete_ = -1;
        DeleteRecord(index);
    }
    if (falling.empty()) return;
    // Each vegetable falls through the panel and is gone below its edge.
    for (auto& [image, speed] : falling) {
        // Speed changes first and the new speed moves the image. With gravity 1000 and dt 0.1, the
        // first step reaches speed 100 and moves 10 pixels, the second reaches 200 and moves 20.
        speed += data_.gravity * dt;
        image->position.y += speed * dt;
    }
    // The widget and its entry in falling go together, so no pointer to a removed image is left
    // for the next update.
    std::erase_if(falling, [this](const std::pair<Image*, float>& f) {
        if (f.first->position.y <= kPanelSize.y) return false;
        VegHolder->Remove(*f.first);
        return true;
    });
}

void EndTrainingPanel::EndOfNameInput() {
    // A missing input field gives an empty name and leaves at the next line, before the field is
    // used. An empty name changes nothing, so the player can try again.
    const std::string name = CleanName(NameInputField ? NameInputField->text : std::string());
    if (name.empty()) return;
    // One record per run, even when the button is pressed twice.
    if (!NameInputField->interactable) return;
    curName = name;
    NameInputField->interactable = false;
    InputPanel->shown = false;
    records.emplace_back(curCropsCollected, curName, DateText(ToLocal(engine().clock().Now())), curSessionTime);
    // The grid is updated before saving because it sorts the records; the stored order is then the
    // shown one.
    UpdateRecordsGrid();
    SaveRecords();
    if (SaveLoadManager::instance) SaveLoadManager::instance->ClearSave();
}

void EndTrainingPanel::UpdateRecordsGrid() {
    // The pointers in rows lead into these children, so both are cleared together.
    RecordsGrid->RemoveAllChildren();
    rows.clear();
    // Sorting in place makes a row's number equal to its record's index, which DeleteRecord relies
    // on.
    SortRecords(records);
    for (std::size_t i = 0; i < records.size(); ++i) {
        const Record& r = records[i];
        Widget& w = RecordsGrid->AddCopy(*rowTemplate);
        w.name = "Row" + std::to_string(i);
        // Rows past shownRows are still made, only hidden. With 12 records and shownRows at 8, the
        // text under the table counts 4 more.
        w.shown = static_cast<int>(i) < data_.shownRows;
        RecordRow row;
        row.widget = &w;
        row.nameText = w.FindAs<Text>("Name");
        row.cropsText = w.FindAs<Text>("Crops");
        row.dateText = w.FindAs<Text>("Date");
        row.sessionTimeText = w.FindAs<Text>("SessionTime");
        row.deleteButton = w.FindAs<Button>("Delete");
        row.number = static_cast<int>(i);
        if (row.cropsText) row.cropsText->text = "Овощи: " + std::to_string(r.cropsCollected);
        if (row.nameText) row.nameText->text = ShownName(r.name);
        if (row.dateText) row.dateText->text = "Дата: " + r.dateTime + " " + TimeToString(r.sessionTime);
        // Copied so that the listener holds the number itself, since row is gone after this pass
        // of the loop.
        const int number = row.number;
        // The table is rebuilt in the next update, not under the press of
        // the button it removes.
        if (row.deleteButton) row.deleteButton->AddListener([this, number] { pendingDelete_ = number; });
        rows.push_back(row);
    }
    const int hidden = static_cast<int>(records.size()) - data_.shownRows;
    moreRowsText->text = hidden > 0 ? "…и ещё записей: " + std::to_string(hidden) : "";
    if (records.empty()) moreRowsText->text = "Пока нет ни одной записи.";
}

void EndTrainingPanel::LoadRecords() {
    records.clear();
    IPreferenceStore& prefs = engine().prefs();
    // A store without the key counts as an empty table.
    const int amount = prefs.GetInt(Record::kAmountKey, 0);
    for (int i = 0; i < amount; ++i) records.push_back(Record::LoadRecord(prefs, std::to_string(i)));
}

void EndTrainingPanel::SaveRecords() {
    IPreferenceStore& prefs = engine().prefs();
    // The amount bounds what LoadRecords reads. After a deletion takes five records to four,
    // anything still stored under "4" is ignored.
    prefs.SetInt(Record::kAmountKey, static_cast<int>(records.size()));
    for (std::size_t i = 0; i < records.size(); ++i) Record::SaveRecord(prefs, std::to_string(i), records[i]);
    prefs.Save();
}

// Records after the deleted one move down by one, so the whole table is written again under new
// numbers and the rows are rebuilt with matching ones.
void EndTrainingPanel::DeleteRecord(int index) {
    if (index < 0 || index >= static_cast<int>(records.size())) return;
    records.erase(records.begin() + index);
    SaveRecords();
    UpdateRecordsGrid();
}

}  // namespace sotka
