// Building mode: carrying a bought or picked-up building, dropping it and
// cancelling. The payment for a purchase is taken when it stands on the
// field; a sprinkler is paid when its target stands too.

#include "catalogue/CatalogueTables.h"
#include "catalogue/TilesTable.h"
#include "economy/BuildingShopPanel.h"
#include "field/SmartTilemap.h"
#include "persistence/SaveLoadManager.h"
#include "platform/Widgets.h"
#include "player/PlayerController.h"
#include "tiles/SmartTile.h"
#include "ui/UIScript.h"

namespace sotka {

namespace {

// The preview reads as allowed or refused at a glance.
constexpr Color kPreviewFree{1, 1, 1, 0.85f};
constexpr Color kPreviewRefused{1, 0.25f, 0.25f, 0.75f};

// The field graphic of a building's part `tIndex` (1..3), from the catalogue.
TileGraphic PartGraphic(BuildingType building, int tIndex) {
    for (const TileData& row : TilesTable::tileDatas)
        if (row.IsBuilding && row.BuildingType == building && row.TIndex == tIndex) return row.tileGraphic;
    return {};
}

}  // namespace

void PlayerController::StartStopBuilding() {
    if (!isBuilding) {
        if (BuildingPanel) BuildingPanel->shown = true;
        if (BuildingTilemap) BuildingTilemap->ClearAllTiles();
        isBuilding = true;
    } else {
        if (BuildingPanel) BuildingPanel->shown = false;
        isBuilding = false;
    }
    if (UIScript) UIScript->hud.buildingMode = isBuilding;
}

void PlayerController::InitializeBuilding(BuildingType type, int price) {
    currentBuilding = type;
    FromShop = price > 0;
    const BuildingSO* record = BuildingsTable::instance ? BuildingsTable::BuildingByType(type) : nullptr;
    currentTile = record ? record->BuildingPanelTile : TileGraphic{};
    // Drawn on the next frame even where the pointer already rests.
    newBuildingcoord = kNoBuilding;
    // A purchase has no old place of its own: the last move's centre must
    // not refuse it.
    if (FromShop) oldBuilddingscoord = kNoBuilding;
}

bool PlayerController::CanDropAt(Vector3Int cell) {
    return SmartTilemap && cell != oldBuilddingscoord && SmartTilemap->BuildingCanBePlaced(currentBuilding, cell);
}

std::vector<Vector3Int> PlayerController::UnpaidBuildingCells() const {
    if (!IsCarrying() || !FromShop || currentBuilding != BuildingType::Sprinkler_target) return {};
    return SmartTilemap::BuildingCellCoords(BuildingType::Sprinkler, helpBuildingsCoord);
}

void PlayerController::UpdatePreview() {
    if (!IsCarrying() || !BuildingTilemap) return;
    const Vec2 world = engine().mainCamera.ScreenToWorld(engine().input().PointerPosition());
    const Vector3Int cell = BuildingTilemap->WorldToCell(world);
    const std::vector<Vector3Int> cells = SmartTilemap::BuildingCellCoords(currentBuilding, cell);
    if (cell != newBuildingcoord) {
        BuildingTilemap->ClearAllTiles();
        BuildingTilemap->SetTile(cell, currentTile);
        // The parts show where the rest of the building would stand.
        for (std::size_t i = 1; i < cells.size(); ++i)
            BuildingTilemap->SetTile(cells[i], PartGraphic(currentBuilding, static_cast<int>(i)));
        newBuildingcoord = cell;
    }
    // The place can change under a still pointer (a cell finishing its
    // reaction), so the tint follows every frame.
    const Color tint = CanDropAt(cell) ? kPreviewFree : kPreviewRefused;
    for (const Vector3Int c : cells) BuildingTilemap->SetColor(c, tint);
}

void PlayerController::EndBuildingStep() {
    // Saves and gives interaction back; while another action sequence runs
    // (a day's end) its own end saves, and unlocking now would let a second
    // sequence start beside it.
    if (!canInteract) return;
    if (SaveLoadManager::instance) SaveLoadManager::instance->Sequence(false);
}

void PlayerController::BuildingClick() {
    sotka::SmartTilemap* field = SmartTilemap;
    if (!field) return;
    const Vector3Int at = field->Playercoord;
    if (IsCarrying()) {
        if (!CanDropAt(at)) return;
        currentTile.clear();
        if (BuildingTilemap) BuildingTilemap->ClearAllTiles();
        const BuildingType placed = currentBuilding;
        if (FromShop) {
            if (placed == BuildingType::Sprinkler_target) {
                if (BuildingShopPanel) BuildingShopPanel->BuyBuildingButton(BuildingType::Sprinkler);
            } else if (placed != BuildingType::Sprinkler) {
                if (BuildingShopPanel) BuildingShopPanel->BuyBuildingButton(placed);
            }
        } else {
            field->ActiveBuilding(placed, oldBuilddingscoord);
            field->RemoveBuilding(placed, oldBuilddingscoord);
        }
        field->PlaceBuilding(placed, at);
        if (FromShop && placed == BuildingType::Sprinkler) {
            // The target is carried before the save, so the save already
            // knows the sprinkler is not paid for.
            helpBuildingsCoord = at;
            InitializeBuilding(BuildingType::Sprinkler_target, 1);
            EndBuildingStep();
            return;
        }
        EndBuildingStep();
        if (FromShop) StartStopBuilding();
        return;
    }
    if (!field->AvailabilityCheck("building")) return;
    SmartTile* cell = field->GetPlayerTile();
    const BuildingType type = SmartTilemap::BuildingOfTile(cell->type);
    if (type == BuildingType::None) return;
    oldBuilddingscoord = type == BuildingType::Sprinkler_target ? at : field->GetBuildingCoordinatesByPart(at);
    field->DeactiveBuilding(type, oldBuilddingscoord);
    InitializeBuilding(type, 0);
}

void PlayerController::BuildingRightClick() {
    if (!IsCarrying()) {
        StartStopBuilding();
        return;
    }
    currentTile.clear();
    if (BuildingTilemap) BuildingTilemap->ClearAllTiles();
    if (!FromShop) {
        if (SmartTilemap) SmartTilemap->ActiveBuilding(currentBuilding, oldBuilddingscoord);
    } else if (currentBuilding == BuildingType::Sprinkler_target) {
        if (SmartTilemap) SmartTilemap->RemoveBuilding(BuildingType::Sprinkler, helpBuildingsCoord);
    }
    EndBuildingStep();
    if (FromShop) StartStopBuilding();
}

}  // namespace sotka
