#pragma once
// The encyclopedia: three tabs (crops, day events, buff tools), each a grid
// with one picture button per catalogue record in the catalogue's order; a
// press shows that record's page.
//
// Built once, when the component is created, from the three tables it is
// given (its own references, read directly); later changes to the tables
// are not shown. Each table must hold at least one record, because each tab
// opens on its first one; an empty table leaves its tab without a page
// (logged). The panel's widgets are made under the given parent widget,
// which must outlive the component, and are taken out of it, listeners and
// all, when the component is destroyed.

#include <string>
#include <vector>

#include "catalogue/CatalogueTables.h"
#include "platform/Widgets.h"
#include "ui/FactsPage.h"
#include "ui/SoundStarter.h"

namespace sotka {

// The panel's texts and the look of a grid button: scene data.
struct EncyclopediaTexts {
    std::string title = "Энциклопедия";
    std::string cropsTab = "Растения";
    std::string weatherTab = "События";
    std::string toolsTab = "Инструменты";
    std::string close = "Закрыть";
    std::string hudButton = "Энциклопедия";  // the HUD's button that opens it
};

struct EncyclopediaSetup {
    Widget* parent = nullptr;
    const CropsTable* cropsTable = nullptr;
    const WeatherTable* weatherTable = nullptr;
    const ToolsTable* toolsTable = nullptr;
    EncyclopediaTexts texts;
};

class Encyclopedia final : public SoundStarter {
public:
    explicit Encyclopedia(EncyclopediaSetup setup) : setup_(std::move(setup)) { receivesFrames_ = false; }

    class FactsPage* FactsPage = nullptr;
    // Copied once per record; its image shows the record's picture.
    Button gridButtonTemplate{"GridButton"};
    Grid* CropsGrid = nullptr;
    Grid* WeatherGrid = nullptr;
    Grid* ToolsGrid = nullptr;
    Button* CropsOpenButton = nullptr;
    Button* WeatherOpenButton = nullptr;
    Button* ToolsOpenButton = nullptr;
    Button* CloseButton = nullptr;
    // The grid buttons made, per tab, in catalogue order.
    std::vector<Button*> cropsButtons;
    std::vector<Button*> weatherButtons;
    std::vector<Button*> toolButtons;

    void Awake() override;
    void OnDestroy() override;

    // The whole panel: shown and hidden by the menus' buttons and Escape.
    Panel& panel() { return *panel_; }
    bool IsOpen() const { return panel_ && panel_->shown; }
    void Open();
    void Close();
    // Shows the tab's grid and hides the other two: 0 crops, 1 day events, 2 tools.
    void ShowTab(int tab);

private:
    void Build();
    template <class Record>
    void FillGrid(Grid& grid, const std::vector<Record>& records, std::vector<Button*>& into, Sprite Record::*picture);

    EncyclopediaSetup setup_;
    Panel* panel_ = nullptr;
};

}  // namespace sotka
