// A numbered list of instruction steps: a circle per step (a check mark once done, the number
// otherwise, the current step in the accent colour), its title and an optional detail line, rows
// 42 pixels apart with dividers. It never takes a click. Message thread.
#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <vector>

namespace halvek
{
class NumberedSteps : public juce::Component
{
public:
    struct Step
    {
        juce::String title;
        juce::String detail;
    };

    NumberedSteps();

    std::vector<Step> steps;
    // Steps before it are done; the number of steps means all are.
    int current = 0;
    juce::Colour ink, accent;
    juce::Font titleFont, currentFont, detailFont;

    void paint (juce::Graphics&) override;
};
} // namespace halvek
