// Queueing, deduplication, once-modes and presentation of notices.
#include "core/notices/MessageCenter.h"

#include <juce_events/juce_events.h>

#include <algorithm>

namespace halvek
{
namespace
{
// Keys shown in this process (once-modes 2 and 3), shared by every centre.
struct ProcessShown
{
    std::mutex mutex;
    std::set<juce::String> keys;
};

ProcessShown& processShown()
{
    // Made on first use, which the language keeps to one thread even when several arrive together.
    static ProcessShown shown;
    return shown;
}

bool shownInProcess (const juce::String& key)
{
    auto& shown = processShown();
    const std::lock_guard lock (shown.mutex);
    return shown.keys.contains (key);
}

void addShownInProcess (const juce::String& key)
{
    auto& shown = processShown();
    const std::lock_guard lock (shown.mutex);
    shown.keys.insert (key);
}
} // namespace

MessageCenter::MessageCenter (juce::File file) : noticesFile (std::move (file))
{
    // Made here, once: reports from other threads then only copy the shared reference.
    self = this;
}

MessageCenter::~MessageCenter()
{
    // Callbacks still waiting in the message queue find a null reference from here on and do
    // nothing.
    masterReference.clear();
}

void MessageCenter::report (Notice notice)
{
    // Called before the lock is taken, so an observer may read queued() without deadlocking.
    if (observer)
        observer (notice);

    {
        const std::lock_guard lock (queueMutex);
        const auto sameKey = [&] (const Notice& queuedNotice) { return queuedNotice.key == notice.key; };
        // The notice queued first wins: a later one with its key is dropped, whatever its severity
        // or text.
        if (std::any_of (queue.begin(), queue.end(), sameKey))
            return;

        if (queue.size() >= maxQueued)
        {
            // The first notice from the front below severity 3 makes room. When all 32 are of
            // severity 3, the new one is dropped, even if it is as severe.
            const auto pushedOut = std::find_if (queue.begin(), queue.end(),
                                                 [] (const Notice& n) { return n.severity != 3; });
            if (pushedOut == queue.end())
                return;
            queue.erase (pushedOut);
        }
        queue.push_back (std::move (notice));
    }

    juce::MessageManager::callAsync ([centre = self]
                                     {
                                         if (auto* c = centre.get())
                                             c->processQueue();
                                     });
}

void MessageCenter::processQueue()
{
    std::vector<Notice> taken;
    {
        const std::lock_guard lock (queueMutex);
        // Without a presenter only a severity 3 notice can be shown, so a queue of lesser ones is
        // left as it is.
        if (! presenter
            && std::none_of (queue.begin(), queue.end(), [] (const Notice& n) { return n.severity == 3; }))
            return;

        // Stable, so equal severities keep their order: 1, 3, 1 becomes 3, then the first 1, then
        // the second.
        std::stable_sort (queue.begin(), queue.end(),
                          [] (const Notice& a, const Notice& b) { return a.severity > b.severity; });
        // Emptying the queue under the lock lets the presenter and the alert run without it; they
        // may then report notices themselves, which would deadlock on this mutex otherwise.
        taken.swap (queue);
    }

    for (auto& notice : taken)
    {
        // A notice already shown under its once-mode leaves the queue here for good.
        if (shownBefore (notice))
            continue;

        if (presenter)
        {
            // A notice the presenter takes is not marked here; its once-mode takes effect only
            // once markShown is called for it. The alert path below marks its own.
            if (! presenter (notice))
                queueAgain (std::move (notice));
        }
        else if (notice.severity == 3 && showAlert (notice))
        {
            markShown (notice);
        }
        else
        {
            // Reached without a presenter, by lesser notices and by severe ones whose alert was
            // suppressed or could not be shown.
            queueAgain (std::move (notice));
        }
    }
}

void MessageCenter::queueAgain (Notice notice)
{
    const std::lock_guard lock (queueMutex);
    // Other threads may have filled the queue during the pass; the notice is then dropped.
    if (queue.size() < maxQueued)
        queue.push_back (std::move (notice));
}

bool MessageCenter::shownBefore (const Notice& notice)
{
    switch (notice.onceMode)
    {
        case 1:
            return shownHere.contains (notice.key);
        case 2:
            return shownInProcess (notice.key);
        case 3:
            // With a notices file only the file counts, so deleting it shows the notices again.
            return noticesFile.isPersistent() ? noticesFile.contains (notice.key) : shownInProcess (notice.key);
        default:
            return false;
    }
}

void MessageCenter::markShown (const Notice& notice)
{
    switch (notice.onceMode)
    {
        case 1:
            shownHere.insert (notice.key);
            break;
        case 2:
            addShownInProcess (notice.key);
            break;
        case 3:
            noticesFile.add (notice.key);
            // Without a notices file the line above does nothing, and this set is what shownBefore
            // asks for mode 3. It also makes the key count as shown for mode 2.
            addShownInProcess (notice.key);
            break;
        default:
            break;
    }
}

bool MessageCenter::showAlert (const Notice& notice)
{
    if (suppressAlerts && suppressAlerts())
        return false;
    return alertBox ? alertBox (notice) : showNoticeAlertBox (notice);
}

std::vector<Notice> MessageCenter::queued() const
{
    const std::lock_guard lock (queueMutex);
    return queue;
}
} // namespace halvek
