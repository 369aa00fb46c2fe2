#pragma once
// The tutorial's scene data (data/scenes/tutorial.json): the cards of its
// steps in order, with the HUD controls each one points at, the skip
// control, and the look and timings of the results panel.

#include <filesystem>
#include <string>
#include <vector>

#include "platform/Log.h"
#include "platform/Widgets.h"

namespace sotka {

struct TrainingCardData {
    std::string name;  // the card widget's name, unique in the tutorial
    std::string title;
    std::string text;
    // A "Дальше" button that begins the next step; steps without one wait
    // for a trigger of play.
    bool next = false;
    // A "Понятно" button that only hides the card (the last step).
    bool close = false;
    // Names of HUD buttons drawn highlighted while the step is current.
    std::vector<std::string> highlight;
    Anchor anchor = Anchor::Left;
    Vec2 position{16, 0};
    float width = 300;
};

struct TrainingResultsData {
    float timeSpanBetweenCropdrop = 0.15f;
    // Ends of the line the vegetables appear on, in the panel's pixels.
    Vec2 Lcorner{40, 16};
    Vec2 Rcorner{800, 16};
    float gravity = 900;       // pixels per second squared
    float vegetableSize = 44;  // pixels
    int shownRows = 6;         // rows beyond are kept but not shown
};

struct TrainingData {
    std::vector<TrainingCardData> steps;
    std::string skipLabel = "Пропустить обучение";
    std::string nextLabel = "Дальше";
    std::string closeLabel = "Понятно";
    TrainingResultsData results;
};

// Problems are warnings "<file>: <key>: <problem>"; the entry keeps its
// default, a card without a name or text is left out.
TrainingData LoadTrainingData(const std::filesystem::path& file, ILog& log);

}  // namespace sotka
