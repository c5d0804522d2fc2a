// The status view.
#include "product/app/StatusView.h"

#include "editor/shell/TestId.h"
#include "product/standalone/AudioSetup.h"

namespace kiru
{
namespace
{
// Shows the program's state as a title and lines of text, with a button for the device settings.
// The lines come from a function given at construction; a timer calls it twice a second and keeps
// the result in shown, which paint draws without asking again. The sizes here are shared by paint
// and resized.
constexpr int margin = 20, lineHeight = 24, titleHeight = 36, buttonWidth = 220, buttonHeight = 28;
} // namespace

StatusView::StatusView (Lines l) : lines (std::move (l))
{
    halvek::setTestId (settingsButton, "standalone.settings");
    settingsButton.onClick = [this] { openDeviceSettings(); };
    addAndMakeVisible (settingsButton);
    setSize (width, height);
    // Fills the lines at once, so the first paint need not wait half a second for the timer.
    timerCallback();
    startTimer (500);
}

StatusView::~StatusView() = default;

void StatusView::timerCallback()
{
    auto now = lines ? lines() : juce::StringArray{};
    // Repaints only when the text has changed.
    if (now != shown)
    {
        shown = std::move (now);
        repaint();
    }
}

void StatusView::paint (juce::Graphics& g)
{
    g.fillAll (getLookAndFeel().findColour (juce::ResizableWindow::backgroundColourId));
    g.setColour (getLookAndFeel().findColour (juce::Label::textColourId));
    auto area = getLocalBounds().reduced (margin);
    g.setFont (juce::Font ((float) titleHeight * 0.7f, juce::Font::bold));
    g.drawText (juce::JUCEApplicationBase::getInstance() != nullptr
                    ? juce::JUCEApplicationBase::getInstance()->getApplicationName()
                    : juce::String ("Kiru Vazez"),
                area.removeFromTop (titleHeight), juce::Justification::centredLeft);
    g.setFont (juce::Font ((float) lineHeight * 0.65f));
    for (const auto& line : shown)
        g.drawFittedText (line, area.removeFromTop (lineHeight), juce::Justification::centredLeft, 1);
}

void StatusView::resized()
{
    // At 640 x 360 the button's corner is at (400, 312), below the first ten lines, which end at
    // 296.
    settingsButton.setBounds (getWidth() - margin - buttonWidth, getHeight() - margin - buttonHeight, buttonWidth,
                              buttonHeight);
}

void StatusView::openDeviceSettings()
{
    halvek::showStandaloneAudioSettings (this);
}
} // namespace kiru
