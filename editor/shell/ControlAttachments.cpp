// Control-to-parameter bindings and the parameter lookup of a control.
#include "editor/shell/ControlAttachments.h"

#include "editor/shell/TestId.h"
#include "params/sets/ParamSet.h"

namespace halvek
{
// The lambda keeps a reference to the set, so the ParamSet must outlive this object and every
// lookup made through it.
ControlAttachments::ControlAttachments (ParamSet& parameters)
    : resolver ([&parameters] (juce::StringRef id) -> juce::RangedAudioParameter*
                {
                    // Each lookup is a linear search by exact identifier. Entries without a ranged
                    // parameter are skipped and the first match wins.
                    for (const auto& entry : parameters.entries())
                        if (entry.ranged != nullptr && entry.ranged->paramID == juce::String (id))
                            return entry.ranged;
                    return nullptr;
                })
{
}

void ControlAttachments::attachSlider (juce::Slider& slider, juce::StringRef id)
{
    // An unknown identifier leaves the slider unbound, and registerControl then finds nothing
    // either.
    if (auto* parameter = resolver (id))
        sliders.push_back (std::make_unique<juce::SliderParameterAttachment> (*parameter, slider, undoManager));
    registerControl (slider, id);
}

void ControlAttachments::attachButton (juce::Button& button, juce::StringRef id)
{
    if (auto* parameter = resolver (id))
        buttons.push_back (std::make_unique<juce::ButtonParameterAttachment> (*parameter, button, undoManager));
    registerControl (button, id);
}

void ControlAttachments::registerControl (juce::Component& control, juce::StringRef id)
{
    auto* parameter = resolver (id);
    if (parameter == nullptr)
        return;
    // Registering a control again replaces its parameter. The key is a bare pointer, so it must
    // not outlast the control.
    controls[&control] = parameter;
    // The mark depends on the translator being present at this moment, so parameterIndexOf has to
    // be assigned before controls are attached.
    if (parameterIndexOf)
        control.getProperties().set ("internal-parameter", true);
    if (control.getTitle().isEmpty())
        control.setTitle (parameter->getName (256));
    if (testId (control).isEmpty())
        setTestId (control, juce::String (id));
}

void ControlAttachments::addCustom (juce::RangedAudioParameter& parameter,
                                    std::unique_ptr<juce::ParameterAttachment> attachment)
{
    customs.push_back ({&parameter, std::move (attachment)});
}

int ControlAttachments::parameterIndexFor (juce::Component& component) const
{
    // Walking up the parents lets a part inside a control, such as a slider's text box, answer
    // with that control's parameter.
    for (auto* c = &component; c != nullptr; c = c->getParentComponent())
        if (const auto found = controls.find (c); found != controls.end())
            return parameterIndexOf ? parameterIndexOf (found->second) : found->second->getParameterIndex();
    return -1;
}

void ControlAttachments::clear()
{
    // Attachments unhook themselves from their controls when destroyed, so the controls must still
    // exist here.
    sliders.clear();
    buttons.clear();
    customs.clear();
    controls.clear();
}
} // namespace halvek
