#pragma once
// One encyclopedia page: a title, two paragraphs and up to two pictures.
// The five widgets belong to the encyclopedia's panel and are given when
// the panel is built; they must outlive this component.

#include "catalogue/Records.h"
#include "platform/Widgets.h"

namespace sotka {

class FactsPage final : public Component {
public:
    FactsPage() { receivesFrames_ = false; }

    Text* FactsHeader = nullptr;
    Text* FactsFirstText = nullptr;
    Text* FactsSecondText = nullptr;
    Image* FactsFirstImage = nullptr;  // hidden when the page has no first picture
    Image* FactsSecondImage = nullptr;

    // Any record with a page: a crop, a day event or a tool.
    void UpdatePage(const SOWithCroponomPage& pageData);
    // The page shown last, for tests; null before the first.
    const SOWithCroponomPage* shownPage = nullptr;
};

}  // namespace sotka
