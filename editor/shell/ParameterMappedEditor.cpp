// The parameter-mapped editor base.
#include "editor/shell/ParameterMappedEditor.h"

namespace halvek
{
// The attachments are kept by reference, so they must outlive the editor's use of them.
ParameterMappedEditor::ParameterMappedEditor (juce::AudioProcessor& processor, ControlAttachments& attachments)
    : juce::AudioProcessorEditor (processor),
      mappedControls (attachments),
      tooltipWindow (std::make_unique<ThemedTooltipWindow> (this))
{
}

ParameterMappedEditor::~ParameterMappedEditor()
{
    // The tooltip window is a child of this editor, so it goes first, before the base class is
    // torn down.
    tooltipWindow.reset();
}

int ParameterMappedEditor::getControlParameterIndex (juce::Component& component)
{
    return mappedControls.parameterIndexFor (component);
}
} // namespace halvek
