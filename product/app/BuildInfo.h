// What the program was built from: fixed when the build is configured (git's commit, whether the
// tree had uncommitted changes, the date, the commit count as the build number).
#pragma once

#include <juce_core/juce_core.h>

namespace kiru
{
juce::String buildCommit();   // seven lowercase hex digits; "0000000" outside a git checkout
bool buildCommitMark();       // the tree differed from the commit
juce::String buildDate();     // "YYYY-MM-DD hh:mm:ss"
juce::String buildNumber();   // decimal; "0" outside a git checkout
} // namespace kiru
