// Texts of the kit-load notices.
#include "host/kits/LoadNotices.h"

namespace halvek::drums
{
juce::String reinstallAdvice (const juce::String& name, const juce::String& kitManagerPage)
{
    // The name "Oak" and the page "Kits" give "Download Oak again in Kits to fix it."; with
    // neither, the text is "Install it again."
    const auto who = name.isEmpty() ? juce::String ("it") : name;
    const auto ending = name.isEmpty() ? juce::String (".") : juce::String (" to fix it.");
    if (kitManagerPage.isNotEmpty())
        return "Download " + who + " again in " + kitManagerPage + ending;
    return "Install " + who + " again" + ending;
}

std::vector<Notice> kitLoadNotices (const LoadedKit* kit, const KitMissingSamples& missing,
                                    const juce::String& kitManagerPage, const juce::String& error)
{
    std::vector<Notice> notices;
    if (kit == nullptr)
    {
        // The source name decides, not the error text. A report whose source has no name falls
        // through to "kit-load", which then shows the samples-not-found error.
        if (!missing.sourceName.empty())
            notices.push_back (
                {1, "kit-samples", "Samples not found",
                 "The samples for " + juce::String (missing.sourceName) +
                     " are not in any sample folder. Use Settings > Sample folders > Locate samples.",
                 2});
        else
            notices.push_back ({1, "kit-load", "Couldn't load the kit",
                                error.isNotEmpty() ? error + "." : reinstallAdvice ({}, kitManagerPage), 2});
        // Returns before the code below, which dereferences the kit.
        return notices;
    }
    const juce::String name (kit->kit.name);
    // The two checks are independent, so a kit lacking both drums and sounds gets both notices,
    // drums first.
    if (!kit->kit.skipped.empty())
        notices.push_back (
            {1, "kit-incomplete", "Some drums are missing", reinstallAdvice (name, kitManagerPage), 1});
    if (!kit->missingFiles.empty())
        notices.push_back (
            {1, "kit-missing-samples", "Some sounds are missing", reinstallAdvice (name, kitManagerPage), 1});
    return notices;
}
} // namespace halvek::drums
