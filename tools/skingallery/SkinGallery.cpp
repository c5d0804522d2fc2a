// Shows every skin widget in one window, drawn from generated filmstrips, and beside it the
// generic editor with its own header bar (the one a product without a header of its own gets),
// over a processor of a plain product with no kit, so that a person (or a screenshot) can look at
// them at any display scale and press them. Runs until a window is closed.
#include "core/platform/ProgramArguments.h"
#include "editor/shell/DrumEditor.h"
#include "processor/drum/DrumProcessor.h"
#include "processor/product/DrumProduct.h"
#include "skin/widgets/BarMeter.h"
#include "skin/widgets/BitmapText.h"
#include "skin/widgets/DropZone.h"
#include "skin/widgets/GrooveName.h"
#include "skin/widgets/PointerWidgets.h"
#include "skin/widgets/SheetButton.h"
#include "skin/widgets/SheetPicture.h"
#include "skin/widgets/SheetSlider.h"
#include "skin/widgets/TempoBox.h"
#include "skin/widgets/TextLabel.h"
#include "skin/widgets/TextToggle.h"
#include "skin/widgets/ValueBox.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <cmath>

namespace
{
using namespace halvek::drums::skin;

const juce::Colour text (0xffd2dce1), accent (0xffc9a04a);

// A knob strip: a dark disc with a bright pointer turned through 270 degrees over the frames.
std::shared_ptr<halvek::ScaledSheet> knobStrip (int frames, int side)
{
    // Frames are stacked from top to bottom in one image, and the sheet is told the same frame
    // count so that it can cut them apart.
    juce::Image strip (juce::Image::ARGB, side, side * frames, true);
    juce::Graphics g (strip);
    for (int i = 0; i < frames; ++i)
    {
        const auto box = juce::Rectangle<float> (0.0f, (float) (i * side), (float) side, (float) side).reduced (3.0f);
        g.setColour (juce::Colour (0xff2a2d31));
        g.fillEllipse (box);
        g.setColour (juce::Colour (0xff575c63));
        g.drawEllipse (box, 2.0f);
        // Runs from -135 to +135 degrees with 0 pointing straight up, hence sine for x and minus
        // cosine for y, which grows downwards. Of 31 frames, frame 15 points up. At least two
        // frames are needed, since the step divides by frames - 1.
        const float angle = juce::MathConstants<float>::pi * (-0.75f + 1.5f * (float) i / (float) (frames - 1));
        const auto c = box.getCentre();
        g.setColour (accent);
        g.drawLine (c.x, c.y, c.x + std::sin (angle) * box.getWidth() * 0.42f, c.y - std::cos (angle) * box.getHeight() * 0.42f, 3.0f);
    }
    return std::make_shared<halvek::ScaledSheet> (strip, frames);
}

// A fader strip: a groove with a cap that rises over the frames.
std::shared_ptr<halvek::ScaledSheet> faderStrip (int frames, int w, int h)
{
    juce::Image strip (juce::Image::ARGB, w, h * frames, true);
    juce::Graphics g (strip);
    for (int i = 0; i < frames; ++i)
    {
        const float top = (float) (i * h);
        g.setColour (juce::Colour (0xff1b1d20));
        g.fillRoundedRectangle ((float) w / 2.0f - 2.0f, top + 6.0f, 4.0f, (float) h - 12.0f, 2.0f);
        // The cap is 12 high and the groove keeps 6 clear at each end, so the travel is h - 24. At
        // a height of 110, frame 0 puts the cap at 92 to 104, level with the foot of the groove,
        // and the last frame puts it at 6. This also needs at least two frames.
        const float y = top + 6.0f + ((float) h - 24.0f) * (1.0f - (float) i / (float) (frames - 1));
        g.setColour (juce::Colour (0xffb9bec5));
        g.fillRoundedRectangle (4.0f, y, (float) w - 8.0f, 12.0f, 3.0f);
    }
    return std::make_shared<halvek::ScaledSheet> (strip, frames);
}

// A six-frame button strip: off, on, hovered and pressed of each.
std::shared_ptr<halvek::ScaledSheet> buttonStrip (int w, int h)
{
    juce::Image strip (juce::Image::ARGB, w, h * 6, true);
    juce::Graphics g (strip);
    for (int i = 0; i < 6; ++i)
    {
        // Odd frames are the on states, marked by the accent outline, while each pair shares a
        // fill: 0 and 1 plain, 2 and 3 hovered, 4 and 5 pressed. Frame 3 is therefore on and
        // hovered.
        const bool on = i % 2 == 1;
        const auto box = juce::Rectangle<float> (0.0f, (float) (i * h), (float) w, (float) h).reduced (1.0f);
        g.setColour (juce::Colour (i >= 4 ? 0xff3a3f45 : i >= 2 ? 0xff30343a : 0xff25282c));
        g.fillRoundedRectangle (box, 4.0f);
        g.setColour (on ? accent : juce::Colour (0xff4a4f55));
        g.drawRoundedRectangle (box, 4.0f, 1.5f);
    }
    return std::make_shared<halvek::ScaledSheet> (strip, 6);
}

// A four-frame light: a dark pad that glows brighter frame by frame.
std::shared_ptr<halvek::ScaledSheet> padStrip (int side)
{
    juce::Image strip (juce::Image::ARGB, side, side * 4, true);
    juce::Graphics g (strip);
    for (int i = 0; i < 4; ++i)
    {
        // The blend goes 0, 1/3, 2/3, 1, so the last frame is the pure accent colour.
        g.setColour (juce::Colour (0xff202326).interpolatedWith (accent, (float) i / 3.0f));
        g.fillRoundedRectangle (juce::Rectangle<float> (0.0f, (float) (i * side), (float) side, (float) side).reduced (2.0f), 6.0f);
    }
    return std::make_shared<halvek::ScaledSheet> (strip, 4);
}

// A glyph strip of the digits 0-9 at codes 48-57 (earlier codes get 1-pixel stubs).
juce::Image digitStrip()
{
    // Row 0 is kept for the red pixels that mark where each glyph starts. The digits are drawn
    // below that band so that they cannot disturb the marks.
    const int band = 1, height = 15, glyph = 9;
    juce::Image strip (juce::Image::ARGB, 48 + 10 * glyph, height + band, true);
    juce::Graphics g (strip);
    for (int code = 0; code < 48; ++code)
        strip.setPixelAt (code, 0, juce::Colour (0xffff0000));
    g.setColour (accent);
    g.setFont (juce::Font (14.0f, juce::Font::bold));
    for (int d = 0; d < 10; ++d)
    {
        // The 48 stubs take one column each, so digit 3 starts at 48 + 27 = 75 and ends where
        // digit 4 begins, at 84.
        const int x = 48 + d * glyph;
        strip.setPixelAt (x, 0, juce::Colour (0xffff0000));
        g.drawText (juce::String (d), x, band, glyph, height, juce::Justification::centred, false);
    }
    return strip;
}

// The member initialisers build the artwork and the widgets, the constructor gives them sample
// states, and resized places them. After that only the spinner is driven by the timer; the other
// widgets change when they are pressed or dragged.
class Gallery : public juce::Component, private juce::Timer
{
public:
    Gallery()
    {
        for (auto* k : { &knob, &knob2 })
        {
            k->setRange (-60.0, 6.0);
            k->setTaper (1.0, 1.0, 0.0, 0.0);
            addAndMakeVisible (k);
        }
        knob.setValue (-6.0);
        knob2.setValue (0.0);
        // Same range and artwork as the first knob, but disabled, so that the two looks can be
        // compared side by side.
        knob2.setEnabled (false);
        fader.setRange (0.0, 1.0);
        fader.setValue (0.7);
        addAndMakeVisible (fader);
        button.setClickingTogglesState (true);
        // Sets the starting state without sending a click notification.
        button.setToggleState (true, juce::dontSendNotification);
        menu.setLabel ("Standard Map");
        menu.labelColour = text;
        menu.labelFont = juce::Font (12.0f);
        menu.setMarked (true);
        tinted.setLabel ("Variant");
        tinted.setTint (accent);
        for (auto* b : { &button, &menu, &tinted })
            addAndMakeVisible (b);
        pad.showLit (0, 3, 0.6f);
        addAndMakeVisible (pad);
        meter.setLevels (60, 42, 0.0);
        addAndMakeVisible (meter);
        toggle.setToggleState (true, juce::dontSendNotification);
        addAndMakeVisible (toggle);
        addAndMakeVisible (veil);
        std::vector<float> peaks;
        // A made-up drum hit: an exponential decay, down to about 0.37 after 25 points, times a
        // ripple between 0.6 and 1. The peaks start at 0.6 and stay below 1.
        for (int i = 0; i < 120; ++i)
            peaks.push_back (std::exp (-i / 25.0f) * (0.6f + 0.4f * std::abs (std::sin (i * 0.7f))));
        zone.waveColour = accent;
        zone.labelColour = text;
        zone.labelAt = { 6, 4 };
        zone.update (peaks, "Kick Hard.wav", 0.35);
        addAndMakeVisible (zone);
        tempo.update (true, true, false, 124.0);
        addAndMakeVisible (tempo);
        value.setRange (-24.0, 24.0);
        value.setValue (-3.5);
        addAndMakeVisible (value);
        label.setText ("Kit: Studio Maple");
        addAndMakeVisible (label);
        digits.setText ("0123");
        addAndMakeVisible (digits);
        name.setText ("Funk Kit - 02Fill");
        name.star.baseColour = text;
        name.star.hoverColour = accent;
        // Answers yes on every call, so the star's favourite state is fixed here whatever is
        // pressed.
        name.star.isFavourite = [] { return true; };
        name.star.setVisible (true);
        addAndMakeVisible (name);
        // An empty action: the pill can be pressed, but nothing is downloaded.
        pill.setOnClick ([] {});
        addAndMakeVisible (pill);
        addAndMakeVisible (spinner);
        // Comes after the widgets are set up because it triggers resized, which lays them out. The
        // window later takes its own size from this one.
        setSize (520, 330);
        startTimerHz (12);
    }

