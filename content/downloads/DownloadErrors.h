// What the user reads about a failed download: a short title naming what went wrong (the kit
// list or a kit file, with the HTTP status for some kinds) and a line of advice. Kinds outside
// 1..13 give empty texts.
#pragma once

#include <juce_core/juce_core.h>

namespace kiru
{
juce::String downloadErrorTitle (int kind, int httpStatus, bool kitFile, const juce::String& host);
juce::String downloadErrorAdvice (int kind, bool kitFile, const juce::String& productName);
} // namespace kiru
