// One campaign of the maker's news: what the product menu's news row shows and opens, and the rest
// of the record for any page that wants it. Copied by value.
#pragma once

#include <juce_graphics/juce_graphics.h>

#include <optional>

namespace halvek::drums::promo
{
struct Campaign
{
    juce::String id;
    juce::String badge;
    juce::String title;
    juce::String subtitle;
    juce::String cta;
    juce::String url;
    juce::String menuText;
    juce::String menuUrl;
    bool dot = false; // the menu wants the attention dot
    juce::StringArray products;
    juce::Colour from{0xff0d0d0f};
    juce::Colour to{0xffb8333b};
    juce::Colour accent{0xffe2a93b};
    std::optional<juce::Time> start;
    std::optional<juce::Time> end;
    int priority = 0;
};
} // namespace halvek::drums::promo
