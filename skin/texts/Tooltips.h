// What the editor asks about a skin control: its tooltip (the element's tip, a routing sentence, or
// the bound state's name and value with its automation slot) and its host parameter index.
#pragma once

#include "grooves/surface/KitSurface.h"
#include "skin/model/Element.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <functional>
#include <string>
#include <string_view>

namespace halvek::drums::skin
{
/** Expands the skin's variable references in a text. */
using Expand = std::function<std::string (const std::string& text)>;
/** The host parameter a state id names ("setting:" ids of the host settings); null for none. */
using SettingParameter = std::function<juce::RangedAudioParameter* (const std::string& id)>;

/** The tooltip of an output menu: where the channel (or the master) goes. "" for an id that names
    no state. The id is already expanded. */
juce::String routingText (const KitSurface& surface, std::string_view id);

/** The tooltip of the element a control was placed for; `enabled` is whether the control takes
    input. "" when the element says nothing. */
juce::String elementTooltip (const KitSurface& surface, const Element& element, bool enabled, const Expand& expand,
                             const SettingParameter& settingParameter);

/** The host parameter index of the automation slot whose target is the expanded bind; -1 when
    the surface cannot tell slots or no slot holds it. */
int automationParameterIndex (const KitSurface& surface, const std::string& expandedBind);
} // namespace halvek::drums::skin
