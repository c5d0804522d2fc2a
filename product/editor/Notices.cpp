// Queueing and showing the editor's notices.
#include "product/editor/Notices.h"

#include "editor/look/Dialog.h"

namespace kiru
{
Notices::Notices (halvek::MessageCenter& c, juce::Component& h) : centre (c), host (&h)
{
    // Set before processQueue, so that the waiting notices have a presenter to go to.
    centre.presenter = [this] (const halvek::Notice& notice) { return present (notice); };
    // Notices that arrived before the editor opened are offered now.
    centre.processQueue();
}

Notices::~Notices()
{
    // The presenter holds this object's address, so it is cleared before the notices go back and
    // the object is gone.
    centre.presenter = nullptr;
    for (auto& notice : queue)
        centre.report (std::move (notice));
}

bool Notices::present (const halvek::Notice& notice)
{
    if (notice.key.startsWith ("content-outdated-") || notice.key.startsWith ("content-newer-"))
    {
        centre.markShown (notice);
        return true;
    }
    // Not marked shown yet: tick does that when it takes the notice out, so the destructor can
    // still hand back what waits.
    presentedTitles.add (notice.title);
    queue.push_back (notice);
    return true;
}

void Notices::tick()
{
    if (off)
    {
        while (!queue.empty())
        {
            centre.markShown (queue.front());
            queue.pop_front();
        }
        return;
    }
    if (queue.empty() || host == nullptr || host->getNumChildComponents() > 0)
        return;
    // A copy, because pop_front destroys the queue's element.
    const auto notice = queue.front();
    queue.pop_front();
    centre.markShown (notice);
    auto dialog = halvek::makeMessageDialog (notice.title, notice.message, "OK");
    dialog->metrics.alignment = 1;
    halvek::Dialog::showOverlay (host.getComponent(), std::move (dialog), [] (halvek::Dialog::Result) {}, {0.65f, false});
    // The overlay is taken to be the host's last child. The SafePointer turns null when that
    // component is deleted, so switchOff cannot delete it twice.
    current = host->getNumChildComponents() > 0 ? host->getChildComponent (host->getNumChildComponents() - 1) : nullptr;
}

void Notices::switchOff()
{
    // Set before the tick below, which then empties the queue instead of opening the next dialog.
    off = true;
    if (current != nullptr)
        delete current.getComponent(); // closes without an answer
    current = nullptr;
    tick();
}
} // namespace kiru
