// The product editor's presenter of user notices: takes every notice from the processor's notice
// centre (except the loaded kit's content-version notices, which are only marked shown) and shows
// them one at a time, oldest first, as an "OK" dialog in the editor's dialog layer, only while
// nothing else is shown there. Message thread only.
#pragma once

#include "core/notices/MessageCenter.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <deque>

namespace kiru
{
class Notices
{
public:
    Notices (halvek::MessageCenter& centre, juce::Component& host);
    // Hands notices not yet shown back to the centre.
    ~Notices();

    Notices (const Notices&) = delete;
    Notices& operator= (const Notices&) = delete;

    bool present (const halvek::Notice& notice);
    void tick();
    // Closes a notice on screen and marks every later notice shown without showing it.
    void switchOff();

    // Titles of every notice accepted for showing, in order.
    const juce::StringArray& presented() const { return presentedTitles; }
    bool isOff() const { return off; }
    std::size_t waiting() const { return queue.size(); }

private:
    halvek::MessageCenter& centre;
    juce::Component::SafePointer<juce::Component> host;
    std::deque<halvek::Notice> queue;
    juce::Component::SafePointer<juce::Component> current;
    juce::StringArray presentedTitles;
    bool off = false;
};
} // namespace kiru
