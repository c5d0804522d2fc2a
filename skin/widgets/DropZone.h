// A skin area that takes one WAV file dropped onto it and shows the loaded sample: its art
// (another frame of art once loaded), the waveform overview, the play cursor and the file name.
// A press reports at once; a popup-menu press goes to the parent.
#pragma once

#include "skin/sheets/ScaledSheet.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace halvek::drums::skin
{
class DropZone : public juce::Component, public juce::FileDragAndDropTarget
{
public:
    // A null `loaded` sheet uses `sheet` in both states.
    DropZone (std::shared_ptr<ScaledSheet> sheet, std::shared_ptr<ScaledSheet> loaded);

    std::function<void (const std::string& path)> onFileDropped;
    // The file extensions the zone accepts, ";"-separated, ignoring case.
    juce::String extensions { "wav;wave" };
    std::function<void()> onClick;
    std::shared_ptr<ScaledSheet> sheet;
    std::shared_ptr<ScaledSheet> loadedSheet;
    juce::Colour waveColour;
    juce::Colour cursorColour = juce::Colours::white;
    juce::Point<int> labelAt;
    juce::Font labelFont { 11.0f };
    juce::Colour labelColour { 0xffd2dce1 };
    std::vector<float> peaks;
    std::string label;  // empty: nothing loaded
    double cursor = -1; // play position 0..1; -1 for none

    // Stores the three and repaints, unless all three are unchanged (a not-a-number peak always
    // counts as a change). Called on every editor tick: allocates nothing when nothing changed.
    void update (const std::vector<float>& newPeaks, std::string_view newLabel, double newCursor);

    void mouseDown (const juce::MouseEvent&) override;
    void paint (juce::Graphics&) override;
    bool isInterestedInFileDrag (const juce::StringArray& files) override;
    void filesDropped (const juce::StringArray& files, int x, int y) override;

private:
    void paintWave (juce::Graphics&) const;
};
} // namespace halvek::drums::skin
