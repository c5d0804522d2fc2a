// The generic header's controls, refresh, layout and drawing.
#include "editor/bars/HeaderBar.h"

#include "editor/presets/StepKitPreset.h"
#include "editor/shell/TestId.h"
#include "processor/drum/DrumProcessor.h"

namespace halvek::drums
{
// Wires a row of buttons and readouts to the processor in both directions: clicks run lambdas that
// act on it, and refresh polls it on each tick and writes back texts, enabled states and the note
// light. Painting and activityLit compare two times that refresh stored, so the light changes only
// when refresh is called. The hooks for collapsing, Lane and Keys are looked up at click time and
// may be installed after construction. Setup ends with setCollapsed and refresh, which fill in the
// first tooltip and texts.
HeaderBar::HeaderBar (DrumProcessor& p)
    : DrumHeader (p), processor (p), presetHost (p), bar (p.presets_), outputPeaks (p.meterPeaks),
      level (&outputPeaks)
{
    const std::pair<juce::Button*, const char*> tips[] = {
        {&kitButton, "Choose a kit from your kit folders"},
        {&previous, "Previous preset of this kit"},
        {&presetButton, "Presets: load, save, rename, import, export"},
        {&next, "Next preset of this kit"},
        {&slotA, "Snapshot A"},
        {&slotB, "Snapshot B"},
        {&undo, "Undo the last change"},
        {&redo, "Redo"},
        {&settings, "Size, rules, kit folders"},
        {&lane, "The drum lane: write and loop patterns, ask for fills"},
        {&keys, "The keyboard: see which keys play what, click to play"}};
    for (auto& [button, tip] : tips)
        button->setTooltip (tip);

    const std::pair<juce::Component*, const char*> ids[] = {
        {&kitButton, "header.kit"}, {&previous, "header.preset.prev"}, {&presetButton, "header.preset"},
        {&next, "header.preset.next"}, {&slotA, "header.slot.a"}, {&slotB, "header.slot.b"},
        {&undo, "header.undo"}, {&redo, "header.redo"}, {&settings, "header.settings"},
        {&collapse, "header.collapse"}, {&lane, "header.lane"}, {&keys, "header.keys"},
        {&master, "header.master"}, {&meter, "header.meter"}, {&status, "header.status"}};
    for (auto& [component, id] : ids)
        setTestId (*component, id);

    for (juce::Component* c : {(juce::Component*) &kitButton, (juce::Component*) &previous, (juce::Component*) &presetButton,
                               (juce::Component*) &next, (juce::Component*) &slotA, (juce::Component*) &slotB,
                               (juce::Component*) &undo, (juce::Component*) &redo, (juce::Component*) &settings,
                               (juce::Component*) &collapse})
        addAndMakeVisible (c);
    // Added without being shown; resized gives it room only once someone makes it visible.
    addChildComponent (lane);
    for (juce::Component* c : {(juce::Component*) &keys, (juce::Component*) &status, (juce::Component*) &master,
                               (juce::Component*) &meter})
        addAndMakeVisible (c);

    collapse.onClick = [this]
    {
        if (onToggleCollapsed)
            onToggleCollapsed();
    };
    kitButton.onClick = [this] { showKitMenu(); };
    previous.onClick = [this] { stepKitPreset (presetHost, bar, -1); };
    next.onClick = [this] { stepKitPreset (presetHost, bar, 1); };
    presetButton.onClick = [this] { showKitPresetMenu (presetHost, bar, presetButton); };
    slotA.onClick = [this] { processor.state_.selectSlot (0); };
    slotB.onClick = [this] { processor.state_.selectSlot (1); };
    // The list lengths are read under the state's lock, which is let go before the move.
    undo.onClick = [this] { processor.state_.jumpHistory (processor.state_.undoCount() - 1); };
    // The argument is a position in the history, not a distance: with 3 steps to undo, Undo asks
    // for 2 and Redo for 4.
    redo.onClick = [this] { processor.state_.jumpHistory (processor.state_.undoCount() + 1); };
    settings.onClick = [this] { showSettingsMenu(); };
    lane.onClick = [this]
    {
        if (onLane)
            onLane();
    };
    keys.onClick = [this]
    {
        if (onKeys)
            onKeys();
    };

    status.setTooltip ("CPU use, voices playing, samples in memory");
    status.setJustificationType (juce::Justification::centredRight);
    status.setFont (juce::Font (12.0f));
    status.setInterceptsMouseClicks (false, false);
    level.releaseTime = 0.3f;
    meter.levelSource = &level;

    useKitFolders (bar, [this]
                   {
                       const auto* kit = processor.kitHost_.current();
                       return kit != nullptr ? juce::String (kit->kit.name) : juce::String();
                   });
    setCollapsed (false);
    // Taken before the first refresh, so notes counted before the header existed do not light it.
    activityCount = processor.noteOnCount.load();
    // statusAtMs starts far in the past, so even time 0 passes the 250 ms gate and the preset
    // label and readout are filled at once.
    refresh (0.0);
}

// The dialog and the chooser go while the rest of the header is still whole, and the meter drops
// its pointer to level before either is destroyed.
HeaderBar::~HeaderBar()
{
    saveDialog.reset();
    chooser.reset();
    meter.levelSource = nullptr;
}

void HeaderBar::setCollapsed (bool collapsed)
{
    const int direction = collapsed ? halvek::DirectionButton::down : halvek::DirectionButton::up;
    if (collapse.direction != direction)
    {
        collapse.direction = direction;
        collapse.repaint();
    }
    // Set outside the check above, because the first call finds the direction already up and still
    // has to supply the tooltip.
    collapse.setTooltip (collapsed ? "Show the whole plug-in" : "Collapse to this bar");
}

void HeaderBar::showSettingsMenu()
{
    showMenuUnder (settings, {true, true});
}

void HeaderBar::refresh (double nowMs)
{
    // Stored first: paint and activityLit judge the light against this time, not against a clock
    // of their own.
    lastTick = nowMs;
    level.tick (nowMs);
    meter.repaint();

    auto& host = processor.kitHost_;
    juce::String kitText;
    // Tested before the current kit, so the button reports the load even if current() still
    // answers a kit.
    if (host.status.load() == KitHost::loadingKit)
        kitText = "Loading " + juce::String (processor.kitLabel()) + "...";
    else if (const auto* kit = host.current(); kit != nullptr && ! kit->kit.name.empty())
        kitText = juce::String (kit->kit.name);
    else
        kitText = "Choose a kit";
    if (kitButton.getButtonText() != kitText)
        kitButton.setButtonText (kitText);

    auto& state = processor.state_;
    undo.setEnabled (state.undoCount() > 0);
    redo.setEnabled (state.redoCount() > 0);
    // Without a notification, since a toggle that sent one would run onClick and select the slot
    // again.
    slotA.setToggleState (state.activeSlot() == 0, juce::dontSendNotification);
    slotB.setToggleState (state.activeSlot() == 1, juce::dontSendNotification);

    // Comparing counts catches notes that came and went between two ticks. A change seen at 1000
    // ms keeps the light on until a tick at 1100 or later, and another note before then extends
    // it.
    if (const int count = processor.noteOnCount.load(); count != activityCount)
    {
        activityCount = count;
        litUntilMs = nowMs + 100.0;
    }
    // Four updates a second keep the numbers readable; the preset label shares the gate and can
    // lag by as much.
    if (nowMs - statusAtMs >= 250.0)
    {
        statusAtMs = nowMs;
        const auto label = bar.buttonLabel();
        if (presetButton.getButtonText() != label)
            presetButton.setButtonText (label);
        status.setText (loadReadout (processor.renderLoad.load(), processor.voiceCount.load(), sampleMemoryMegabytes (processor)),
                        juce::dontSendNotification);
    }
    repaint (light);
}

void HeaderBar::paint (juce::Graphics& g)
{
    g.setGradientFill (juce::ColourGradient::vertical (juce::Colour (0xff26272b), 0.0f, juce::Colour (0xff17181b),
                                                       (float) getHeight()));
    g.fillAll();
    g.setColour (juce::Colours::black);
    g.fillRect (0, getHeight() - 1, getWidth(), 1);
    g.setColour (litUntilMs > lastTick ? juce::Colour (0xffdf9f60) : juce::Colour (0xff3a3b40));
    g.fillEllipse (light.toFloat());
}

void HeaderBar::resized()
{
    // Each step takes at most its width and never more than is left; null steps are gaps.
    struct Step
    {
        juce::Component* control;
        int width;
    };
    auto area = getLocalBounds().reduced (6, 5);
    // Steps are listed from the outer edge inwards, so with fromLeft false the first one ends up
    // rightmost. With 50 pixels left, a 70-pixel step gets 50 and the ones after it get 0.
    const auto place = [&area] (std::initializer_list<Step> steps, bool fromLeft)
    {
        for (const auto& step : steps)
        {
            const int width = juce::jmin (step.width, area.getWidth());
            const auto r = fromLeft ? area.removeFromLeft (width) : area.removeFromRight (width);
            if (step.control != nullptr)
                step.control->setBounds (r);
        }
    };
    place ({{&kitButton, 150}, {nullptr, 12}, {&previous, 22}, {nullptr, 4}, {&presetButton, 190}, {nullptr, 4},
            {&next, 22}, {nullptr, 4}, {&slotA, 24}, {nullptr, 4}, {&slotB, 24}, {nullptr, 12}, {&undo, 46},
            {nullptr, 4}, {&redo, 46}, {nullptr, 4}},
           true);
    // The order of these calls is the priority when space is short: the left group is served
    // first, the meter and fader last. In a bar 1000 wide, 988 remain inside the margins; the left
    // group takes 572 and the right side 280 without Lane, leaving 136 for the light's column and
    // the readout.
    place ({{&collapse, 26}, {nullptr, 4}, {&settings, 70}, {nullptr, 4}}, false);
    if (lane.isVisible())
        place ({{&lane, 56}, {nullptr, 4}}, false);
    if (keys.isVisible())
        place ({{&keys, 56}, {nullptr, 4}}, false);
    // The meter's two bars need room beside its 2-pixel frame and 1-pixel cells.
    place ({{nullptr, 4}, {&meter, 12}, {nullptr, 2}, {&master, 90}, {nullptr, 8}}, false);

    const auto column = area.removeFromLeft (juce::jmin (10, area.getWidth()));
    // Centres the 8-pixel light in its column: at the preferred height of 36 the column is 26
    // high, so the light sits 9 below its top, at y 14.
    light = {column.getX() + (column.getWidth() - 8) / 2, column.getY() + (column.getHeight() - 8) / 2, 8, 8};
    status.setBounds (area);
    // Squeezed out by a narrow bar: nothing of it shows, and its scaled area cannot touch the fader.
    status.setVisible (area.getWidth() > 0);
}
} // namespace halvek::drums
