// The generic header's controls and layout.
#include "editor/bars/HeaderBar.h"

#include "editor/shell/TestId.h"
#include "processor/drum/DrumProcessor.h"

namespace halvek::drums
{
HeaderBar::HeaderBar (DrumProcessor& processor) : title (processor.product_.displayName)
{
    if (title.isEmpty())
        title = processor.product_.name;
    setTestId (menuButton, "header.settings");
    setTestId (collapseButton, "header.collapse");
    setTestId (master, "header.master");
    menuButton.onClick = [this] { showMenu(); };
    collapseButton.onClick = [this]
    {
        if (onCollapseToggle)
            onCollapseToggle();
    };
    collapseButton.setTooltip ("Show or hide the kit");
    addAndMakeVisible (menuButton);
    addAndMakeVisible (collapseButton);
    addAndMakeVisible (master);
}

void HeaderBar::setCollapsed (bool collapsed)
{
    collapseButton.setButtonText (collapsed ? "+" : "-");
}

void HeaderBar::showMenu()
{
    juce::PopupMenu menu;
    if (menuLook)
        menu.setLookAndFeel (menuLook());
    if (menuExtension)
        menuExtension (menu);
    if (menu.getNumItems() > 0)
        menu.showMenuAsync (juce::PopupMenu::Options().withTargetComponent (&menuButton));
}

void HeaderBar::paint (juce::Graphics& g)
{
    g.fillAll (getLookAndFeel().findColour (juce::ResizableWindow::backgroundColourId).darker (0.3f));
    g.setColour (getLookAndFeel().findColour (juce::Label::textColourId));
    g.setFont (juce::Font (16.0f, juce::Font::bold));
    g.drawText (title, getLocalBounds().withTrimmedLeft (12).withWidth (260), juce::Justification::centredLeft);
}

void HeaderBar::resized()
{
    auto area = getLocalBounds().reduced (6);
    menuButton.setBounds (area.removeFromRight (64));
    area.removeFromRight (6);
    collapseButton.setBounds (area.removeFromRight (area.getHeight()));
    area.removeFromRight (12);
    master.setBounds (area.removeFromRight (juce::jmin (200, area.getWidth() / 3)));
}
} // namespace halvek::drums
