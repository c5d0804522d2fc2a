/*
 * Goes through the possible messages in order of urgency and returns the first that applies. Both
 * outputs are reset at the start, so every early return leaves them valid. The tracked kits are
 * passed over twice, so that a kit at work wins over a paused one listed before it.
 */
#include "product/editor/DownloadStatusLine.h"

#include "product/processor/KiruProcessor.h"

namespace kiru
{
namespace
{
float fractionOf (const halvek::drums::content::DownloadStatus& status)
{
    // A total that is not known yet counts as nothing done, which also avoids a division by zero.
    return status.total > 0 ? (float)((double)status.done / (double)status.total) : 0.0f;
}

juce::String percent (float fraction)
{
    // Cuts off instead of rounding: 0.999 reads 99%, so 100% appears only when all is done.
    return juce::String ((int)(juce::jlimit (0.0f, 1.0f, fraction) * 100.0f)) + "%";
}
} // namespace

juce::String downloadStatusLine (KiruProcessor& processor, float& progress, juce::String* link)
{
    using namespace halvek::drums::content;
    progress = -1.0f;
    if (link != nullptr)
        link->clear();
    auto& downloads = *processor.downloads();
    const auto kits = downloads.trackedKits();
    for (const auto& kit : kits)
    {
        const auto status = downloads.progress (kit);
        if (status.state == stateFailed)
            return kit + " download stopped";
        if (status.state == stateInstalling)
            return "Finishing " + kit + "...";
        if (status.state == stateDownloading)
        {
            progress = fractionOf (status);
            return (processor.kitContentVersion (kit) >= 0 ? "Updating " : "Downloading ") + kit + " " +
                   percent (progress);
        }
    }
    for (const auto& kit : kits)
    {
        const auto status = downloads.progress (kit);
        // A kit waiting its turn in the queue is not reported as paused.
        if (status.state != stateFinished && !downloads.isQueuedWaiting (kit))
            return kit + " download paused at " + percent (fractionOf (status));
    }
    if (const auto updates = processor.undismissedKitUpdates(); updates.size() == 1)
        return updates.front() + " update available";
    else if (updates.size() > 1)
        return "Kit updates available";
    if (const auto app = processor.appUpdate(); app && processor.hasUndismissedAppUpdate())
    {
        if (link != nullptr)
            *link = app->url;
        return "Kiru Vazez update available";
    }
    return {};
}
} // namespace kiru
