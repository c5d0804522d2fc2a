// The skin view that stands in until the skin system provides its own: it fills the skin's canvas
// and names the page shown, so the editor's layout, scaling and skin switching can be seen.
#pragma once

#include "editor/skinload/SkinViewBase.h"

namespace halvek::drums::skin
{
class PlaceholderSkinView : public SkinViewBase
{
public:
    explicit PlaceholderSkinView (std::shared_ptr<const SkinDocument> skin);
    void paint (juce::Graphics& g) override;

protected:
    void showPage (const std::string&) override { repaint(); }
};
} // namespace halvek::drums::skin
