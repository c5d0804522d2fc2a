// A desktop window holding a skin view at its origin, so window, peer and view points agree, with
// pointer events through its peer, the centre of a control found by test id, and the dialog the
// view shows over it answered by a click on one of its buttons.
#pragma once

#include "editor/look/Dialog.h"
#include "skin/view/SkinView.h"
#include "tests/editor/support/PeerMouse.h"
#include "tests/editor/support/RealPointer.h"

#include <juce_gui_basics/juce_gui_basics.h>

namespace halvek::test
{
struct SkinViewWindow : juce::Component
{
    explicit SkinViewWindow (drums::skin::SkinView& shown) : view (shown)
    {
        addAndMakeVisible (view);
        setBounds (40, 40, view.getWidth(), view.getHeight());
        addToDesktop (0);
        setVisible (true);
        // The keyboard focus, as a window manager gives it (the test displays run none): JUCE
        // closes the menus of a program whose window has lost it.
        focusWindowOf (*this);
    }
    ~SkinViewWindow() override { removeFromDesktop(); }

    juce::Point<float> centreOf (const juce::String& id)
    {
        auto& c = requireByTestId (view, id);
        return getLocalPoint (&c, c.getLocalBounds().getCentre().toFloat());
    }

    void clickOn (juce::Component& c)
    {
        mouse.click (getLocalPoint (&c, c.getLocalBounds().getCentre().toFloat()));
    }

    // The dialog shown in the window, or null.
    Dialog* dialog()
    {
        std::function<Dialog*(juce::Component&)> find = [&] (juce::Component& c) -> Dialog*
        {
            if (auto* d = dynamic_cast<Dialog*> (&c))
                return d;
            for (auto* child : c.getChildren())
                if (auto* d = find (*child))
                    return d;
            return nullptr;
        };
        return find (*this);
    }

    // The dialog with that title, once the posted messages brought it; null when none came.
    Dialog* dialogTitled (const juce::String& title)
    {
        std::function<Dialog*(juce::Component&)> find = [&] (juce::Component& c) -> Dialog*
        {
            if (auto* d = dynamic_cast<Dialog*> (&c); d != nullptr && d->title == title)
                return d;
            for (auto* child : c.getChildren())
                if (auto* d = find (*child))
                    return d;
            return nullptr;
        };
        for (int i = 0; i < 50 && find (*this) == nullptr; ++i)
            juce::MessageManager::getInstance()->runDispatchLoopUntil (10);
        return find (*this);
    }

    // The dialog that shows once the posted messages ran (a question asked again comes by message).
    Dialog* dialogSoon()
    {
        for (int i = 0; i < 50 && dialog() == nullptr; ++i)
            juce::MessageManager::getInstance()->runDispatchLoopUntil (10);
        return dialog();
    }

    // Clicks the button with that text of a dialog in the window, waiting a moment for one to show
    // it (a question asked again comes by message); false when none does.
    bool answer (const juce::String& text)
    {
        for (int i = 0; i < 50; ++i)
        {
            if (auto* b = buttonNamed (*this, text))
            {
                clickOn (*b);
                return true;
            }
            juce::MessageManager::getInstance()->runDispatchLoopUntil (10);
        }
        return false;
    }

    static juce::Button* buttonNamed (juce::Component& c, const juce::String& text)
    {
        if (auto* d = dynamic_cast<Dialog*> (&c))
            for (auto& b : d->buttonComponents)
                if (b->getButtonText() == text && b->isShowing())
                    return b.get();
        for (auto* child : c.getChildren())
            if (auto* b = buttonNamed (*child, text))
                return b;
        return nullptr;
    }

    // Lets the closed dialog's overlay go.
    void settle()
    {
        for (int i = 0; i < 50 && dialog() != nullptr; ++i)
            juce::MessageManager::getInstance()->runDispatchLoopUntil (10);
    }

    drums::skin::SkinView& view;
    PeerMouse mouse{*this};
};
} // namespace halvek::test
