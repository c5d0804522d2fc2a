// The skin view that stands in where no skin can be shown: until the skin system provides its
// own view it fills the skin's canvas and names the page shown; for a skin that could not be
// read it lists the reader's problems ("where: what"), one a line.
#pragma once

#include "editor/skinload/SkinViewBase.h"

namespace halvek::drums::skin
{
class PlaceholderSkinView : public SkinViewBase
{
public:
    explicit PlaceholderSkinView (std::shared_ptr<const SkinDocument> skin);
    // A page of the given size that says the skin at `skinPath` could not be shown, and why.
    PlaceholderSkinView (juce::Point<int> size, juce::String skinPath, juce::StringArray problems);
    void paint (juce::Graphics& g) override;

    const juce::StringArray& problemLines() const { return problems; }

protected:
    void showPage (const std::string&) override { repaint(); }

private:
    juce::String failedSkin;
    juce::StringArray problems;
};
} // namespace halvek::drums::skin
