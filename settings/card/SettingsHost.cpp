// The host of settings pages.
#include "settings/card/SettingsHost.h"

#include "editor/shell/MenuPresentation.h"

#include <juce_audio_processors/juce_audio_processors.h>

namespace halvek
{
// Finds the component a settings page is laid over in two full walks up the parents, so a dialog
// layer far above the origin still wins over a nearer plug-in editor.
juce::Component* settingsHostFor (juce::Component& origin)
{
    for (auto* c = &origin; c != nullptr; c = c->getParentComponent())
        if (auto* presentation = dynamic_cast<MenuPresentation*> (c))
            if (auto* layer = presentation->dialogLayer())
                return layer;
    for (auto* c = &origin; c != nullptr; c = c->getParentComponent())
        if (dynamic_cast<juce::AudioProcessorEditor*> (c) != nullptr)
            return c;
    return origin.getTopLevelComponent();
}
} // namespace halvek