    void paint (juce::Graphics& g) override { g.fillAll (juce::Colour (0xff141518)); }

    // Fixed positions for the 520 by 330 size set in the constructor; the current size is not
    // consulted. Widgets with generated strips have the size of one frame, such as 24 by 110 for
    // the fader, so change the bounds and the strip together.
    void resized() override
    {
        knob.setBounds (20, 20, 48, 48);
        knob2.setBounds (80, 20, 48, 48);
        fader.setBounds (140, 10, 24, 110);
        button.setBounds (180, 20, 60, 24);
        menu.setBounds (250, 20, 150, 24);
        tinted.setBounds (250, 54, 150, 24);
        pad.setBounds (410, 20, 48, 48);
        meter.setBounds (470, 10, 10, 110);
        toggle.setBounds (180, 54, 60, 24);
        veil.setBounds (20, 80, 108, 40);
        zone.setBounds (20, 140, 220, 60);
        tempo.setBounds (250, 90, 120, 30);
        value.setBounds (380, 90, 60, 24);
        label.setBounds (250, 140, 200, 20);
        digits.setBounds (250, 170, 80, 20);
        name.setBounds (20, 220, 300, 24);
        // The pill is the exception: it reports its own size, so its bounds follow its text.
        pill.setBounds (340, 220, pill.preferredSize().x, pill.preferredSize().y);
        spinner.setBounds (440, 216, 24, 24);
    }

private:
    void timerCallback() override
    {
        ++ticks;
        // Turns the tick count into one of twelve steps from 0 to 11/12. At 12 ticks a second that
        // is one turn per second: tick 15 gives 1.25, then 0.25, so step 3 and a phase of 0.25.
        spinner.setPhase (std::floor (std::fmod (ticks / 12.0, 1.0) * 12.0) / 12.0f);
    }

