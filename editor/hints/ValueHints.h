// Value read-outs for a component tree: while a pointer is over, presses or has just touched a
// hinted control (or one has the keyboard focus, shows, or shows changes nobody caused), looks at
// every mouse and touch pointer every 30 ms (with its window's refresh), decides per pointer which
// hinted control deserves a read-out, and shows, moves or hides one popup per pointer, or hands
// the text to a callback or the status sink instead. Otherwise it polls nothing: the tree's own
// pointer events and the desktop's focus changes start the poll again. Message thread only.
#pragma once

#include "editor/hints/ValueHint.h"
#include "editor/shell/RefreshTimer.h"

#include <cstdint>
#include <map>
#include <memory>
#include <vector>

namespace halvek
{
// Marks the root of a tracker. A tracker whose root sits inside another tracker's tree shows
// nothing: the outer one shows the read-outs of the whole tree.
inline const juce::Identifier hintsRootProperty{"halvek.hintsRoot"};

class ValueHints : public RefreshTimer, public juce::MouseListener, private juce::FocusChangeListener
{
public:
    struct Pointer
    {
        int index = 0;
        juce::Point<int> position; // screen
        bool down = false;
        bool touch = false;
        juce::Component* under = nullptr;
    };

    // One per pointer: takes no clicks, stays on top, hidden when idle.
    class Popup : public juce::Component
    {
    public:
        Popup();
        void paint (juce::Graphics&) override;

        std::function<juce::Point<int> (const juce::StringArray&)> measure;
        std::function<void (juce::Graphics&, juce::Component&, juce::Rectangle<float>, const juce::String&,
                            HintSide)>
            painter;
        float gap = 2.0f;
        float margin = 0.0f;
        juce::String text;
        juce::Rectangle<float> box;
        float scale = 1.0f;
        HintSide side = below;
    };

    explicit ValueHints (juce::Component& root);
    ~ValueHints() override;

    std::function<juce::uint32()> now;
    std::function<std::vector<Pointer>()> pointers;
    std::map<int, HintTiming> timings;
    std::function<void (const juce::String&)> statusText;
    HintLook look;
    bool enabled = true;

    // One poll, as the timer runs it. A poll that finds nothing to follow stops the timer.
    void tick();
    void rescan();
    // Starts the poll (its first look at the next refresh) unless the window is out of sight or
    // another tracker shows this tree's read-outs; `hinted`, the control that woke it, if known.
    void wake (juce::Component* hinted = nullptr);
    // Polls run (read by tests).
    std::uint64_t polls() const noexcept { return pollCount; }
    // Hides and destroys every popup, then remembers the new parent weakly (null: the root).
    void setPopupParent (juce::Component* parent);
    // The popup of a pointer, or null before its first read-out.
    Popup* popupFor (int pointer) const;
    // While the window is hidden or minimised nothing can be hinted: the tick and the desktop's
    // pointer poll stop, read-outs end, and the pointers are asked where they are once it shows.
    void setWindowShowing (bool showing);

    void timerCallback() override { tick(); }
    void mouseDown (const juce::MouseEvent&) override;
    void mouseWheelMove (const juce::MouseEvent&, const juce::MouseWheelDetails&) override;
    void mouseMove (const juce::MouseEvent& event) override { notePointer (event); }
    void mouseDrag (const juce::MouseEvent& event) override { notePointer (event); }
    void mouseUp (const juce::MouseEvent& event) override { notePointer (event); }
    void mouseEnter (const juce::MouseEvent& event) override { notePointer (event); }
    void mouseExit (const juce::MouseEvent& event) override { notePointer (event); }

    static constexpr int pollMs = 30;

private:
    struct Entry
    {
        juce::WeakReference<juce::Component> component;
        juce::String text;
        juce::uint32 changedAt = 0, externalAt = 0, hoverStart = 0, hoverEnd = 0;
        bool pressed = false;
        int pointer = 0;
        juce::Point<int> anchorPoint;
    };

    const ValueHint* hintOf (const Entry&) const;
    HintTiming timingOf (const ValueHint&) const;
    juce::String currentText (const Entry&, const ValueHint&) const;
    bool isShown (size_t entry) const;
    bool visibleToRoot (const juce::Component&) const;
    bool underAnotherTracker() const;
    juce::Component* hintedAt (juce::Component* under) const;
    // The hinted control at `under` that a poll must follow, or null; hovering alone follows none
    // whose timing never shows on hover.
    juce::Component* wakesFor (juce::Component* under, bool hovering) const;
    void globalFocusChanged (juce::Component* focused) override;
    void notePointer (const juce::MouseEvent&);
    juce::Component& popupHost() const;
    void noteInteraction (const juce::MouseEvent&);
    void notePosition (const juce::MouseEvent&);
    void showReadout (Entry&, int pointer, bool forced);
    void endReadout (Entry&, const int* pointer);
    // Ends every read-out shown and forgets them.
    void endAllReadouts();

    juce::Component& root;
    std::vector<Entry> entries;
    std::map<int, size_t> shown;
    std::map<int, std::unique_ptr<Popup>> popups;
    juce::WeakReference<juce::Component> popupParent;
    std::map<int, juce::Point<int>> positions;
    std::map<int, juce::Point<int>> eventPositions; // per pointer, where its last event was
    int ticksSinceRescan = 16;
    std::uint64_t pollCount = 0;
    bool windowShowing = true;
};
} // namespace halvek
