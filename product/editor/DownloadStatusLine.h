// The editor's one-line status of kit downloads and updates, shown in the footer with a progress
// line: the first tracked kit that failed, installs or downloads, else one that is paused, else
// the kit and application updates not yet dismissed. Message thread.
#pragma once

#include <juce_core/juce_core.h>

class KiruProcessor;

namespace kiru
{
// Empty when there is nothing to report. progress is set to the downloading kit's fraction done,
// else -1; link (when given) to the application update's address when the line offers it.
juce::String downloadStatusLine (KiruProcessor& processor, float& progress, juce::String* link);
} // namespace kiru
