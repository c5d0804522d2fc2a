// The product's text fonts, display font and dialog style.
#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace kiru::style
{
// The embedded strong (Medium) or regular face at a height.
juce::Font font (bool strong, float height);
// Weight 1 or 2: Medium; 3: SemiBold; anything else: Regular.
juce::Typeface::Ptr displayTypeface (int weight);
// Height size / 0.82, extra kerning tracking / height.
juce::Font displayFont (int weight, float size, float tracking);

// The product's dialog button: a dark rounded pill, gold-edged when it is the primary button of a
// dialog with more than one button.
class DialogButton : public juce::Button
{
public:
    DialogButton (const juce::String& label, bool primary, bool destructive);

    const bool primary;
    const bool destructive;
    bool showsExternalArrow = false;

protected:
    void paintButton (juce::Graphics&, bool highlighted, bool down) override;
};

// Fills the dialog look with the product's values, once; later calls change nothing.
void installDialogLook();
} // namespace kiru::style