    int ticks = 0;
    // The frame count is given twice, to the strip builder and to the widget, and the two must
    // agree. The same holds for the other sliders and buttons below.
    SheetSlider knob { knobStrip (31, 48), 31, juce::Slider::RotaryVerticalDrag };
    SheetSlider knob2 { knobStrip (31, 48), 31, juce::Slider::RotaryVerticalDrag };
    SheetSlider fader { faderStrip (41, 24, 110), 41, juce::Slider::LinearVertical };
    SheetButton button { buttonStrip (60, 24), 6 };
    SheetButton menu { buttonStrip (150, 24), 6 };
    SheetButton tinted { buttonStrip (150, 24), 6 };
    SheetPicture pad { padStrip (48) };
    BarMeter meter { accent, juce::Colour (0xff2a2d31), 800.0, false, false };
    TextToggle toggle { "Link", "Linked", juce::Font (12.0f), text };
    Veil veil { juce::Colour (0xa6000000) };
    DropZone zone { buttonStrip (220, 60), nullptr };
    TempoBox tempo { juce::Font (18.0f), text, juce::Colour (0xffe5483b) };
    ValueBox value { juce::Font (11.0f), text, 1 };
    TextLabel label { juce::Font (13.0f), text };
    BitmapText digits { digitStrip(), 1 };
    GrooveName name { text, juce::Colour (0xff8a9096), 14.0f };
    Pill pill { "Download", accent };
    Spinner spinner;
};

class Window : public juce::DocumentWindow
{
public:
    Window() : juce::DocumentWindow ("Skin widgets", juce::Colours::black, juce::DocumentWindow::closeButton)
    {
        setUsingNativeTitleBar (true);
        // The window owns the gallery and deletes it. The true flag makes the window fit the size
        // that the gallery gave itself.
        setContentOwned (new Gallery(), true);
        setTopLeftPosition (20, 20);
        setVisible (true);
    }
    // Only asks the message loop to stop. The windows themselves are destroyed later, in
    // App::shutdown, so closing either one ends the whole program in the same way.
    void closeButtonPressed() override { juce::JUCEApplicationBase::quit(); }
};

// The generic drum processor as a program without a plug-in host has it: its editor is made here.
class GalleryProcessor : public halvek::drums::DrumProcessor
{
public:
    GalleryProcessor() : DrumProcessor (halvek::drums::minimalProduct ("Skin Gallery"), 0) {}
    // No editor is offered through the processor interface, because EditorWindow constructs the
    // DrumEditor directly and owns it.
    bool hasEditor() const override { return false; }
    juce::AudioProcessorEditor* createEditor() override { return nullptr; }
};

// The generic editor in a window of its own. The plain product keeps its settings under its own
// name ("Skin Gallery"), apart from any real product's.
class EditorWindow : public juce::DocumentWindow
{
public:
    EditorWindow()
        : juce::DocumentWindow ("Generic editor", juce::Colours::black, juce::DocumentWindow::closeButton)
    {
        // The processor is prepared before the editor is built on it; the destructor releases it
        // again once the editor is gone.
        processor.prepareToPlay (48000.0, 512);
        editor = std::make_unique<DrumEditor> (processor);
        editor->open();
        // Below the widgets, as wide as the display allows.
        const auto area = juce::Desktop::getInstance().getDisplays().getPrimaryDisplay()->userArea;
        // Only ever shrinks the editor. On a usable area of 1920 by 1040 the limits are 1880 wide
        // and 620 high; the height limit does not go below 200 on short displays. The 420 is the
        // 380 offset of the window's top plus 40 to spare at the bottom.
        editor->setSize (juce::jmin (editor->getWidth(), area.getWidth() - 40),
                         juce::jmin (editor->getHeight(), juce::jmax (200, area.getHeight() - 420)));
        setUsingNativeTitleBar (true);
        // The editor stays owned by the unique_ptr, since it has to be torn down in a set order.
        // The window fits itself to the size chosen above, so that size must be set first.
        setContentNonOwned (editor.get(), true);
        setTopLeftPosition (area.getX() + 20, area.getY() + 380);
        setVisible (true);
    }
    ~EditorWindow() override
    {
        // The order matters: the window lets go of the editor first so that it keeps no pointer to
        // it, the processor is told while the editor still exists, and only then is the editor
        // deleted. The processor's resources go last, when nothing on screen uses them.
        clearContentComponent();
        processor.editorBeingDeleted (editor.get());
        editor.reset();
        processor.releaseResources();
    }
    void closeButtonPressed() override { juce::JUCEApplicationBase::quit(); }

private:
    // Declared before the editor, which is built on it, so that it is also destroyed after it.
    GalleryProcessor processor;
    std::unique_ptr<DrumEditor> editor;
};

class App : public juce::JUCEApplication
{
public:
    const juce::String getApplicationName() override { return "skingallery"; }
    const juce::String getApplicationVersion() override { return "1"; }
    void initialise (const juce::String&) override
    {
        // Windows are created here and not in the constructor, because JUCE calls this once its
        // message system is running.
        window = std::make_unique<Window>();
        editorWindow = std::make_unique<EditorWindow>();
    }
    void shutdown() override
    {
        // Both windows must be gone before JUCE takes down its GUI system after shutdown, so they
        // are reset here, in reverse order of creation, and not left to the destructor.
        editorWindow.reset();
        window.reset();
    }

private:
    std::unique_ptr<Window> window;
    std::unique_ptr<EditorWindow> editorWindow;
};
} // namespace

int main (int argc, char** argv)
{
    // Checked before JUCE starts, so a call that ends here opens no window.
    if (const int code = halvek::platform::checkProgramArguments (argc, argv, {"usage: skingallery"});
        code >= 0)
        return code;
    // Does by hand what JUCE's usual start macro does, which leaves room for the argument check
    // above. It must be set before JUCEApplicationBase::main, which calls it to create the App and
    // deletes that object at the end.
    juce::JUCEApplicationBase::createInstance = []() -> juce::JUCEApplicationBase* { return new App(); };
    return juce::JUCEApplicationBase::main (argc, (const char**)argv);
}
