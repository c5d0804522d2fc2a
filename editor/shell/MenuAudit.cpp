// The menu-size audit over a live component tree.
#include "editor/shell/MenuAudit.h"

#include "editor/look/Dialog.h"
#include "editor/shell/MenuPresentation.h"
#include "editor/shell/TestId.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <cmath>
#include <map>
#include <typeinfo>

namespace halvek::testing
{
namespace
{
// True prunes the whole subtree, because visit returns before it reaches the children. The root is
// exempt, so an audit can start at a component that is not visible itself.
bool skipped (juce::Component& c, juce::Component& root)
{
    if (&c == &root)
        return false;
    // This reads the component's own flag only. Hidden ancestors below the root need no test here,
    // since visit never descends into them.
    if (! c.isVisible())
        return true;
    if (dynamic_cast<juce::ResizableCornerComponent*> (&c) != nullptr ||
        dynamic_cast<juce::ResizableBorderComponent*> (&c) != nullptr)
        return true;
    // Buttons placed directly in a dialog open no menus of their own.
    return dynamic_cast<juce::Button*> (&c) != nullptr && dynamic_cast<DialogOverlay*> (c.getParentComponent()) != nullptr;
}

// Only a leaf that takes clicks itself is measured. A component with children never counts,
// whatever it intercepts; its children are judged instead.
bool isControl (juce::Component& c, juce::Component& root)
{
    if (&c == &root || c.getNumChildComponents() > 0)
        return false;
    bool self = false, children = false;
    c.getInterceptsMouseClicks (self, children);
    return self;
}

// When no presentation decides: the highest ancestor-or-self with a transform, else the nearest
// editor, else the top-level component.
juce::Component* fallbackOwner (juce::Component& control)
{
    // The loop runs on to the top without stopping at a match, so the last assignment, the highest
    // transformed component, wins.
    juce::Component* transformed = nullptr;
    for (auto* c = &control; c != nullptr; c = c->getParentComponent())
        if (c->isTransformed())
            transformed = c;
    if (transformed != nullptr)
        return transformed;
    for (auto* c = &control; c != nullptr; c = c->getParentComponent())
        if (dynamic_cast<juce::AudioProcessorEditor*> (c) != nullptr)
            return c;
    return control.getTopLevelComponent();
}

// Picks the component in whose coordinates the row height is meant, which decides the transforms
// that scale it. The dialog layer is asked before the menu parent, so a control inside a dialog is
// measured against that layer.
juce::Component* menuOwner (juce::Component& control, MenuPresentation* presentation)
{
    if (presentation == nullptr)
        return fallbackOwner (control);
    if (presentation->menuHosting() != 1)
        return &control;
    if (auto* layer = presentation->dialogLayer(); layer != nullptr && layer->isParentOf (&control))
        return layer;
    if (auto* parent = presentation->menuParent())
        return parent;
    return fallbackOwner (control);
}

juce::String describe (juce::Component& c)
{
    auto text = c.getName();
    if (text.isEmpty())
        text = typeid (c).name();
    if (const auto id = testId (c); id.isNotEmpty())
        text << " [test-id " << id << "]";
    if (const auto title = c.getTitle(); title.isNotEmpty())
        text << " \"" << title << "\"";
    return text;
}

struct Measured
{
    juce::Component* control;
    float height;
};

// Walks depth first, parent before children. Controls without a presentation share the group under
// the null key. The order vector keeps the groups as first met, so the report does not depend on
// how the map sorts pointers.
void visit (juce::Component& c, juce::Component& root, std::map<MenuPresentation*, std::vector<Measured>>& groups,
            std::vector<MenuPresentation*>& order)
{
    if (skipped (c, root))
        return;
    if (isControl (c, root))
    {
        auto* group = findMenuPresentation (&c);
        // Must come before groups[group], which inserts the key and would make each group look
        // known.
        if (groups.find (group) == groups.end())
            order.push_back (group);
        groups[group].push_back ({&c, menuRowHeightFor (c)});
    }
    for (auto* child : c.getChildren())
        visit (*child, root, groups, order);
}
} // namespace

// Two points, one row height apart in the owner's space, are mapped to the top-level component,
// and their vertical distance is the result. With an ideal height of 20 and a single 1.5 scale on
// the owner below the top level, that gives 30.
float menuRowHeightFor (juce::Component& control)
{
    auto* presentation = findMenuPresentation (&control);
    juce::LookAndFeel* look = presentation != nullptr ? presentation->menuLook() : nullptr;
    if (look == nullptr)
        look = &control.getLookAndFeel();
    int idealWidth = 0, idealHeight = 0;
    look->getIdealPopupMenuItemSize ("Row", false, 0, idealWidth, idealHeight);

    auto* owner = menuOwner (control, presentation);
    auto* top = owner->getTopLevelComponent();
    const auto topLeft = top->getLocalPoint (owner, juce::Point<float> (0.0f, 0.0f));
    const auto bottomLeft = top->getLocalPoint (owner, juce::Point<float> (0.0f, (float) idealHeight));
    return std::abs (bottomLeft.y - topLeft.y);
}

MenuAudit auditMenuSizes (juce::Component& root)
{
    std::map<MenuPresentation*, std::vector<Measured>> groups;
    std::vector<MenuPresentation*> order;
    visit (root, root, groups, order);

    MenuAudit audit;
    for (auto* key : order)
    {
        const auto& group = groups[key];
        audit.controls += (int) group.size();
        std::map<int, int> histogram; // tenths of a pixel -> count; ordered, so ties go to the smallest
        // Rounding to tenths keeps float noise from splitting one height into several: 24.01 and
        // 23.98 both count under 240.
        for (const auto& m : group)
            ++histogram[(int) std::lround (m.height * 10.0f)];
        // Starting at -1 lets the first entry win, and the strict comparison keeps it on a tie.
        // With two controls at 20 px and two at 30, the usual height is 20 and both 30s are
        // reported.
        int usualTenths = 0, best = -1;
        for (const auto& [tenths, count] : histogram)
            if (count > best)
            {
                best = count;
                usualTenths = tenths;
            }
        const float usual = (float) usualTenths / 10.0f;
        // The exact height is compared, not the rounded one. Against a usual 20.0, a row of 20.5
        // passes and one of 20.75 is reported.
        for (const auto& m : group)
            if (std::abs (m.height - usual) > 0.5f)
                audit.problems.push_back (describe (*m.control) + " would open a menu with rows " +
                                          juce::String (m.height, 1) +
                                          " px high where the controls around it open one with " +
                                          juce::String (usual, 1));
    }
    return audit;
}
} // namespace halvek::testing
