// Audition rows of popup menus.
#include "skin/menus/PreviewRow.h"

namespace halvek::drums::skin
{
namespace
{
constexpr int iconSide = 26;
// Extra width that getIdealSize adds for the icon. iconArea places the icon by its own offset from
// the right edge, so change the two together.
constexpr int iconReserve = 30;
constexpr float glyphSide = 19.0f;
// A press that opened the menu may be let go over a row that has just appeared, so releaseAt
// ignores anything earlier than this.
constexpr juce::uint32 releaseGuardMs = 250;

struct IconPaths
{
    juce::Path circle = juce::Drawable::parseSVGPath ("M21 12a9 9 0 1 1-18 0 9 9 0 0 1 18 0Z");
    juce::Path play =
        juce::Drawable::parseSVGPath ("M15.91 11.672a.375.375 0 0 1 0 .656l-5.603 3.113a.375.375 0 0 "
                                      "1-.557-.328V8.887c0-.286.307-.466.557-.327l5.603 3.112Z");
    juce::Path stop = juce::Drawable::parseSVGPath (
        "M9 9.563C9 9.252 9.252 9 9.563 9h4.874c.311 0 .563.252.563.563v4.874c0 "
        ".311-.252.563-.563.563H9.564A.562.562 0 0 1 9 14.437V9.564Z");
};

const IconPaths& iconPaths()
{
    // The paths are parsed on the first call and then shared by the rows, so painting does not
    // parse text again.
    static const IconPaths paths;
    return paths;
}
} // namespace

std::function<juce::uint32()>& PreviewRow::clock()
{
    static std::function<juce::uint32()> now = [] { return juce::Time::getMillisecondCounter(); };
    return now;
}

// The base class is initialised before the members, so `!preview` is read while the parameter is
// still full. From then on only the member onPreview may be tested, because the parameter has been
// moved from. Without a preview the base is told to trigger automatically.
PreviewRow::PreviewRow (juce::String labelIn, std::function<void()> pick, std::function<void()> preview,
                        std::function<bool()> playing)
    : juce::PopupMenu::CustomComponent (!preview), label (std::move (labelIn)), onPick (std::move (pick)),
      onPreview (std::move (preview)), isPreviewing (std::move (playing))
{
    shownAtMs = clock()();
    if (onPreview)
    {
        startTimer (1000 / 30);
        // A drag that began on another component sends its release to that component, not to this
        // row, so the row listens to the whole desktop.
        juce::Desktop::getInstance().addGlobalMouseListener (&releases);
    }
}

PreviewRow::~PreviewRow()
{
    // The desktop and the key host hold plain pointers to members of this row, so both must let go
    // before the members are destroyed. The host may have died first, in which case the safe
    // pointer is null.
    if (onPreview)
    {
        juce::Desktop::getInstance().removeGlobalMouseListener (&releases);
        if (auto* host = keyHost.getComponent())
            host->removeKeyListener (&keys);
    }
    keyHost = nullptr;
}

juce::Rectangle<int> PreviewRow::iconArea() const
{
    if (!onPreview)
        return {};
    // In a row 200 wide and 30 high the icon starts at x 169, y 2 and ends at x 195. Without a
    // preview the rectangle is empty and contains no point, so the whole row counts as label.
    return {getWidth() - 31, (getHeight() - iconSide) / 2, iconSide, iconSide};
}

void PreviewRow::getIdealSize (int& width, int& height)
{
    getLookAndFeel().getIdealPopupMenuItemSize (label, false, -1, width, height);
    if (onPreview)
        width += iconReserve;
}

juce::String PreviewRow::getTooltip()
{
    return hovered ? juce::String ("Audition") : rowTooltip();
}

void PreviewRow::trigger()
{
    triggerMenuItem();
}

juce::String PreviewRow::rowTooltip()
{
    return {};
}

void PreviewRow::timerCallback()
{
    const bool now = isPreviewing ? isPreviewing() : false;
    // The poll repaints only when the state flips, not on each of its ticks.
    if (now != previewing)
    {
        previewing = now;
        repaint();
    }
}

void PreviewRow::mouseMove (const juce::MouseEvent& e)
{
    const bool over = iconArea().contains (e.getPosition());
    if (over != hovered)
    {
        hovered = over;
        repaint();
    }
}

void PreviewRow::mouseExit (const juce::MouseEvent&)
{
    if (hovered)
    {
        hovered = false;
        repaint();
    }
}

void PreviewRow::mouseUp (const juce::MouseEvent& e)
{
    // A row without a preview is triggered by the menu itself, so handling the release here too
    // would pick it twice.
    if (isTriggeredAutomatically())
        return;
    clickAt (e.getPosition());
}

void PreviewRow::clickAt (juce::Point<int> point)
{
    // The release goes to the component that was pressed, even when the pointer has since left it.
    if (!getLocalBounds().contains (point))
        return;
    if (iconArea().contains (point))
    {
        if (onPreview)
            onPreview();
        repaint();
        return;
    }
    // onPick only says whether the row can be picked; the action itself runs through trigger and
    // the menu.
    if (onPick)
        trigger();
}

void PreviewRow::Releases::mouseUp (const juce::MouseEvent& e)
{
    // Releases on the row itself arrive through its own mouseUp and must not be handled a second
    // time here.
    if (e.eventComponent == &row || row.isParentOf (e.eventComponent) || !row.isShowing())
        return;
    row.releaseAt (row.getLocalPoint (nullptr, e.getScreenPosition()));
}

void PreviewRow::releaseAt (juce::Point<int> point)
{
    // Unsigned difference of the 32-bit counters: correct across their wrap.
    const juce::uint32 elapsed = clock()() - shownAtMs;
    // With the row shown at 1000, a release at 1249 is ignored and one at 1250 picks.
    if (isItemHighlighted() && onPick && getLocalBounds().contains (point) && !iconArea().contains (point) &&
        elapsed >= releaseGuardMs)
        trigger();
}

bool PreviewRow::Keys::keyStateChanged (bool, juce::Component*)
{
    // The callback does not say which key changed, so both are read afresh.
    return row.keysChanged (juce::KeyPress::isKeyCurrentlyDown (juce::KeyPress::returnKey),
                            juce::KeyPress::isKeyCurrentlyDown (juce::KeyPress::spaceKey));
}

bool PreviewRow::keysChanged (bool returnDown, bool spaceDown)
{
    const bool returnWent = returnDown && !keys.returnWasDown;
    const bool spaceWent = spaceDown && !keys.spaceWasDown;
    // The states are stored before any return, so a held key counts once and its release arms it
    // again.
    keys.returnWasDown = returnDown;
    keys.spaceWasDown = spaceDown;
    if (!returnWent && !spaceWent)
        return false;
    if (isItemHighlighted() && onPick)
    {
        trigger();
        return true;
    }
    return false;
}

void PreviewRow::parentHierarchyChanged()
{
    // The row is built before it is put on screen, so the guard restarts when its parents change.
    shownAtMs = clock()();
    if (!onPreview)
        return;
    auto* top = getTopLevelComponent();
    // A component without a parent is its own top level, which means there is no window to listen
    // to yet.
    if (top == this)
        top = nullptr;
    if (auto* host = keyHost.getComponent())
    {
        if (host == top)
            return;
        // The old window must drop the listener before the new one is stored, since keyHost
        // remembers only one.
        host->removeKeyListener (&keys);
    }
    keyHost = top;
    if (top != nullptr)
        top->addKeyListener (&keys);
}

juce::Path PreviewRow::playIconPath (bool playing, juce::Point<float> origin, float size)
{
    const auto& paths = iconPaths();
    const juce::PathStrokeType stroke (1.5f, juce::PathStrokeType::curved, juce::PathStrokeType::rounded);
    juce::Path circle, glyphStroke;
    stroke.createStrokedPath (circle, paths.circle);
    const auto& glyph = playing ? paths.stop : paths.play;
    stroke.createStrokedPath (glyphStroke, glyph);
    juce::Path icon;
    icon.addPath (circle);
    icon.addPath (glyph);
    icon.addPath (glyphStroke);
    // The paths are laid out on a 24-unit square. Scaling after stroking shrinks the lines too: at
    // size 19 the 1.5 stroke becomes about 1.2.
    icon.applyTransform (juce::AffineTransform::scale (size / 24.0f).translated (origin));
    return icon;
}

void PreviewRow::drawPlayIcon (juce::Graphics& g)
{
    if (!onPreview)
        return;
    // Asks directly instead of using the polled flag, so a repaint right after a click already
    // shows the new state.
    const bool playing = isPreviewing && isPreviewing();
    g.setColour (juce::Colour (playing || hovered ? accentColour : idleColour));
    const auto offset = (iconSide - glyphSide) / 2.0f;
    const auto area = iconArea().toFloat();
    g.fillPath (playIconPath (playing, {area.getX() + offset, area.getY() + offset}, glyphSide));
}
} // namespace halvek::drums::skin
