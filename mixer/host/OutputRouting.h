// Output numbers of the mixer and their texts in the "outputs" setting. For a bus or return 0 is
// the master, 1..S a stereo pair (1 the main pair), S+1..S+M a mono output; for the master the
// 0-based index of its pair, S meaning none. S stereo pairs and M mono outputs come from the product.
#pragma once

#include <juce_core/juce_core.h>

#include <map>
#include <optional>
#include <set>
#include <string>

namespace halvek::drums
{
// The lines joined by "\n".
juce::String joinLines (const std::set<std::string>& lines);
} // namespace halvek::drums

namespace halvek::drums::mixer
{
// "out:N" (with an optional ".L"/".R" channel suffix), "mono:N", or the master's "none"; 0 for
// anything that does not parse or lies outside the outputs.
int parseOutput (int stereo, int mono, const juce::String& text, bool master);

// The text of an output number; empty for the default (0) and for numbers outside the outputs.
juce::String outputText (int stereo, int mono, int number, bool master);

// An output number of the old numbering (0 master, 1..15 the pairs after the main pair, from 16
// the left and right channels of pair 2, 3, ...); none when it is dropped.
std::optional<int> oldOutputNumber (int stereo, int mono, int old);

// One "key=text" line per routed channel in key order.
juce::String outputsText (int stereo, int mono, const std::map<std::string, int>& routing);

// The routing map of an "outputs" text.
std::map<std::string, int> readOutputsText (int stereo, int mono, const juce::String& text);
} // namespace halvek::drums::mixer
