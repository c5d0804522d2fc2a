// The scrolling content of a settings card: it parents the rows and section components and paints
// the section titles where the card's layout placed them.
#pragma once

#include "settings/card/SettingsCard.h"

namespace halvek
{
class SettingsCard::Sections : public juce::Component
{
public:
    explicit Sections (SettingsCard& c) : card (c) {}
    void paint (juce::Graphics&) override;

private:
    SettingsCard& card;
};
} // namespace halvek
