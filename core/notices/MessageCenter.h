// The notice centre of one instance: any thread reports notices; the message thread offers them,
// most severe first, to the presenter the editor installs, and honours their once-modes.
#pragma once

#include "core/notices/Notice.h"
#include "core/notices/NoticesFile.h"

#include <functional>
#include <mutex>
#include <set>
#include <vector>

namespace halvek
{
class MessageCenter
{
public:
    // "notices.xml" in the product's data folder; an empty path means no persistence.
    explicit MessageCenter (juce::File noticesFile);
    ~MessageCenter();

    MessageCenter (const MessageCenter&) = delete;
    MessageCenter& operator= (const MessageCenter&) = delete;

    // Any thread. Queues the notice (one per key, at most 32) and asks the message thread to
    // process the queue. The observer sees every report, also one that is dropped.
    void report (Notice notice);

    // Message thread. Offers the queue to the presenter, or, without one, shows notices of
    // severity 3 in a message box; what is not taken stays queued.
    void processQueue();

    // Message thread. Records the notice as shown according to its once-mode.
    void markShown (const Notice& notice);

    // A copy of the queue, oldest first.
    std::vector<Notice> queued() const;

    // Hooks installed by the owners; all empty at construction. The observer is called on the
    // reporting thread and must be thread-safe; the others run on the message thread.
    std::function<bool (const Notice&)> presenter; // true: taken; false: leave it queued
    std::function<bool()> suppressAlerts;          // true: no message box
    std::function<void (const Notice&)> observer;

    // Shows the message box for a severity-3 notice and says whether it did; empty means JUCE's
    // asynchronous message box. Tests install a quiet one.
    std::function<bool (const Notice&)> alertBox;

    static constexpr std::size_t maxQueued = 32;

private:
    bool shownBefore (const Notice& notice);
    bool showAlert (const Notice& notice);
    void queueAgain (Notice notice);

    NoticesFile noticesFile;
    mutable std::mutex queueMutex;
    std::vector<Notice> queue;
    std::set<juce::String> shownHere; // once-mode 1; message thread only
    juce::WeakReference<MessageCenter> self;

    JUCE_DECLARE_WEAK_REFERENCEABLE (MessageCenter)
};

// JUCE's asynchronous message box with a warning icon, the notice's title and message and "OK";
// false when the desktop has no display.
bool showNoticeAlertBox (const Notice& notice);
} // namespace halvek
