// A window like the editor for settings cards: it presents menus as desktop windows and offers a
// dialog layer to its subtree, and sends pointer events and keys through its peer.
#pragma once

#include "editor/look/DialogOverlay.h"
#include "editor/look/LookAndFeel.h"
#include "editor/shell/MenuPresentation.h"
#include "settings/card/SettingsCard.h"
#include "tests/editor/support/PeerMouse.h"
#include "tests/support/MessageLoop.h"

#include <gtest/gtest.h>

namespace halvek::test
{
class CardLayer : public juce::Component, public OverlayHost
{
public:
    void childrenChanged() override { setVisible (getNumChildComponents() > 0); }
};

class CardHost : public juce::Component, public MenuPresentation
{
public:
    explicit CardHost (int width = 1000, int height = 800)
    {
        setLookAndFeel (&look);
        addAndMakeVisible (content);
        addChildComponent (layer);
        layer.setInterceptsMouseClicks (false, true);
        setBounds (0, 0, width, height);
        // The display's own pointer stays below the window from before it opens, so that only the
        // test's events move the pointer the window sees (no enter or leave of the real one).
        juce::Desktop::setMousePosition ({2, height + 200});
        runMessageLoopFor (std::chrono::milliseconds (20));
        addToDesktop (juce::ComponentPeer::windowAppearsOnTaskbar);
        setVisible (true);
        runMessageLoopUntil (
            [this]
            {
                getPeer()->grabFocus();
                return getPeer()->isFocused();
            },
            std::chrono::seconds (3));
    }
    ~CardHost() override
    {
        juce::PopupMenu::dismissAllActiveMenus();
        juce::ModalComponentManager::getInstance()->cancelAllModalComponents();
        runMessageLoopFor (std::chrono::milliseconds (30));
        removeFromDesktop();
        setLookAndFeel (nullptr);
    }

    void resized() override
    {
        content.setBounds (getLocalBounds());
        layer.setBounds (getLocalBounds());
    }
    int menuHosting() const override { return 0; }
    juce::Component* menuParent() const override { return nullptr; }
    juce::Component* dialogLayer() const override { return const_cast<CardLayer*> (&layer); }

    SettingsCard* show (SettingsSpec spec, SettingsCardMetrics metrics = {})
    {
        auto* card = showSettings (&content, std::move (spec), metrics);
        runMessageLoopFor (std::chrono::milliseconds (20));
        return card;
    }
    SettingsCard* card() const
    {
        auto* overlay = findDialogOverlay (const_cast<CardLayer*> (&layer));
        return overlay != nullptr ? dynamic_cast<SettingsCard*> (overlay->panel()) : nullptr;
    }

    void click (juce::Component& c)
    {
        mouse.move (getLocalPoint (&c, c.getLocalBounds().getCentre().toFloat()));
        mouse.click (getLocalPoint (&c, c.getLocalBounds().getCentre().toFloat()));
        runMessageLoopFor (std::chrono::milliseconds (20));
    }
    void point (juce::Component& c)
    {
        mouse.move (getLocalPoint (&c, c.getLocalBounds().getCentre().toFloat()));
    }
    void key (const juce::KeyPress& k)
    {
        getPeer()->handleKeyPress (k);
        runMessageLoopFor (std::chrono::milliseconds (20));
    }

    LookAndFeel look{1.0f};
    juce::Component content;
    CardLayer layer;
    PeerMouse mouse{*this};
};
} // namespace halvek::test
