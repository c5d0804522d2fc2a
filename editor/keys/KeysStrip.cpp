// The keys strip's construction, its note and pedal output to the processor, its layout and the
// painting of its background and pedal panel.
#include "editor/keys/KeysStrip.h"

#include "editor/keys/KeysDrawing.h"
#include "editor/shell/TestId.h"
#include "processor/drum/DrumProcessor.h"

#include <cmath>

namespace halvek::drums
{
namespace
{
// layout() places the keyboard at 144, which is this plus the 18 of the down arrow, so the two
// must change together.
constexpr int leftPart = 126; // pedal panel, pills and pedal
} // namespace

// The keyboard member takes a reference to keyboardState while the strip is being built, so the
// state must stay declared before it.
KeysStrip::KeysStrip (DrumProcessor& owner) : processor (owner)
{
    // Presses on the keyboard reach the processor by this route: the keyboard changes the state,
    // and the state calls handleNoteOn and handleNoteOff.
    keyboardState.addListener (this);

    // Must agree with the 3 in keyText and the `note / 12 - 2` painted on the C keys, which all
    // put note 60 at octave 3.
    keyboard.setOctaveForMiddleC (3);
    keyboard.setAvailableRange (0, 127);
    keyboard.setBlackNoteLengthProportion (0.6f);
    keyboard.setColour (juce::MidiKeyboardComponent::keySeparatorLineColourId, juce::Colour (0xff2c2f34));
    keyboard.setScrollButtonsVisible (false);
    keyboard.setWantsKeyboardFocus (false);
    keyboard.setMouseClickGrabsKeyboardFocus (false);
    addAndMakeVisible (keyboard);

    zoom = processor.state_.keysZoom.get();

    pedal.setRange (0.0, 127.0, 1.0);
    // The controller number is read on each change, so a new hihatCC applies from the next move.
    // The whole strip is repainted because the large icon, the number and the keys' pedal icons
    // all follow the value.
    pedal.onValueChange = [this]
    {
        processor.injectController (processor.state_.hihatCC.get(), (int)std::lround (pedal.getValue()));
        repaint();
    };
    addAndMakeVisible (pedal);

    octaveDown.setTooltip ("Octave down");
    octaveUp.setTooltip ("Octave up");
    octaveDown.onClick = [this] { scrollOctave (false); };
    octaveUp.onClick = [this] { scrollOctave (true); };
    addAndMakeVisible (octaveDown);
    addAndMakeVisible (octaveUp);

    mapChoice.label = "Drum map";
    // `label` is a plain field, so setting it repaints nothing by itself.
    mapChoice.repaint();
    mapChoice.onClick = [this] { showMapMenu(); };

    zoomOutPill.setTooltip ("Show more octaves");
    zoomInPill.setTooltip ("Show fewer octaves");
    // Clamping before the step keeps the result within the 3 to 10 octaves layout() accepts: 8
    // becomes 9, and 10 stays 10. This writes the stored setting, while layout() works from the
    // `zoom` field.
    zoomOutPill.onClick = [this]
    { processor.state_.keysZoom.set (std::max (std::min (octavesShown, 9), 2) + 1, {}); };
    zoomInPill.onClick = [this]
    { processor.state_.keysZoom.set (std::max (std::min (octavesShown, 11), 4) - 1, {}); };
    addAndMakeVisible (mapChoice);
    addAndMakeVisible (zoomOutPill);
    addAndMakeVisible (zoomInPill);

    learnPill.setTooltip ("Learn: click, then move your hi-hat pedal.");
    invertPill.setTooltip ("Invert: use this if the hi-hat opens when you press the pedal.");
    learnPill.onClick = [this] { processor.surface.drumMaps.toggleControllerLearn(); };
    invertPill.onClick = [this]
    {
        // Both hooks are checked first, so a click does nothing while either is unset.
        auto& maps = processor.surface.drumMaps;
        if (maps.invertCC && maps.setInvertCC)
            maps.setInvertCC (!maps.invertCC());
    };
    addAndMakeVisible (learnPill);
    addAndMakeVisible (invertPill);

    // The editor tags the strip itself ("keys").
    setTestId (keyboard, "keys.keyboard");
    setTestId (pedal, "keys.pedal");
    setTestId (learnPill, "keys.learn");
    setTestId (invertPill, "keys.invert");
    setTestId (mapChoice, "keys.map");
    setTestId (zoomOutPill, "keys.zoomOut");
    setTestId (zoomInPill, "keys.zoomIn");
    setTestId (octaveDown, "keys.octaveDown");
    setTestId (octaveUp, "keys.octaveUp");
}

KeysStrip::~KeysStrip()
{
    // The members outlive the destructor's body, so the state still exists here.
    keyboardState.removeListener (this);
}

void KeysStrip::handleNoteOn (juce::MidiKeyboardState*, int, int note, float velocity)
{
    // Scales 0..1 to MIDI velocity, so 0.5 becomes 64. The floor of 1 matters because a MIDI
    // note-on with velocity 0 means note-off.
    processor.injectNoteOn (note, juce::jlimit (1, 127, (int)std::lround (velocity * 127.0f)));
    keyboard.showNote (note);
}

void KeysStrip::handleNoteOff (juce::MidiKeyboardState*, int, int note, float)
{
    processor.injectNoteOff (note);
    keyboard.showNote (note);
}

juce::String KeysStrip::keyText (int note)
{
    if (note < 0)
        return "----";
    return juce::MidiMessage::getMidiNoteName (note, true, true, 3);
}

float KeysStrip::pedalOpening() const
{
    const float o = (float)pedal.getValue() / 127.0f;
    return inverted ? 1.0f - o : o;
}

void KeysStrip::resized()
{
    const int w = getWidth(), h = getHeight();
    // The pedal's column is the last 24 units of the left part. At full width the pedal spans x
    // 102 to 118, leaving 8 before the down arrow.
    const int l = std::min (w, leftPart), p = std::min (w, 24);
    pedal.setBounds (l - p, 8, std::max (p, 8) - 8, std::max (h - 16, 0));
    // Subtracting after the max keeps a narrow strip from giving a negative width. At full width
    // this is 52, which ends 4 units before the pedal's column.
    const int pillWidth = std::max (l - p - 46, 4) - 4;
    learnPill.setBounds (46, (h - 58) / 2, pillWidth, 27);
    invertPill.setBounds (46, (h - 58) / 2 + 31, pillWidth, 27);
    layout();
}

// Keeps the top of the range at note 119 unless a label sits at 120 or above. For 8 octaves the
// lowest note may be 24, or 36 with such a label; applyRange then cuts the end at 127.
int KeysStrip::maxLowest (int octaves) const
{
    return (highestLabelledNote < 120 ? 120 : 132) - 12 * octaves;
}

void KeysStrip::layout()
{
    // Without any label this stays at 81, which maxLowest treats like any other value below 120.
    highestLabelledNote = 81;
    for (int n = 127; n >= 0; --n)
        if (!labels[(std::size_t)n].empty())
        {
            highestLabelledNote = n;
            break;
        }
    const int w = getWidth(), h = getHeight();
    const int a = std::max (w - leftPart, 124);
    // The keyboard gets a - 160 units, so there is no room for it here. Leaving before
    // octavesShown is set means the first layout with room still counts as the first.
    if (a <= 160)
        return;
    const int octaves = juce::jlimit (3, 10, zoom <= 0 ? 8 : zoom);
    // The first layout starts at note 0, whatever lowestNote held before.
    if (octavesShown == 0)
        lowestNote = 0;
    else if (octaves != octavesShown)
    {
        // Moves by half the difference, in whole octaves, to keep the middle in view: 8 to 6
        // octaves raises the lowest note by 12. The division drops the remainder, so 8 to 7 leaves
        // it where it is.
        lowestNote += 12 * ((octavesShown - octaves) / 2);
        lowestNote = std::min (std::max (lowestNote, 0), maxLowest (octaves));
    }
    octavesShown = octaves;

    const int hh = std::max (h - 1, 1) - 1;
    octaveDown.setBounds (leftPart, 1, 18, hh);
    keyboard.setBounds (144, 1, a - 160, hh);
    // Seven white keys per octave fill the width exactly. In a strip 1000 wide, 714 units over 8
    // octaves make keys of 12.75; the fraction is dealt with when the keys are drawn.
    keyboard.setKeyWidth ((float)(a - 160) / (float)(octaves * 7));
    octaveUp.setBounds (a - 16, 1, 18, hh);

    const int x = a + 10;
    const int rem = std::max (w - a - 30, 0);
    // Centres two rows of 27 with a gap of 4, level with the learn and invert pills: at height 100
    // the rows start at 21 and 52.
    const int top = (std::max (h - 12, 0) - 58) / 2;
    mapChoice.setBounds (x, top + 6, rem, 27);
    const int y = top + 37;
    zoomIconArea = {x, y, std::min (rem, 22), 27};
    // Shares out the zoom row from left to right. Past the early return `rem` is 96, which gives
    // 22 for the icon, a gap of 4, 33 for the first pill, another 4 and 33 for the second.
    int r = rem - zoomIconArea.getWidth();
    int left = zoomIconArea.getRight();
    const int gap1 = std::min (r, 4);
    r -= gap1;
    left += gap1;
    const int outWidth = std::min (r, (r - 4) / 2);
    zoomOutPill.setBounds (left, y, std::max (outWidth, 0), 27);
    r -= std::max (outWidth, 0);
    left += std::max (outWidth, 0);
    const int gap2 = std::min (r, 4);
    r -= gap2;
    left += gap2;
    zoomInPill.setBounds (left, y, std::max (r, 0), 27);
    applyRange (octaves);
}

void KeysStrip::applyRange (int octaves)
{
    const int limit = std::max (maxLowest (octaves), 0);
    lowestNote = juce::jlimit (0, limit, lowestNote);
    // The end is inclusive and stops at the last MIDI note: 8 octaves from 24 show 24 to 119, and
    // from 36 they show 36 to 127.
    keyboard.setAvailableRange (lowestNote, std::min (lowestNote + 12 * octaves, 128) - 1);
    octaveDown.setEnabled (lowestNote > 0);
    // Enabled only if another step up would move the range.
    octaveUp.setEnabled (std::min (limit, lowestNote + 12) != lowestNote);
}

void KeysStrip::scrollOctave (bool up)
{
    // The start at 0, the steps and the limits are all multiples of 12, so scrolling keeps a C at
    // the left edge.
    const int limit = std::max (maxLowest (octavesShown), 0);
    if (up)
        lowestNote = std::min (limit, lowestNote + 12);
    else
        lowestNote = lowestNote < 12 ? 0 : std::min (limit, lowestNote - 12);
    applyRange (octavesShown);
}

void KeysStrip::paint (juce::Graphics& g)
{
    const int w = getWidth(), h = getHeight();
    g.fillAll (juce::Colour (0xff15171a));
    g.setColour (juce::Colour (0xff2a2d31));
    g.fillRect (0, 0, w, 1);

    const int panelHeight = std::max (h - 12, 0);
    // This column ends at x 46, where the learn and invert pills begin. The icon takes its height
    // first, then the label at the bottom, and the value gets the rest: at height 100 that is 28,
    // 15 and 45. In a low strip the value's box shrinks to nothing first.
    const juce::Rectangle<int> area (4, 6, 42, panelHeight);
    const int iconHeight = std::min (panelHeight, 28);
    const auto iconBox = area.withHeight (iconHeight).toFloat();
    g.setColour (juce::Colour (0xff5fd0a5));
    g.fillPath (keys::hihatIcon (iconBox, pedalOpening()));

    const int labelHeight = std::min (panelHeight - iconHeight, 15);
    const auto labelBox = area.withTop (area.getBottom() - labelHeight);
    g.setFont (keys::boldFont (13.0f));
    g.setColour (juce::Colour (learnBlink ? 0xffc9a04a : 0xff8a9099));
    g.drawText (learnBlink ? juce::String ("LEARN") : "CC " + juce::String (shownCC), labelBox,
                juce::Justification::centred, true);

    const auto valueBox = area.withTop (area.getY() + iconHeight).withBottom (labelBox.getY());
    g.setFont (keys::boldFont (19.0f));
    g.setColour (juce::Colour (0xffe6e8eb));
    g.drawText (juce::String ((int)std::lround (pedal.getValue())), valueBox, juce::Justification::centred,
                true);

    // zoomIconArea is no component, only the place layout() reserves in the zoom row, so the strip
    // paints the figure itself.
    keys::drawMagnifier (g, zoomIconArea);
}
} // namespace halvek::drums
