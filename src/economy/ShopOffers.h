#pragma once
// What the seed shop and the tool shop do alike with their offers and their
// panel; each offer type has `slot`, `Shown()` and `BuyButton`.

#include <algorithm>
#include <string>
#include <vector>

#include "platform/Widgets.h"

namespace sotka::shop {

// The keys of the shown offers in slot order; an offer on no slot (-1, the
// largest unsigned) goes last.
template <class Offer, class Key>
std::vector<Key> VisibleInSlotOrder(const std::vector<Offer>& offers, Key Offer::*key) {
    std::vector<const Offer*> shown;
    for (const Offer& offer : offers)
        if (offer.Shown()) shown.push_back(&offer);
    std::stable_sort(shown.begin(), shown.end(), [](const Offer* a, const Offer* b) {
        return static_cast<unsigned>(a->slot) < static_cast<unsigned>(b->slot);
    });
    std::vector<Key> out;
    for (const Offer* offer : shown) out.push_back(offer->*key);
    return out;
}

// Presses an offer's buy button as a player would: only a shown offer.
template <class Offer>
bool PressBuy(Offer* const* offer) {
    if (!offer || !(*offer)->Shown() || !(*offer)->BuyButton) return false;
    return (*offer)->BuyButton->Click();
}

// Copies the offer template into `panel` as a hidden card for one catalogue
// record and fills what every card shows: price, description, picture.
template <class Offer>
Widget& AddOfferCard(Widget& panel, const Widget& offerTemplate, Offer& offer, const std::string& name, int cost,
                     const std::string& explain, const Sprite& picture) {
    Widget& root = panel.AddCopy(offerTemplate);
    root.name = name;
    root.shown = false;
    offer.root = &root;
    offer.costText = root.FindAs<Text>("costText");
    offer.explainText = root.FindAs<Text>("explainText");
    offer.BuyButton = root.FindAs<Button>("BuyButton");
    offer.OfferImage = root.FindAs<Image>("OfferImage");
    if (offer.costText) offer.costText->text = std::to_string(cost);
    if (offer.explainText) offer.explainText->text = explain;
    if (offer.OfferImage) offer.OfferImage->sprite = picture;
    return root;
}

// Takes every card of an earlier build out of the panel.
template <class Offer>
void RemoveOfferCards(Widget& panel, std::vector<Offer>& offers) {
    for (Offer& offer : offers)
        if (offer.root) panel.Remove(*offer.root);
    offers.clear();
}

// Opens a shop's panel, unless the day does not allow the shop.
inline bool Open(Widget* panel, bool usable) {
    if (!panel || !usable) return false;
    panel->shown = true;
    return true;
}

inline void Close(Widget* panel) {
    if (panel) panel->shown = false;
}

}  // namespace sotka::shop
