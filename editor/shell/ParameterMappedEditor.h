// The editor base that tells the host which parameter the control under the mouse edits (through
// its control attachments) and owns the tooltip window.
#pragma once

#include "editor/shell/ControlAttachments.h"

#include <juce_audio_processors/juce_audio_processors.h>

namespace halvek
{
// The editor's tooltip window: a child of the editor, so it draws in the editor's look.
class ThemedTooltipWindow : public juce::TooltipWindow
{
public:
    explicit ThemedTooltipWindow (juce::Component* parent) : juce::TooltipWindow (parent, 700) { setOpaque (false); }
};

class ParameterMappedEditor : public juce::AudioProcessorEditor
{
public:
    ParameterMappedEditor (juce::AudioProcessor& processor, ControlAttachments& attachments);
    ~ParameterMappedEditor() override;

    int getControlParameterIndex (juce::Component& component) override;

protected:
    ControlAttachments& mappedControls;
    std::unique_ptr<ThemedTooltipWindow> tooltipWindow;
};
} // namespace halvek
