// Reads a juce::PopupMenu without showing it: one line per item of a level, and its sub-menus.
#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <stdexcept>
#include <string>
#include <vector>

namespace halvek::test
{
using Lines = std::vector<std::string>;

// "id:text" for an item, "---" for a separator, "[text]" for a heading, "text>" for a sub-menu;
// " v" for a tick, " (off)" for a disabled item, " #" for an item with a custom component.
inline Lines describe (const juce::PopupMenu& popup)
{
    Lines lines;
    juce::PopupMenu::MenuItemIterator it (popup);
    while (it.next())
    {
        const auto& item = it.getItem();
        juce::String line;
        if (item.isSeparator)
            line = "---";
        else if (item.isSectionHeader)
            line = "[" + item.text + "]";
        else if (item.subMenu != nullptr)
            line = item.text + ">";
        else
            line = juce::String (item.itemID) + ":" + item.text;
        if (item.isTicked)
            line += " v";
        if (!item.isEnabled)
            line += " (off)";
        if (item.customComponent != nullptr && item.subMenu == nullptr)
            line += " #";
        lines.push_back (line.toStdString());
    }
    return lines;
}

// The first item of a level, not a heading, whose text is given.
inline const juce::PopupMenu::Item& itemNamed (const juce::PopupMenu& popup, const juce::String& text)
{
    juce::PopupMenu::MenuItemIterator it (popup);
    while (it.next())
        if (it.getItem().text == text && !it.getItem().isSectionHeader)
            return it.getItem();
    throw std::runtime_error ("no item " + text.toStdString());
}

inline const juce::PopupMenu& subMenuNamed (const juce::PopupMenu& popup, const juce::String& text)
{
    const auto& item = itemNamed (popup, text);
    if (item.subMenu == nullptr)
        throw std::runtime_error ("no sub-menu " + text.toStdString());
    return *item.subMenu;
}
} // namespace halvek::test
