#pragma once
// A field that shows everything at once: every crop at each of its stages,
// watered and dry ground, weeds, rocks and one of each building, for the
// pictures in docs/ and for timing a full field.

namespace sotka {

class SmartTilemap;

// Redraws the cells of an existing field; nothing is saved.
void FillDemoField(SmartTilemap& field);

}  // namespace sotka
