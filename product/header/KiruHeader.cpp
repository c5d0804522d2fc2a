// The product header's construction, its per-tick refresh and its menu.
#include "product/header/KiruHeader.h"

#include "editor/presets/KitPresetMenu.h"
#include "editor/presets/StepKitPreset.h"
#include "editor/shell/TestId.h"
#include "processor/drum/DrumProcessor.h"

#include <algorithm>
#include <cmath>

namespace kiru
{
namespace
{
// Builds the product header and keeps it in step with the processor by polling. The constructor
// wires the buttons to the kit callback, the preset functions and the processor's undo history and
// slots; refresh, called with the time in milliseconds, then reads the state back and updates the
// controls. Most values are compared with what was last shown, so an idle header repaints little.
// A click therefore does not alter a button's look directly: the next refresh shows its result.
// The owner supplies optional callbacks, which are tested before each use.
juce::Path menuIcon()
{
    juce::Path p;
    for (const float y : {0.0f, 6.0f, 12.0f})
    {
        p.startNewSubPath (0.0f, y);
        p.lineTo (16.0f, y);
    }
    return p;
}

// Rounds a meter length to a quarter pixel so that tiny movements cause no repaint: 10.3 gives
// 41.2, then 41, then 10.25.
float quarterPixel (float length)
{
    return std::round (length * 4.0f) / 4.0f; // halves away from zero
}
} // namespace

const juce::StringArray& KiruHeader::kitIds()
{
    // The order here is the order of the kit buttons. Each id is also the button's name, which
    // must equal the kit's name for the button to show as selected.
    static const juce::StringArray ids{"TeskGrande", "TeskGroove"};
    return ids;
}

KiruHeader::KiruHeader (halvek::drums::DrumProcessor& p)
    : DrumHeader (p), processor (p), presetHost (p), bar (p.presets_), menu (menuIcon()),
      outputPeaks (p.meterPeaks), meter (&outputPeaks)
{
    fader.stepSize = 0.5;
    fader.fineStepSize = 0.1;

    for (const auto& id : kitIds())
    {
        auto button = std::make_unique<KitButton> (id);
        button->setTooltip ("Load " + id);
        // The id is captured by copy, since the lambda outlives the loop. The callback is looked
        // up at click time, so it can be set after construction.
        button->onClick = [this, id]
        {
            if (onKitClicked)
                onKitClicked (id);
        };
        halvek::setTestId (*button, "header.kit." + id.toLowerCase());
        addAndMakeVisible (*button);
        kitButtons.push_back (std::move (button));
    }

    halvek::drums::useKitFolders (bar, [this]
                                  {
                                      // Asked anew on each call because the current kit can change
                                      // or be absent; without one the name is empty.
                                      const auto* kit = processor.kitHost_.current();
                                      return kit != nullptr ? juce::String (kit->kit.name) : juce::String();
                                  });

    preset.onClick = [this] { halvek::drums::showKitPresetMenu (presetHost, bar, preset); };
    halvek::setTestId (preset, "header.preset");
    addAndMakeVisible (preset);

    previous.setTooltip ("Previous preset");
    next.setTooltip ("Next preset");
    previous.onClick = [this] { halvek::drums::stepKitPreset (presetHost, bar, -1); };
    next.onClick = [this] { halvek::drums::stepKitPreset (presetHost, bar, 1); };
    addAndMakeVisible (previous);
    addAndMakeVisible (next);
    halvek::setTestId (previous, "header.preset.prev");
    halvek::setTestId (next, "header.preset.next");

    // The history of the active slot, and the two slots; the refresh enables and ticks them.
    undo.onClick = [this] { processor.state_.undo(); };
    redo.onClick = [this] { processor.state_.redo(); };
    slotA.setTooltip ("Snapshot A");
    slotB.setTooltip ("Snapshot B");
    slotA.onClick = [this] { processor.state_.selectSlot (0); };
    slotB.onClick = [this] { processor.state_.selectSlot (1); };
    for (auto [button, id] : {std::pair<juce::Button*, const char*>{&undo, "header.undo"},
                              {&redo, "header.redo"},
                              {&slotA, "header.slot.a"},
                              {&slotB, "header.slot.b"}})
    {
        halvek::setTestId (*button, id);
        addAndMakeVisible (*button);
    }

    fader.setTooltip ("Master volume. The meter lights red when the output clips.");
    // A double click, or a single click with Alt held, returns the fader to 0 dB.
    fader.setDoubleClickReturnValue (true, 0.0, juce::ModifierKeys::altModifier);
    meter.releaseTime = 0.3f;
    // The fader only borrows the meter; the destructor takes the pointer back.
    fader.meter = &meter;
    halvek::setTestId (fader, "header.master");
    addAndMakeVisible (fader);

    menu.setTooltip ("Menu: Manage Kits, Settings and About");
    menu.onClick = [this] { showSettingsMenu(); };
    halvek::setTestId (menu, "header.settings");
    addAndMakeVisible (menu);

    setCollapsed (false);
    // Set before the first refresh, which would otherwise report the preset already active as a
    // change.
    lastPresetId = activePresetId();
    refresh (0.0);
}

KiruHeader::~KiruHeader()
{
    // Cleared first, so the fader holds no pointer to a destroyed meter whichever member goes
    // first.
    fader.meter = nullptr;
}

juce::String KiruHeader::activePresetId() const
{
    const auto& id = processor.presets_.activeSlot().id;
    // The prefix keeps a factory and a user preset with the same path apart, so switching between
    // them counts as a change.
    return (id.kind == halvek::PresetId::factory ? "factory:" : "user:") + id.path;
}

juce::String KiruHeader::shownKit() const
{
    // The owner's callback takes precedence over the loaded kit. An empty result selects no kit
    // button.
    if (kitToShow)
        return kitToShow();
    const auto* kit = processor.kitHost_.current();
    return kit != nullptr ? juce::String (kit->kit.name) : juce::String();
}

juce::String KiruHeader::presetText()
{
    return halvek::drums::presetText (bar, processor.kitHost_.current() != nullptr, processor.presetAccess(), kitForPresets,
                                      textCache);
}

void KiruHeader::showSettingsMenu()
{
    // Runs before the menu opens, so the owner can bring its state up to date first.
    if (beforeSettingsMenu)
        beforeSettingsMenu();
    // The product header lists no folders: its kits live in the Kit Manager's library folder.
    showMenuUnder (menu, {false, false});
}

void KiruHeader::refreshHistory()
{
    auto& state = processor.state_;
    const int undos = state.undoCount(), redos = state.redoCount(), slot = state.activeSlot();
    undo.setEnabled (undos > 0);
    redo.setEnabled (redos > 0);
    // The slot is compared as well, because both slots can have equal counts but different steps.
    if (undos != shownUndos || redos != shownRedos || slot != shownSlot)
    {
        // The tip names the step a click takes back or again (each list's newest step is last).
        shownUndos = undos;
        shownRedos = redos;
        shownSlot = slot;
        // The count check keeps the index from becoming -1 when a list is empty.
        const auto undoLabel = undos > 0 ? state.undoLabels()[undos - 1] : juce::String();
        const auto redoLabel = redos > 0 ? state.redoLabels()[redos - 1] : juce::String();
        undo.setTooltip (undoLabel.isNotEmpty() ? "Undo " + undoLabel
                                                : juce::String ("Undo the last change"));
        redo.setTooltip (redoLabel.isNotEmpty() ? "Redo " + redoLabel : juce::String ("Redo"));
    }
    for (auto* button : {&slotA, &slotB})
        if (const bool selected = (button == &slotA ? 0 : 1) == slot; selected != button->selected)
        {
            button->selected = selected;
            button->repaint();
        }
}

void KiruHeader::refresh (double nowMs)
{
    // Comes first, because the lengths and clip flags read below belong to this tick.
    meter.tick (nowMs);

    const auto lengths = fader.meterLengths();
    const std::pair<float, float> quantised{quarterPixel (lengths.first), quarterPixel (lengths.second)};
    if (quantised != fader.shownLengths)
    {
        fader.shownLengths = quantised;
        fader.repaint();
    }

    if (std::any_of (meter.clipFlags.begin(), meter.clipFlags.end(), [] (auto f) { return f != 0; }))
    {
        // The flags are cleared once seen, so only a new clip extends the light. A clip seen at
        // 10000 ms keeps it lit until 11500 ms.
        std::fill (meter.clipFlags.begin(), meter.clipFlags.end(), std::uint8_t (0));
        std::fill (meter.clipCounts.begin(), meter.clipCounts.end(), 0);
        clipLitUntilMs = nowMs + 1500.0;
    }
    if (const bool lit = clipLitUntilMs > nowMs; lit != clipShown)
    {
        clipShown = lit;
        fader.clipLit = lit;
        fader.repaint();
    }

    const auto kit = shownKit();
    const bool blocked = kitControlsBlocked ? kitControlsBlocked() : false;
    for (auto& button : kitButtons)
    {
        // Compares the name, which is the full id, and not the shortened text on the button.
        if (const bool selected = button->getName() == kit; selected != button->selected)
        {
            button->selected = selected;
            button->repaint();
        }
        // Equality means the button is in the wrong state: enabled while blocked, or disabled
        // while free. The tooltip goes while a click can do nothing.
        if (button->isEnabled() == blocked)
        {
            button->setEnabled (! blocked);
            button->setTooltip (blocked ? juce::String() : "Load " + button->getName());
        }
    }
    for (juce::Component* c : {(juce::Component*) &preset, (juce::Component*) &previous, (juce::Component*) &next})
        if (c->isEnabled() == blocked)
            c->setEnabled (! blocked);
    // The component names hold the same words as the tips, so they can restore them after a block.
    previous.setTooltip (blocked ? juce::String() : previous.getName());
    next.setTooltip (blocked ? juce::String() : next.getName());

    preset.setText (presetText());
    refreshHistory();

    if (const auto id = activePresetId(); id != lastPresetId)
    {
        // Stored before the callback runs, so a refresh made from inside it does not report the
        // same change again.
        lastPresetId = id;
        if (onPresetChanged)
            onPresetChanged();
    }

    if (const bool attention = menuAttention ? menuAttention() : false; attention != menu.attention)
    {
        menu.attention = attention;
        menu.repaint();
    }

    // The value's text is made again only when the value moved.
    if (const double v = fader.getValue(); v != faderTextValue)
    {
        faderTextValue = v;
        // Within 0.01 of the minimum the text is "-inf" without a unit; otherwise it has one
        // decimal, so -6.02 reads "-6.0 dB".
        faderText = v <= fader.getMinimum() + 0.01 ? juce::String ("-inf") : juce::String (v, 1) + " dB";
    }
    const auto& text = faderText;
    const bool over = fader.isMouseOver (true);
    const bool pressed = fader.isMouseButtonDown();
    // A press on the fader keeps the value shown after release until the pointer leaves. While a
    // drag runs outside the fader the latch is off, but pressed still shows the value.
    fader.pressLatch = over && (fader.pressLatch || pressed);
    const bool shown = pressed || fader.pressLatch;
    if (text != fader.valueText || shown != fader.valueShown)
    {
        fader.valueText = text;
        fader.valueShown = shown;
        // The value is drawn by the header itself, so the masterLabel area is repainted here and
        // not the fader.
        repaint (masterLabel);
    }
}
} // namespace kiru
