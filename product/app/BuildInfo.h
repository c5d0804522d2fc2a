// What the program was built from: fixed when the build is configured (git's commit, whether the
// tree had uncommitted changes, the date, the commit count as the build number).
#pragma once

#include <juce_core/juce_core.h>

namespace halvek
{
// The process-wide build information shown by the About box and written into the
// machine-information report.
struct BuildInfo
{
    juce::String productName;
    juce::String version;
    juce::String buildType;
    juce::String commit;
    juce::String buildDate;
    juce::String website;
    juce::String buildNumber;
    bool markCommit = false;

    // The version, then " (build number)" when there is one.
    juce::String versionText() const;
};
} // namespace halvek

namespace kiru
{
juce::String buildCommit();   // seven lowercase hex digits; "0000000" outside a git checkout
bool buildCommitMark();       // the tree differed from the commit
juce::String buildDate();     // "YYYY-MM-DD hh:mm:ss"
juce::String buildNumber();   // decimal; "0" outside a git checkout

// The product's build information, built on first use and kept for the process.
const halvek::BuildInfo& buildInfo();
} // namespace kiru
