// Turns the product skin's template into its "skin.json": the insert panels of the Effects page
// are laid out from the insert catalogue's parameter tables, name plates are wired to the ids they
// name, and the top-level keys beginning "_" (the generator's tables and notes) are left out.
#pragma once

#include <juce_graphics/juce_graphics.h>

namespace kiru::skinart
{
// The finished description. Markers are element objects holding "_generate": "insertPanels" with
// "at", "cell", "columns", "slot" and "meter" (the reduction meter's position); an "imageBy" whose
// "images" is the text "_labels" gets the plate of every "_labels" id, and every id gets the
// variable "ui.label." + id holding the id, so that a repeated element can choose its plate by it.
// Texts are measured in `face` (the product's medium face; the shared one when null).
juce::var composeSkin (const juce::var& skinTemplate, juce::Typeface::Ptr face = nullptr);
} // namespace kiru::skinart
