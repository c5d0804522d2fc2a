// The audio card's channel lists: the device's input and output channels as two side-by-side lists
// of ticks. A list keeps at most as many channels active as the instrument's bus has: ticking one
// more switches off the channel that was switched on earliest. Message thread.
#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <memory>
#include <vector>

namespace halvek
{
// The text form of a channel set: the set bits' numbers, ascending, joined by ",".
juce::String channelsText (const juce::BigInteger& channels);
// Reads the text form: splits at ",", skips blank pieces, reads each other piece's leading digits
// (none reads as 0) and sets that bit; negative numbers and numbers above 4095 set nothing.
juce::BigInteger channelsFromText (const juce::String& text);

class ChannelList : public juce::Component
{
public:
    class Tick;

    // The thin scroll bar of the list.
    class BarLook : public juce::LookAndFeel_V4
    {
    public:
        void drawScrollbar (juce::Graphics&, juce::ScrollBar&, int x, int y, int width, int height,
                            bool isScrollbarVertical, int thumbStartPosition, int thumbSize, bool isMouseOver,
                            bool isMouseDown) override;
        int getMinimumScrollbarThumbSize (juce::ScrollBar&) override;
    };

    ChannelList (const juce::String& title, const juce::StringArray& names,
                 std::function<juce::BigInteger()> channels,
                 std::function<void (juce::BigInteger)> setChannels, int maxChannels, bool isInput);
    ~ChannelList() override;

    // A channel's label: its name trimmed, or "Input n" / "Output n" (counted from 1) for a name
    // that is blank or only digits.
    static juce::String channelLabel (const juce::StringArray& names, int index, bool isInput);
    // The set after switching one channel on or off; `order` holds the active channels, earliest
    // first, and is brought up to date. Channels active but not in `order` count as switched on
    // before every channel in it, the higher-numbered first.
    static juce::BigInteger toggledChannels (juce::BigInteger current, std::vector<int>& order, int channel,
                                             bool on, int maxChannels);

    // The list's text: the look's regular face at 14 × its text scale, else a plain 14-point font.
    juce::Font font() const;
    // Switches a channel as a click on its tick does.
    void toggle (int index);

    const std::vector<std::unique_ptr<Tick>>& ticks() const { return tickList; }
    bool needsScroll() const { return scrolls; }
    juce::Rectangle<float> boxArea() const { return box; }
    juce::Viewport& viewport() { return view; }
    bool isInputList() const { return isInput; }

    void parentHierarchyChanged() override;
    void lookAndFeelChanged() override;
    void paint (juce::Graphics&) override;
    void resized() override;

private:
    void applyBarLook();

    bool scrolls = false;
    juce::Rectangle<float> box;
    BarLook look;
    juce::String title;
    std::function<juce::BigInteger()> channels;
    std::function<void (juce::BigInteger)> setChannels;
    int maxChannels = 0;
    bool isInput = false;
    std::vector<int> order;
    juce::Viewport view;
    juce::Component content;
    std::vector<std::unique_ptr<Tick>> tickList;
};

class ChannelList::Tick : public juce::Button
{
public:
    Tick (ChannelList& list, int index, const juce::String& label);

    int channel() const { return index; }
    bool isOn() const;

    void mouseEnter (const juce::MouseEvent&) override;
    void mouseExit (const juce::MouseEvent&) override;

protected:
    void clicked() override;
    void paintButton (juce::Graphics&, bool highlighted, bool down) override;

private:
    ChannelList& list;
    int index;
};

// The inputs list (when there is one) beside the outputs list.
class ChannelLists : public juce::Component
{
public:
    explicit ChannelLists (std::vector<std::unique_ptr<ChannelList>> lists);

    const std::vector<std::unique_ptr<ChannelList>>& lists() const { return owned; }
    void resized() override;

private:
    std::vector<std::unique_ptr<ChannelList>> owned;
};
} // namespace halvek
