// The tooltip the editor shows for a control of the view: the tip of the element the control (or
// the nearest of its parents) was placed for.
#include "params/sets/ParamSet.h"
#include "skin/texts/Tooltips.h"
#include "skin/view/SkinView.h"
#include "skin/view/StateWiring.h"

namespace halvek::drums::skin
{
juce::String SkinView::tooltipFor (juce::Component& component) const
{
    for (const auto* c = &component; c != nullptr && c != this; c = c->getParentComponent())
        for (const auto& item : items)
            if (item->component.get() == c)
                return elementTooltip (
                    surface, item->element, c->isEnabled(),
                    [this] (const std::string& text) { return expandVars (text); },
                    [this] (const std::string& id) -> juce::RangedAudioParameter*
                    {
                        const auto pid = settingParameterId (id);
                        return pid.isEmpty() ? nullptr : params.find (pid);
                    });
    return {};
}
} // namespace halvek::drums::skin
