/*
 * Builds a hidden panel of tabs, picture grids and one shared facts page, then lets button
 * listeners drive it. Awake calls Build, which lays out the widgets, fills the grids from the
 * tables and binds the tabs. A grid button changes only the page; a tab button switches grids
 * through ShowTab and also puts its first record on the page. Listeners hold pointers to this
 * component and to records inside the tables, so the tables must stay in place while the panel
 * exists.
 */
#include "ui/Encyclopedia.h"

#include "catalogue/Enums.h"

namespace sotka {

namespace {

template <class T>
T& Add(Widget& parent, const char* name, Vec2 size = {}, Anchor anchor = Anchor::TopLeft, Vec2 position = {}) {
    T& w = parent.Add<T>(name);
    w.size = size;
    w.anchor = anchor;
    w.position = position;
    return w;
}

}  // namespace

void Encyclopedia::Awake() {
    // The template must be ready before Build, because FillGrid copies it for each record.
    gridButtonTemplate.style = Button::Style::Icon;
    gridButtonTemplate.size = {68, 68};
    if (!setup_.parent) {
        engine().log().Error("Encyclopedia: no widget to build the panel under");
        return;
    }
    Build();
}

void Encyclopedia::OnDestroy() {
    // The buttons' listeners point at this component: they go with the panel.
    if (setup_.parent && panel_) setup_.parent->Remove(*panel_);
    // These pointed into the removed panel. Open, Close and ShowTab test their pointers, so a
    // later call does nothing.
    panel_ = nullptr;
    CropsGrid = WeatherGrid = ToolsGrid = nullptr;
    CropsOpenButton = WeatherOpenButton = ToolsOpenButton = CloseButton = nullptr;
    cropsButtons.clear();
    weatherButtons.clear();
    toolButtons.clear();
}

void Encyclopedia::Open() {
    if (panel_) panel_->shown = true;
}

void Encyclopedia::Close() {
    if (panel_) panel_->shown = false;
}

// An index outside 0 to 2 matches no tab, so it hides the three grids and leaves no tab button
// selected.
void Encyclopedia::ShowTab(int tab) {
    Grid* grids[] = {CropsGrid, WeatherGrid, ToolsGrid};
    Button* tabs[] = {CropsOpenButton, WeatherOpenButton, ToolsOpenButton};
    for (int i = 0; i < 3; ++i) {
        if (grids[i]) grids[i]->shown = i == tab;
        if (tabs[i]) tabs[i]->selected = i == tab;
    }
}

// The member pointer names the field that holds the picture, which lets three record types share
// one loop.
template <class Record>
void Encyclopedia::FillGrid(Grid& grid, const std::vector<Record>& records, std::vector<Button*>& into,
                            Sprite Record::*picture) {
    for (const Record& record : records) {
        auto& button = static_cast<Button&>(grid.AddCopy(gridButtonTemplate));
        button.sprite = record.*picture;
        button.hint = record.header;
        // The listener keeps the record's address, not a copy, so `records` must be the table's
        // own vector and must not reallocate afterwards.
        const Record* page = &record;
        button.AddListener([this, page] {
            PlaySound(static_cast<int>(Sounds::NextPage));
            if (FactsPage) FactsPage->UpdatePage(*page);
        });
        into.push_back(&button);
    }
}

void Encyclopedia::Build() {
    const EncyclopediaTexts& t = setup_.texts;
    // A centred sheet that stays clear of the HUD's bars, down to a
    // 1024×600 window at 80 %.
    panel_ = &Add<Panel>(*setup_.parent, "CroponomPanel", {900, 530}, Anchor::Center);
    panel_->style = Panel::Style::Sheet;
    panel_->padding = 16;

    auto& title = Add<Text>(*panel_, "Title", {}, Anchor::TopLeft, {0, 4});
    title.text = t.title;
    title.fontSize = 26;
    CloseButton = &Add<Button>(*panel_, "Close", {140, 38}, Anchor::TopRight);
    CloseButton->label = t.close;
    CloseButton->AddListener([this] {
        PlaySound(static_cast<int>(Sounds::Button));
        Close();
    });

    auto& tabs = Add<Panel>(*panel_, "Tabs", {}, Anchor::TopLeft, {0, 46});
    tabs.flow = Flow::Row;
    tabs.gap = 8;
    auto tab = [&](const char* name, const std::string& label) -> Button& {
        auto& b = Add<Button>(tabs, name, {190, 38});
        b.label = label;
        return b;
    };
    CropsOpenButton = &tab("CropsOpenButton", t.cropsTab);
    WeatherOpenButton = &tab("WeatherOpenButton", t.weatherTab);
    ToolsOpenButton = &tab("ToolsOpenButton", t.toolsTab);

    // The grids on the left, the page on the right.
    auto& grids = Add<Panel>(*panel_, "Grids", {322, 402}, Anchor::TopLeft, {0, 96});
    grids.style = Panel::Style::Inset;
    grids.padding = 8;
    auto grid = [&](const char* name) -> Grid& {
        auto& g = Add<Grid>(grids, name);
        g.columns = 4;
        g.cellSize = {76, 76};
        return g;
    };
    CropsGrid = &grid("CropsGrid");
    WeatherGrid = &grid("WeatherGrid");
    ToolsGrid = &grid("ToolsGrid");

    auto& page = Add<Panel>(*panel_, "FactsPage", {530, 402}, Anchor::TopRight, {0, 96});
    page.flow = Flow::Column;
    page.gap = 10;
    // The word `class` is needed because the member FactsPage hides the type of the same name.
    FactsPage = &gameObject().AddComponent<class FactsPage>();
    FactsPage->FactsHeader = &Add<Text>(page, "FactsHeader", {530, 0});
    FactsPage->FactsHeader->fontSize = 26;
    auto& pictures = Add<Panel>(page, "Pictures");
    pictures.flow = Flow::Row;
    pictures.gap = 16;
    FactsPage->FactsFirstImage = &Add<Image>(pictures, "FactsFirstImage", {80, 80});
    FactsPage->FactsSecondImage = &Add<Image>(pictures, "FactsSecondImage", {80, 80});
    FactsPage->FactsFirstText = &Add<Text>(page, "FactsFirstText", {530, 0});
    FactsPage->FactsFirstText->fontSize = 16;
    FactsPage->FactsSecondText = &Add<Text>(page, "FactsSecondText", {530, 0});
    FactsPage->FactsSecondText->fontSize = 16;

    // True only for a table that exists and has a record, which is what makes the calls to front()
    // below valid.
    const bool crops = setup_.cropsTable && !setup_.cropsTable->Crops.empty();
    const bool weathers = setup_.weatherTable && !setup_.weatherTable->WeathersSO.empty();
    const bool tools = setup_.toolsTable && !setup_.toolsTable->ToolsSO.empty();
    if (setup_.cropsTable) FillGrid(*CropsGrid, setup_.cropsTable->Crops, cropsButtons, &CropSO::VegSprite);
    if (setup_.weatherTable) FillGrid(*WeatherGrid, setup_.weatherTable->WeathersSO, weatherButtons, &WeatherSO::icon);
    if (setup_.toolsTable) FillGrid(*ToolsGrid, setup_.toolsTable->ToolsSO, toolButtons, &ToolSO::FoodMarketSprite);
    if (!crops || !weathers || !tools)
        engine().log().Warning("Encyclopedia: a tab has no records and opens on no page");

    // Each tab opens on its first record, whatever was shown before.
    auto bindTab = [this](Button* button, int index, const SOWithCroponomPage* first) {
        button->AddListener([this, index, first] {
            PlaySound(static_cast<int>(Sounds::Button));
            ShowTab(index);
            if (first && FactsPage) FactsPage->UpdatePage(*first);
        });
    };
    bindTab(CropsOpenButton, 0, crops ? &setup_.cropsTable->Crops.front() : nullptr);
    bindTab(WeatherOpenButton, 1, weathers ? &setup_.weatherTable->WeathersSO.front() : nullptr);
    bindTab(ToolsOpenButton, 2, tools ? &setup_.toolsTable->ToolsSO.front() : nullptr);

    // The starting state is set directly rather than through the tab's listener, so no click
    // sounds while building. The panel then stays hidden until Open.
    ShowTab(0);
    if (crops) FactsPage->UpdatePage(setup_.cropsTable->Crops.front());
    panel_->shown = false;
}

}  // namespace sotka
