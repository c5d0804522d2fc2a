// The per-item steps of the skin view's refresh, in the order every item goes through them. Each
// write into a widget is guarded by a comparison with what the widget shows.
#pragma once

#include "skin/view/SkinView.h"

namespace halvek::drums::skin
{
struct ItemRefresh
{
    SkinView& view;
    SkinView::Item& item;
    bool ready;
    bool changed;

    // Which items show: their expression on the state texts (piece terms left alone while the
    // surface is not ready).
    void visibility();
    // The steps of the widget kinds, in table order.
    void widgetSteps();

    // Button on-states: from a bound "insert:" value, from a ui assignment, from a toggle variable.
    void onFromInsertValue (juce::Button& button);
    void onFromAssignment (juce::Button& button);
    void onFromToggle (juce::Button& button);

    // The integer nearest, halves away from zero.
    static long nearest (float value);
};
} // namespace halvek::drums::skin
