// The two custom rows of menus: an action row carrying a test id that can be drawn as a link row,
// and a folder row drawn in the menu-heading font.
#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>

namespace halvek::detail
{
// The area a custom row paints: its bounds, widened to the whole menu width when it has a parent,
// so the highlight covers the full row.
juce::Rectangle<int> menuRowArea (const juce::Component& row);

class TipMenuItem : public juce::PopupMenu::CustomComponent
{
public:
    TipMenuItem (juce::String label, const juce::String& testId, bool ticked, bool enabled, bool isLink);
    ~TipMenuItem() override;

    void paint (juce::Graphics&) override;
    void getIdealSize (int& width, int& height) override;
    // Clears the automation's highlighted test id when it is this row's.
    void releaseHighlight();

    const juce::String label;
    const bool ticked, enabled, isLink;
};

juce::PopupMenu::CustomComponent* makeTipMenuItem (const juce::String& label, const juce::String& testId,
                                                   bool ticked, bool enabled, bool isLink);

class HeadedFolderItem : public juce::PopupMenu::CustomComponent
{
public:
    HeadedFolderItem (juce::String label, bool ticked, std::shared_ptr<juce::Drawable> icon);

    void paint (juce::Graphics&) override;
    void getIdealSize (int& width, int& height) override;

    const juce::String label;
    const bool ticked;
    const std::shared_ptr<juce::Drawable> icon;
};
} // namespace halvek::detail
