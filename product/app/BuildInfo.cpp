// Build information.
#include "product/app/BuildInfo.h"

#include "BuildInfoValues.h"
#include "product/description/KiruProduct.h"

namespace halvek
{
juce::String BuildInfo::versionText() const
{
    // Version "1.0.0" with build "42" gives "1.0.0 (42)"; a build number of "0" is not empty and
    // is shown too.
    return buildNumber.isEmpty() ? version : version + " (" + buildNumber + ")";
}
} // namespace halvek

namespace kiru
{
juce::String buildCommit() { return KIRU_BUILD_COMMIT; }
bool buildCommitMark() { return KIRU_BUILD_COMMIT_MARK; }
juce::String buildDate() { return KIRU_BUILD_DATE; }
juce::String buildNumber() { return KIRU_BUILD_NUMBER; }

const halvek::BuildInfo& buildInfo()
{
    // Filled by position in the struct's member order; most members are strings, so swapped values
    // would still compile.
    static const halvek::BuildInfo info{productName, productVersion, "Release", buildCommit(), buildDate(),
                                        "https://kiru.halvek.example/", buildNumber(), buildCommitMark()};
    return info;
}
} // namespace kiru
