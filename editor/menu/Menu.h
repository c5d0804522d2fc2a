// The popup-menu model of menus that return a typed pick: a tree of value rows, action rows,
// separators, headings and folders, turned into a juce::PopupMenu whose item numbers a registry
// maps back to values and actions. Message thread only.
#pragma once

#include "editor/menu/MenuAutomation.h"
#include "editor/menu/MenuRows.h"
#include "editor/menu/MenuShow.h"
#include "editor/shell/MenuDismissal.h"

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <vector>

namespace halvek
{
template <typename T> class Menu
{
public:
    struct Entry
    {
        enum class Kind
        {
            value = 0,
            action = 1,
            separator = 2,
            heading = 3,
            folder = 4,
        };

        Kind kind = Kind::value;
        juce::String label;
        T value{};
        bool ticked = false;
        bool enabled = true;
        juce::String testId;
        bool isLink = false;
        bool headed = false;
        std::shared_ptr<juce::Drawable> icon;
        juce::String shortcut;           // text at the right of a standard row
        juce::Colour colour;             // a standard row's text colour; transparent: the look's
        std::function<juce::PopupMenu::CustomComponent*()> rowFactory;
        std::function<void()> action;
        std::unique_ptr<Menu> child;
    };

    // One showing's item numbers: value rows and action rows numbered from 1 as the popup is built.
    struct Registry
    {
        int nextId = 1;
        std::map<int, T> values;
        std::map<int, std::function<void()>> actions;
    };

    using OnResult = std::function<void (const T&)>;

    std::vector<Entry> entries;
    bool matchTargetWidth = false;
    bool atMousePosition = false;
    bool separateFolders = false;
    bool tickFolders = false;
    // The look the popup is drawn in; null: the presentation's menu look, else the target's.
    juce::LookAndFeel* look = nullptr;

    //==============================================================================================
    Menu& add (const juce::String& label, T value, bool ticked = false, bool enabled = true)
    {
        auto& e = append (Entry::Kind::value, label);
        e.value = std::move (value);
        e.ticked = ticked;
        e.enabled = enabled;
        return *this;
    }

    Menu& addAction (const juce::String& label, std::function<void()> action, bool enabled = true,
                     bool ticked = false, const juce::String& testId = {})
    {
        auto& e = append (Entry::Kind::action, label);
        e.action = std::move (action);
        e.enabled = enabled;
        e.ticked = ticked;
        e.testId = testId;
        return *this;
    }

    Menu& addSeparator()
    {
        append (Entry::Kind::separator, {});
        return *this;
    }

    Menu& addHeading (const juce::String& label)
    {
        append (Entry::Kind::heading, label);
        return *this;
    }

    // The folder's new menu copies this menu's separateFolders and tickFolders.
    Menu& addFolder (const juce::String& label)
    {
        auto& e = append (Entry::Kind::folder, label);
        e.child = std::make_unique<Menu>();
        e.child->separateFolders = separateFolders;
        e.child->tickFolders = tickFolders;
        return *e.child;
    }

    // The entry appended last, for isLink, headed, icon and rowFactory.
    Entry& last() { return entries.back(); }

    //==============================================================================================
    // Shows the menu under the target (at the pointer when atMousePosition is set); a menu button's
    // menu that a click on it just closed stays shut.
    void show (juce::Component* target, OnResult onResult)
    {
        auto registry = std::make_shared<Registry>();
        e2e::highlightedTestId() = {};
        auto popup = buildPopup (*registry);
        e2e::openMenuEntries() = entriesFor (onResult, {});
        int minimumWidth = 0;
        if (matchTargetWidth && target != nullptr)
        {
            auto* parent = detail::menuParentFor (target);
            minimumWidth = parent != nullptr ? parent->getLocalArea (target, target->getLocalBounds()).getWidth()
                                             : target->getScreenBounds().getWidth();
        }
        detail::showMenu (std::move (popup), target, atMousePosition,
                          [registry, onResult] (int n) { picked (*registry, onResult, n); }, minimumWidth, look);
    }

    // What the popup's callback does with result number n.
    static void picked (const Registry& registry, const OnResult& onResult, int n)
    {
        e2e::openMenuEntries().clear();
        e2e::highlightedTestId() = {};
        if (n <= 0)
            return;
        if (const auto a = registry.actions.find (n); a != registry.actions.end())
        {
            if (a->second)
                a->second();
            return;
        }
        if (const auto v = registry.values.find (n); v != registry.values.end() && onResult)
            onResult (v->second);
    }

    // The popup of this tree, numbering rows through the registry depth first.
    juce::PopupMenu buildPopup (Registry& registry) const
    {
        juce::PopupMenu popup;
        auto previous = Entry::Kind::separator;
        for (const auto& e : entries)
        {
            if (separateFolders && ((previous == Entry::Kind::value && e.kind == Entry::Kind::folder) ||
                                    (previous == Entry::Kind::folder && e.kind == Entry::Kind::value)))
                addSeparatorTo (popup);
            previous = e.kind;
            switch (e.kind)
            {
            case Entry::Kind::value:
            {
                const auto n = registry.nextId++;
                registry.values[n] = e.value;
                addStandardItem (popup, e, n);
                break;
            }
            case Entry::Kind::action:
            {
                const auto n = registry.nextId++;
                registry.actions[n] = e.action;
                if (e.icon != nullptr || e.rowFactory)
                    addStandardItem (popup, e, n);
                else if (e.testId.isNotEmpty() || e.isLink)
                    popup.addCustomItem (
                        n,
                        std::unique_ptr<juce::PopupMenu::CustomComponent> (
                            detail::makeTipMenuItem (e.label, e.testId, e.ticked, e.enabled, e.isLink)),
                        nullptr, {});
                else
                    popup.addItem (n, e.label, e.enabled, e.ticked);
                break;
            }
            case Entry::Kind::separator:
                addSeparatorTo (popup);
                break;
            case Entry::Kind::heading:
                popup.addSectionHeader (e.label);
                break;
            case Entry::Kind::folder:
            {
                auto child = e.child->buildPopup (registry);
                const bool ticked = tickFolders && e.child->containsTicked();
                if (e.headed)
                {
                    juce::PopupMenu::Item item (e.label);
                    item.subMenu = std::make_unique<juce::PopupMenu> (std::move (child));
                    item.isTicked = ticked;
                    item.customComponent = new detail::HeadedFolderItem (e.label, ticked, e.icon);
                    popup.addItem (std::move (item));
                }
                else
                    popup.addSubMenu (e.label, std::move (child), true,
                                      e.icon != nullptr ? e.icon->createCopy() : nullptr, ticked, 0);
                break;
            }
            }
        }
        return popup;
    }

    // A ticked value row here or in any folder below.
    bool containsTicked() const
    {
        for (const auto& e : entries)
            if ((e.kind == Entry::Kind::value && e.ticked) ||
                (e.kind == Entry::Kind::folder && e.child->containsTicked()))
                return true;
        return false;
    }

    // The automation records of the tree, depth first, their paths beginning with prefix.
    std::vector<e2e::MenuEntry> entriesFor (const OnResult& onResult, const juce::String& prefix) const
    {
        std::vector<e2e::MenuEntry> records;
        for (const auto& e : entries)
        {
            if (e.kind == Entry::Kind::value)
                records.push_back ({prefix + e.label,
                                    [onResult, value = e.value]
                                    {
                                        if (onResult)
                                            onResult (value);
                                    },
                                    e.enabled});
            else if (e.kind == Entry::Kind::action)
                records.push_back ({prefix + e.label, e.action, e.enabled});
            else if (e.kind == Entry::Kind::folder)
                for (auto& record : e.child->entriesFor (onResult, prefix + e.label + "/"))
                    records.push_back (std::move (record));
        }
        return records;
    }

private:
    Entry& append (typename Entry::Kind kind, const juce::String& label)
    {
        Entry e;
        e.kind = kind;
        e.label = label;
        entries.push_back (std::move (e));
        return entries.back();
    }

    // Never first in a level, never two in a row.
    static void addSeparatorTo (juce::PopupMenu& popup)
    {
        juce::PopupMenu::MenuItemIterator it (popup);
        const juce::PopupMenu::Item* lastItem = nullptr;
        while (it.next())
            lastItem = &it.getItem();
        if (lastItem != nullptr && !lastItem->isSeparator)
            popup.addSeparator();
    }

    static void addStandardItem (juce::PopupMenu& popup, const Entry& e, int n)
    {
        juce::PopupMenu::Item item (e.label);
        item.itemID = n;
        item.isEnabled = e.enabled;
        item.isTicked = e.ticked;
        if (e.icon != nullptr)
            item.image = e.icon->createCopy();
        item.shortcutKeyDescription = e.shortcut;
        item.colour = e.colour;
        if (e.rowFactory)
            item.customComponent = e.rowFactory();
        popup.addItem (std::move (item));
    }
};
} // namespace halvek
