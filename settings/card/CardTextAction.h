// The card's text action: a link-coloured text button in the footer, outlined while pointed at or
// pressed. It runs its action and leaves the card open.
#pragma once

#include "settings/card/SettingsCard.h"

namespace halvek
{
class SettingsCard::TextAction : public juce::Button
{
public:
    explicit TextAction (SettingsCard& card);

    void mouseEnter (const juce::MouseEvent&) override;
    void mouseExit (const juce::MouseEvent&) override;

protected:
    void paintButton (juce::Graphics&, bool highlighted, bool down) override;
    void clicked() override;

private:
    SettingsCard& card;
};

// The look's link colour when its palette names one, else the card's own green.
juce::Colour settingsLinkColour (const juce::Component& component);
} // namespace halvek
