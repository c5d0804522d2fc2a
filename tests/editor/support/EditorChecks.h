// What a user would see of an editor, checked on the live component tree and on snapshots: every
// visible control lies inside its parent, no two visible controls with test ids overlap, and a
// snapshot at a scale has the scaled size and is not one flat colour.
#pragma once

#include "editor/shell/TestId.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <gtest/gtest.h>

#include <vector>

namespace halvek::test
{
// The first component of the type in the tree (the root first, then its children, depth first).
template <typename T> T* firstChildOf (juce::Component& root)
{
    if (auto* found = dynamic_cast<T*> (&root))
        return found;
    for (auto* child : root.getChildren())
        if (auto* found = firstChildOf<T> (*child))
            return found;
    return nullptr;
}

// Every visible component whose bounds stick out of its parent's area (transforms applied).
inline std::vector<juce::String> controlsOutsideParents (juce::Component& root)
{
    std::vector<juce::String> found;
    std::function<void (juce::Component&)> visit = [&] (juce::Component& c)
    {
        for (auto* child : c.getChildren())
        {
            if (! child->isVisible() || dynamic_cast<juce::ResizableCornerComponent*> (child) != nullptr)
                continue;
            const auto area = child->getBoundsInParent();
            // A scaled child's edge may fall between pixels: half a pixel out is still inside.
            const auto allowed = c.getLocalBounds().expanded (child->isTransformed() ? 1 : 0);
            if (! allowed.contains (area))
                found.push_back ((testId (*child).isNotEmpty() ? testId (*child) : child->getName()) + " " +
                                 area.toString() + " outside " + c.getLocalBounds().toString());
            visit (*child);
        }
    };
    visit (root);
    return found;
}

// Pairs of visible controls with test ids whose areas (in the root's coordinates) overlap.
inline std::vector<juce::String> overlappingControls (juce::Component& root)
{
    std::vector<juce::Component*> controls;
    std::function<void (juce::Component&)> visit = [&] (juce::Component& c)
    {
        for (auto* child : c.getChildren())
        {
            if (! child->isVisible())
                continue;
            if (testId (*child).isNotEmpty() && child->getNumChildComponents() == 0)
                controls.push_back (child);
            visit (*child);
        }
    };
    visit (root);
    std::vector<juce::String> found;
    for (std::size_t i = 0; i < controls.size(); ++i)
        for (std::size_t j = i + 1; j < controls.size(); ++j)
        {
            const auto a = root.getLocalArea (controls[i], controls[i]->getLocalBounds());
            const auto b = root.getLocalArea (controls[j], controls[j]->getLocalBounds());
            if (a.intersects (b))
                found.push_back (testId (*controls[i]) + " overlaps " + testId (*controls[j]));
        }
    return found;
}

// Snapshots the component at the scale and checks its size and that it shows something.
inline juce::Image checkedSnapshot (juce::Component& c, float scale)
{
    const auto image = c.createComponentSnapshot (c.getLocalBounds(), true, scale);
    EXPECT_EQ (image.getWidth(), juce::roundToInt ((float) c.getWidth() * scale));
    EXPECT_EQ (image.getHeight(), juce::roundToInt ((float) c.getHeight() * scale));
    const auto first = image.getPixelAt (0, 0);
    bool varied = false;
    for (int y = 0; y < image.getHeight() && ! varied; y += 7)
        for (int x = 0; x < image.getWidth() && ! varied; x += 7)
            varied = image.getPixelAt (x, y) != first;
    EXPECT_TRUE (varied) << "the snapshot at scale " << scale << " is one flat colour";
    return image;
}

// Snapshots at scale 1 and 2 (checked as above), kept as "<name>@<scale>.png" in the folder that
// $HALVEK_SNAPSHOTS names, when it is set, for a person to look at.
inline void keepSnapshots (juce::Component& c, const juce::String& name)
{
    const auto folder = juce::SystemStats::getEnvironmentVariable ("HALVEK_SNAPSHOTS", {});
    for (const float scale : {1.0f, 2.0f})
    {
        const auto shot = checkedSnapshot (c, scale);
        if (folder.isEmpty())
            continue;
        juce::FileOutputStream out (
            juce::File (folder).getChildFile (name + "@" + juce::String ((int)scale) + ".png"));
        out.setPosition (0);
        out.truncate();
        juce::PNGImageFormat().writeImageToStream (shot, out);
    }
}

// The tree's checks at scale 1 and 2.
inline void checkWhatAUserSees (juce::Component& c)
{
    for (const auto& problem : controlsOutsideParents (c))
        ADD_FAILURE() << problem.toStdString();
    for (const auto& problem : overlappingControls (c))
        ADD_FAILURE() << problem.toStdString();
    checkedSnapshot (c, 1.0f);
    checkedSnapshot (c, 2.0f);
}

// A component found by test id under the root; null when none.
inline juce::Component* findByTestId (juce::Component& root, const juce::String& id)
{
    if (testId (root) == id)
        return &root;
    for (auto* child : root.getChildren())
        if (auto* found = findByTestId (*child, id))
            return found;
    return nullptr;
}

// The open menu window on the desktop (JUCE names its menu windows "menu"); null when none is open.
inline juce::Component* openMenuWindow()
{
    auto& desktop = juce::Desktop::getInstance();
    for (int i = desktop.getNumComponents(); --i >= 0;)
        if (auto* c = desktop.getComponent (i); c != nullptr && c->getName() == "menu" && c->isVisible())
            return c;
    return nullptr;
}

// Scrolls the viewport that holds the component, if any, until the component is in view, as a user
// would before clicking it.
inline void scrollIntoView (juce::Component& c)
{
    auto* view = c.findParentComponentOfClass<juce::Viewport>();
    if (view == nullptr || view->getViewedComponent() == nullptr)
        return;
    const auto area = view->getViewedComponent()->getLocalArea (&c, c.getLocalBounds());
    auto position = view->getViewPosition();
    if (area.getBottom() > position.y + view->getViewHeight())
        position.y = area.getBottom() - view->getViewHeight();
    if (area.getY() < position.y)
        position.y = area.getY();
    view->setViewPosition (position);
}

// A click at the component's centre, delivered as the mouse would.
inline void click (juce::Component& c)
{
    auto source = juce::Desktop::getInstance().getMainMouseSource();
    const auto centre = c.getLocalBounds().getCentre().toFloat();
    const auto now = juce::Time::getCurrentTime();
    const juce::MouseEvent down (source, centre, juce::ModifierKeys::leftButtonModifier, 1.0f, 0.0f, 0.0f, 0.0f, 0.0f,
                                 &c, &c, now, centre, now, 1, false);
    c.mouseDown (down);
    const juce::MouseEvent up (source, centre, {}, 1.0f, 0.0f, 0.0f, 0.0f, 0.0f, &c, &c, now, centre, now, 1, false);
    c.mouseUp (up);
}
} // namespace halvek::test
