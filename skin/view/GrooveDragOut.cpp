// A groove dragged out of the skin into another program: recorded as recent, then written as a
// MIDI file into the per-user export folder and handed to the system's drag.
#include "skin/view/SkinView.h"

namespace halvek::drums::skin
{
void SkinView::dragGrooveOut (const std::string& id, juce::Component& from)
{
    if (id.empty() || ! surface.exportGroove)
        return;
    surface.noteRecentGroove (id);
    const auto file = surface.exportGroove (id);
    if (! file.existsAsFile())
        return;
    const juce::StringArray files (file.getFullPathName());
    if (startExternalDrag)
        startExternalDrag (files, from);
    else
        juce::DragAndDropContainer::performExternalDragDropOfFiles (files, false, &from, nullptr);
}
} // namespace halvek::drums::skin
