/*
 * Copies one record's header, texts and sprites into whichever of the five widgets are set, and
 * keeps a pointer to that record, which must live as long as shownPage is read.
 */
#include "ui/FactsPage.h"

namespace sotka {

void FactsPage::UpdatePage(const SOWithCroponomPage& pageData) {
    shownPage = &pageData;
    if (FactsHeader) FactsHeader->text = pageData.header;
    if (FactsFirstText) FactsFirstText->text = pageData.firstText;
    if (FactsSecondText) FactsSecondText->text = pageData.secondText;
    auto picture = [](Image* image, const Sprite& sprite) {
        if (!image) return;
        image->shown = !sprite.empty();
        image->sprite = sprite;
    };
    picture(FactsFirstImage, pageData.firstSprite);
    picture(FactsSecondImage, pageData.secondSprite);
}

}  // namespace sotka
