#pragma once
// The heads-up display's design data (data/ui/hud.json): its texts, the
// tool slots' pictures and hints, and the few sizes the layout is built
// from. Every field has the shipped value as its default, so a missing or
// damaged file still gives a working HUD; bad entries are reported as
// "<file>: <key>: <problem>" and keep the default.

#include <array>
#include <filesystem>
#include <string>

#include <nlohmann/json.hpp>

#include "platform/HexTileLayer.h"
#include "platform/Log.h"

namespace sotka {

class DataReport;

struct HudSlotData {
    std::string label;
    Sprite sprite;
    std::string hint;
};

struct HudData {
    // Hoe, watering can, seed bag, scythe: PlayerController::Tool order.
    std::array<HudSlotData, 4> slots{{
        {"Мотыга", "hud/hoe", "Мотыга [1]: вскопайте песок — это первый шаг"},
        {"Лейка", "hud/watercan", "Лейка [2]: полейте посеянное — после мотыги и семян"},
        {"Семена", "", "Семена [3]: посейте во вскопанную сухую землю, до полива"},
        {"Коса", "hud/scythe", "Коса [4]: соберите созревший урожай"},
    }};
    HudSlotData calendarSlot{"День", "hud/calendar", "Календарь: события месяца"};
    std::string battery = "Энергия";
    std::string coins = "Монеты";
    std::string backpack = "Рюкзак";
    std::string backpackHint = "Рюкзак: выберите, какие семена сеять";
    std::string backpackEmpty = "Семян нет: загляните в лавку семян";
    std::string seedShop = "Лавка семян";
    std::string seedShopHint;
    std::string toolShop = "Инструменты";
    std::string toolShopHint;
    std::string endDay = "Завершить день";
    std::string endDayHint;
    std::string settings = "Настройки";
    std::string records = "Рекорды";
    std::string recordsHint = "Таблица лидеров обучения";
    std::string calendarTitle = "Календарь";
    std::string close = "Закрыть";
    std::array<std::string, 7> weekdays{"Пн", "Вт", "Ср", "Чт", "Пт", "Сб", "Вс"};
    std::string timeHint = "В этом режиме день сменяется в полночь.";
    std::string timeHintClose = "Понятно";
    std::string helloClose = "Хорошо";
    std::string catchUp = "Прошедшие дни: ";
    std::string summaryTitle = "Месяц окончен!";
    std::string summaryContinue = "Дальше";

    // Unscaled interface pixels and seconds.
    float slotWidth = 112;
    float slotHeight = 72;
    float sideButtonWidth = 176;
    float sideButtonHeight = 46;
    float barGap = 8;
    float cardOffset = 20;  // the hover card's distance from the pointer
    float cardWidth = 260;
    float dropSeconds = 0.15f;  // between two vegetables of the month summary
    float fallSpeed = 260;      // of a dropped vegetable, pixels per second
};

HudData ReadHudData(const nlohmann::json& doc, DataReport& report);
// The file's data, or the defaults (with the problem logged) when it cannot
// be read.
HudData LoadHudData(const std::filesystem::path& root, const std::string& file, ILog& log);

}  // namespace sotka
