// The popup-menu row of a web link in the product menu (the news row, the update row): drawn as a
// plain menu item, with a red attention dot in the icon column when wanted and the open-externally
// arrow at its right edge. A click triggers the item and closes the menu. Message thread.
#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

class NewsItem : public juce::PopupMenu::CustomComponent
{
public:
    NewsItem (const juce::String& text, bool dot);

    const juce::String text;
    const bool dot;

    void paint (juce::Graphics&) override;
    void getIdealSize (int& width, int& height) override;
};
