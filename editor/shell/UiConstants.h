// The identifiers, texts and colours that many interface units share, each built once on first
// use and the same object for every unit.
#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace halvek::ui
{
// Parameter snapshot tree: node type and its two properties.
const juce::Identifier& paramNodeType();  // "PARAM"
const juce::Identifier& paramIdProperty();    // "id"
const juce::Identifier& paramValueProperty(); // "value"

// Component properties.
const juce::Identifier& testIdProperty();    // "test-id"
const juce::Identifier& valueHintProperty(); // "halvek.valueHint"
const juce::Identifier& volatileProperty();  // "halvek.parity.volatile"

// Tooltips of menu rows.
const juce::String& auditionTip();
const juce::String& notDownloadedTip();

namespace colours
{
const juce::Colour& dialogFill();
const juce::Colour& dialogOutline();
const juce::Colour& dialogMessage();
const juce::Colour& dialogButtonText();
const juce::Colour& dialogButtonOutline();
const juce::Colour& accent();
const juce::Colour& accentHover();
const juce::Colour& destructiveText();
const juce::Colour& aboutBand();
const juce::Colour& aboutBandLine();
const juce::Colour& aboutWordmark();
const juce::Colour& aboutTrademark();
const juce::Colour& aboutLink();
const juce::Colour& keyLines();
const juce::Colour& alertMark();
} // namespace colours

// The part of the about-box picture that is shown.
const juce::Rectangle<int>& aboutPictureArea();
} // namespace halvek::ui
