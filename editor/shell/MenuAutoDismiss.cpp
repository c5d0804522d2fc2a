// Menu dismissal on outside presses and on editor moves.
#include "editor/shell/MenuAutoDismiss.h"

namespace halvek
{
namespace
{
// JUCE names its popup menu windows "menu". Null `p`: any such window counts.
bool menuWindowAt (const juce::Point<int>* p)
{
    auto& desktop = juce::Desktop::getInstance();
    for (int i = desktop.getNumComponents(); --i >= 0;)
    {
        auto* c = desktop.getComponent (i);
        if (c == nullptr || !c->isVisible() || c->getName() != "menu")
            continue;
        if (p == nullptr || c->getScreenBounds().contains (*p))
            return true;
    }
    return false;
}

bool overMenuWindow (juce::Point<int> p)
{
    return menuWindowAt (&p);
}
} // namespace

MenuAutoDismiss::MenuAutoDismiss (juce::Component& editorIn) : RefreshTimer (editorIn), editor (editorIn)
{
    onDismiss = [] { juce::PopupMenu::dismissAllActiveMenus(); };
    menuOpen = [] { return menuWindowAt (nullptr); };
    mousePosition = [] { return juce::Desktop::getMousePosition(); };
    windowBounds = [this] {
        // An editor that is not showing gives an empty rectangle, which contains no point, so a
        // press then counts as outside unless it is over a menu.
        return editor.isShowing() ? editor.getTopLevelComponent()->getScreenBounds() : juce::Rectangle<int>();
    };
    mouseButtonDown = [] { return juce::ModifierKeys::getCurrentModifiersRealtime().isAnyMouseButtonDown(); };
    isOverMenu = &overMenuWindow;
    editor.addComponentListener (this);
}

MenuAutoDismiss::~MenuAutoDismiss()
{
    // Polling ends before the hooks it calls are destroyed. The editor must still exist here, as
    // the listener is removed through the reference.
    stopTimer();
    editor.removeComponentListener (this);
}

// Dismisses without asking menuOpen, so onDismiss must tolerate a call when no menu is open.
void MenuAutoDismiss::componentMovedOrResized (juce::Component&, bool, bool)
{
    if (onDismiss)
        onDismiss();
}

void MenuAutoDismiss::watchOpenMenus()
{
    // Leaving early while polling runs keeps wasDown as it is; setting it again could swallow a
    // press that poll has not yet seen.
    if (isTimerRunning() || !menuOpen())
        return;
    wasDown = mouseButtonDown();
    startTimer (30);
}

void MenuAutoDismiss::poll()
{
    if (!menuOpen())
    {
        // The menus have closed: nothing more to watch until one opens.
        stopTimer();
        wasDown = false;
        return;
    }
    if (!mouseButtonDown())
    {
        wasDown = false;
        return;
    }
    // Only a change from up to down goes further: samples up, down, down, up, down act on the
    // second and the fifth. wasDown is set before the position tests, so a press that began inside
    // and is dragged outside does not dismiss.
    const bool already = wasDown;
    wasDown = true;
    if (already)
        return;
    const auto p = mousePosition();
    if (windowBounds().contains (p)) // half-open on both axes
        return;
    // Menu windows can reach beyond the editor's window, so they are tested separately. This hook
    // may be empty; then every press outside the window dismisses.
    if (isOverMenu && isOverMenu (p))
        return;
    if (onDismiss)
        onDismiss();
}
} // namespace halvek
