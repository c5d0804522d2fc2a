// The strip under the editor's pages that shows the drum map on a piano keyboard: each key in the
// colour and name of the piece it plays, lit for a moment when hit; a click plays the kit, a
// right-click reassigns the key. Beside it the hi-hat pedal (slider, learn, invert), octave arrows,
// the drum-map chooser and the zoom pills. The editor calls `tick` at 60 Hz while it is visible.
// Message thread only.
#pragma once

#include "editor/slider/Slider.h"

#include <juce_audio_utils/juce_audio_utils.h>

#include <array>
#include <cstdint>
#include <functional>
#include <string>

namespace halvek::drums
{
class DrumProcessor;

class KeysStrip : public juce::Component, public juce::MidiKeyboardState::Listener
{
public:
    class Keyboard : public juce::MidiKeyboardComponent, public juce::TooltipClient
    {
    public:
        Keyboard (KeysStrip& owner);
        void mouseMove (const juce::MouseEvent&) override;
        void mouseExit (const juce::MouseEvent&) override;
        void mouseDown (const juce::MouseEvent&) override;
        void mouseDrag (const juce::MouseEvent&) override;
        void mouseUp (const juce::MouseEvent&) override;
        void drawWhiteNote (int note, juce::Graphics&, juce::Rectangle<float> area, bool isDown, bool isOver,
                            juce::Colour lineColour, juce::Colour textColour) override;
        void drawBlackNote (int note, juce::Graphics&, juce::Rectangle<float> area, bool isDown, bool isOver,
                            juce::Colour noteFillColour) override;
        juce::String getWhiteNoteText (int) override { return {}; }
        juce::String getTooltip() override;
        // Repaints a key whose note went on or off in the strip's state.
        void showNote (int note);
        // The note under a point of the keyboard, -1 when none.
        int noteAt (juce::Point<float> position) const;

    private:
        static bool menuPress (const juce::MouseEvent&);
        bool lit (int note) const;
        KeysStrip& strip;
    };

    class Pedal : public halvek::Slider
    {
    public:
        Pedal();
        void paint (juce::Graphics&) override;
    };

    class Stepper : public juce::Button
    {
    public:
        explicit Stepper (bool isUp);
        void paintButton (juce::Graphics&, bool highlighted, bool down) override;
        bool up;
    };

    class Pill : public juce::Button
    {
    public:
        explicit Pill (const juce::String& name);
        void paintButton (juce::Graphics&, bool highlighted, bool down) override;
        bool on = false;
    };

    class Choice : public juce::Button
    {
    public:
        Choice();
        void paintButton (juce::Graphics&, bool highlighted, bool down) override;
        juce::String label;
    };

    explicit KeysStrip (DrumProcessor& processor);
    ~KeysStrip() override;

    void paint (juce::Graphics&) override;
    void resized() override;
    void handleNoteOn (juce::MidiKeyboardState*, int channel, int note, float velocity) override;
    void handleNoteOff (juce::MidiKeyboardState*, int channel, int note, float velocity) override;

    // The editor's 60 Hz step: labels, pedal, learn blink, hit lights, zoom and the status text.
    void tick (double nowMs);
    // Labels, colours and kinds from the processor's map in effect, then a layout.
    void relabel();
    // Places the keyboard, the arrows and the right-hand column for the current zoom.
    void layout();
    void showAssignMenu (int note);
    void showMapMenu();
    // "C1" for note 36 (middle C, note 60, is C3); "----" for a negative note.
    static juce::String keyText (int note);
    // How far the hi-hat figures open: the pedal value / 127, mirrored while inverted.
    float pedalOpening() const;

    std::function<bool()> holdRelabel;
    DrumProcessor& processor;
    juce::MidiKeyboardState keyboardState;
    Keyboard keyboard{*this};
    Pedal pedal;
    Stepper octaveDown{false}, octaveUp{true};
    Pill learnPill{"Learn"}, invertPill{"Invert"};
    Choice mapChoice;
    Pill zoomOutPill{"-"}, zoomInPill{"+"};
    juce::Rectangle<int> zoomIconArea;
    std::array<std::string, 128> labels;
    std::array<std::uint8_t, 128> colours{};
    std::array<int, 128> kinds{};
    std::array<int, 128> noteCounts{};
    std::array<double, 128> litUntilMs{};
    double nowMs = 0.0;
    int mapGeneration = -1;
    int hoveredNote = -1;
    int lastHitNote = -1;
    int shownCC = -1;
    int shownPedalValue = -1;
    bool learnBlink = false;
    bool inverted = false;
    bool showIcons = false;
    bool primed = false;
    int lowestNote = 36;
    int octavesShown = 0;
    int highestLabelledNote = 81;
    int zoom = 0;
    juce::String lastMapText;
    juce::String statusText;

    // How long a hit key stays lit, in milliseconds.
    static constexpr double litMs = 140.0;

private:
    int maxLowest (int octaves) const;
    void applyRange (int octaves);
    void scrollOctave (bool up);
};
} // namespace halvek::drums
