#pragma once
// What the seed shop and the tool shop do alike with their offers and their
// panel; each offer type has `slot`, `Shown()` and `BuyButton`.

#include <algorithm>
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
