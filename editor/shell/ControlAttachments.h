// Binds interface controls to parameters by identifier and remembers which control edits which
// parameter, so that a host can learn the parameter under the mouse. Message thread.
#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include <functional>
#include <map>
#include <memory>
#include <vector>

namespace halvek
{
class ParamSet;

class ControlAttachments
{
public:
    explicit ControlAttachments (ParamSet& parameters);

    // Translates a parameter into the index the host knows; empty: the parameter's own index.
    std::function<int (juce::RangedAudioParameter*)> parameterIndexOf;

    void attachSlider (juce::Slider& slider, juce::StringRef id);
    void attachButton (juce::Button& button, juce::StringRef id);
    // Maps the control to the parameter; an unknown identifier changes nothing.
    void registerControl (juce::Component& control, juce::StringRef id);
    // For controls that are neither sliders nor buttons; the attachment is kept until clear.
    void addCustom (juce::RangedAudioParameter& parameter, std::unique_ptr<juce::ParameterAttachment> attachment);

    // The index of the parameter the component or its nearest mapped ancestor edits; -1 when none.
    int parameterIndexFor (juce::Component& component) const;
    juce::RangedAudioParameter* resolve (juce::StringRef id) const { return resolver (id); }

    // Destroys every attachment and forgets the controls (call before the controls go).
    void clear();

private:
    struct Custom
    {
        juce::RangedAudioParameter* parameter;
        std::unique_ptr<juce::ParameterAttachment> attachment;
    };

    std::function<juce::RangedAudioParameter* (juce::StringRef)> resolver;
    juce::UndoManager* undoManager = nullptr;
    std::vector<std::unique_ptr<juce::SliderParameterAttachment>> sliders;
    std::vector<std::unique_ptr<juce::ButtonParameterAttachment>> buttons;
    std::vector<Custom> customs;
    std::map<juce::Component*, juce::RangedAudioParameter*> controls;
};
} // namespace halvek
