// Build information.
#include "product/app/BuildInfo.h"

#include "BuildInfoValues.h"

namespace kiru
{
juce::String buildCommit() { return KIRU_BUILD_COMMIT; }
bool buildCommitMark() { return KIRU_BUILD_COMMIT_MARK; }
juce::String buildDate() { return KIRU_BUILD_DATE; }
juce::String buildNumber() { return KIRU_BUILD_NUMBER; }
} // namespace kiru
