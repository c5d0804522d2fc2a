// The generic editor's layout: the content scaled to the window under the header and above the
// footer, the dialog layer's scale, the window size from the persisted scale and the display, and
// the size limits.
#include "editor/shell/DrumEditor.h"

#include "editor/shell/WorkArea.h"
#include "processor/drum/DrumProcessor.h"

#include <cmath>

namespace
{
// Least scale applied to a stored or default choice. The display's limit still wins over it: with
// a limit of 0.6, applyLayout opens at 0.6 rather than 0.75.
constexpr float minimumScale = 0.75f;
// The least scale a display can force on the content, where even the minimum would not fit.
constexpr float smallestScale = 0.25f;
} // namespace

// The skin's view comes first, then the product's own content. Null means there is nothing to
// scale, and the callers fall back to the plain layout. The call can resize the content as a side
// effect.
juce::Component* DrumEditor::contentComponent()
{
    if (skinView != nullptr)
        return skinView.get();
    const auto size = productContentSize();
    if (size.getWidth() >= 1 && size.getHeight() >= 1)
    {
        if (content.getWidth() != size.getWidth() || content.getHeight() != size.getHeight())
            content.setSize (size.getWidth(), size.getHeight());
        return &content;
    }
    return nullptr;
}

// Empty when no display is known, so callers test the width and height before dividing by or
// fitting to them.
juce::Rectangle<int> DrumEditor::displayUserArea()
{
    const auto& displays = juce::Desktop::getInstance().getDisplays();
    const juce::Displays::Display* display = nullptr;
    // On the window's own display once it has one: asked at every tick, so without isShowing(),
    // which asks the display server whether the window is minimised.
    if (isVisible() && getPeer() != nullptr)
        display = displays.getDisplayForRect (getScreenBounds());
    if (display == nullptr)
        display = displays.getPrimaryDisplay();
    return display != nullptr ? halvek::workAreaOf (*display) : juce::Rectangle<int>();
}

// Finds the scale at which the design fills 92% of the work area in its tighter direction. With
// 1920 x 1040 available and a design of 1000 x 700, width allows 1.77 and height 1.37, so the
// result is 1.37.
float DrumEditor::maximumScale()
{
    auto* c = contentComponent();
    if (c == nullptr)
        return 1.0f;
    const auto area = displayUserArea();
    if (area.getWidth() < 1 || area.getHeight() < 1)
        return 2.0f;
    // The content's height counts even while the editor is collapsed.
    const float full =
        (float)(headerBar->preferredHeight() + footerBar->preferredHeight() + extraHeight() + c->getHeight());
    // Below 1 on a display too small for the content at its own size: the window never opens
    // larger than the display's work area.
    return juce::jmax (smallestScale, juce::jmin (0.92f * (float)area.getWidth() / (float)c->getWidth(),
                                                  0.92f * (float)area.getHeight() / full));
}

void DrumEditor::resized()
{
    const int hH = headerBar->preferredHeight(), fH = footerBar->preferredHeight(), xH = extraHeight();
    const int width = getWidth(), height = getHeight();
    auto* c = contentComponent();
    const bool collapsed = processor.state_.collapsed.get();

    if (c != nullptr && kitView)
    {
        const int cW = c->getWidth();
        const int cH = collapsed ? 0 : c->getHeight();
        // E is the height of header, content and footer, which share one transform; G adds the
        // extra strip, which is placed in window pixels.
        const int E = hH + cH + fH, G = E + xH;
        const float sx = (float)width / (float)cW, sy = (float)height / (float)G;
        // Width sets the scale unless the window is over a pixel too short for it; the pixel
        // absorbs rounding. For a 1000 x 700 design, 800 x 560 gives 0.8, while 800 x 500 gives
        // 500 / 700 = 0.71.
        const float s = (float)height < (float)G * sx - 1.0f ? sy : sx;
        const auto scale = juce::AffineTransform::scale (s);

        // Positions are in unscaled units: the transform scales about the origin, so the content's
        // top lands at hH * s, right below the scaled header.
        c->setTopLeftPosition (0, hH);
        c->setTransform (scale);
        headerBar->setBounds (0, 0, cW, hH);
        headerBar->setTransform (scale);
        footerBar->setBounds (0, hH + cH, cW, fH);
        footerBar->setTransform (scale);
        const int r = juce::roundToInt ((float)E * s);
        layoutExtra ({0, r, width, height - r}, s);

        // Content wider than 972 gives dialogs a larger scale than its own: 1200 wide at scale 1,
        // they get 1200 / 972 = 1.23.
        dialogs.baseScale = (float)width / (float)juce::jmin (972, cW);
        dialogs.coverWidth = width;
        dialogs.coverHeight = height;
        dialogs.applyScale();

        // A size set by applyLayout must not overwrite the stored scale, nor one that arrives
        // before the first scaled layout is complete.
        if (scaledLayoutReady && !inLayout)
        {
            if (!collapsed && std::abs (s - lastScale) > 0.001f)
            {
                lastScale = s;
                processor.state_.skinScale.set (s, {});
            }
            // Left to the next showing tick, which calls applyLayout, so the window is not resized
            // from inside its own resize callback.
            if (collapsed && std::abs ((float)height - (float)G * sx) > 2.0f)
                refitPending = true;
        }
    }
    else
    {
        layoutExtra ({0, height - xH, width, xH}, 1.0f);
        if (auto* generic = genericView())
            generic->setBounds (0, hH, width, juce::jmax (0, juce::jmax (0, height - hH) - (xH + fH)));
        // Clears the transforms a scaled layout may have left on the bars.
        headerBar->setTransform ({});
        headerBar->setBounds (0, 0, width, hH);
        footerBar->setTransform ({});
        footerBar->setBounds (0, height - (xH + fH), width, fH);
        dialogs.baseScale = 1.0f;
        dialogs.coverWidth = width;
        dialogs.coverHeight = height;
        dialogs.applyScale();
    }
    if (auto* generic = genericView())
        genericViewResized (generic->getLocalBounds());
    layoutLayers();
}

// Gives the layers the content's bounds and transform, or the space between the bars when no
// scaled content is up. It runs at every showing tick too, so unchanged values are not set again.
void DrumEditor::layoutLayers()
{
    auto* c = contentComponent();
    juce::Rectangle<int> bounds;
    juce::AffineTransform transform;
    if (c != nullptr && kitView && !processor.state_.collapsed.get())
    {
        bounds = c->getBounds();
        transform = c->getTransform();
    }
    else
    {
        const int top = headerBar->getBottom();
        bounds = {0, top, getWidth(), juce::jmax (0, footerBar->getY() - top)};
    }
    for (auto& layer : layers)
        if (auto* l = layer.getComponent())
        {
            if (l->getTransform() != transform)
                l->setTransform (transform);
            if (l->getBounds() != bounds)
                l->setBounds (bounds);
        }
}

void DrumEditor::addLayer (juce::Component& layer)
{
    layers.emplace_back (&layer);
    layoutLayers();
}

// The scale is stored as given, since applyLayout reads it back and clamps only its own copy.
void DrumEditor::setWindowScale (float scale)
{
    processor.state_.skinScale.set (scale, {});
    applyLayout();
}

void DrumEditor::applyLayout()
{
    auto* c = contentComponent();
    const bool showContent = c != nullptr && kitView;
    const bool collapsed = processor.state_.collapsed.get();
    beforeLayout();

    // At most one of the generic view, the skin view and the plain content is visible; collapsed,
    // none is.
    if (auto* generic = genericView())
        generic->setVisible (!showContent && !collapsed);
    if (skinView != nullptr)
        skinView->setVisible (showContent && !collapsed);
    content.setVisible (showContent && !collapsed && skinView == nullptr);
    headerBar->setCollapsed (collapsed);

    // Reset on each way out, including the early return below.
    const juce::ScopedValueSetter<bool> layingOut (inLayout, true);
    const int hH = headerBar->preferredHeight(), fH = footerBar->preferredHeight();
    if (!showContent)
    {
        setResizable (false, false);
        lastScale = 1.0f;
        // Within the display's work area, less the window's frame, as the scaled layout keeps.
        const auto area = displayUserArea();
        const bool known = area.getWidth() >= 1 && area.getHeight() >= 1;
        const int width =
            known ? juce::jmin (plainWidth, juce::roundToInt (0.92f * (float)area.getWidth())) : plainWidth;
        const int full = extraHeight() + hH + fH + (collapsed ? 0 : plainContentHeight);
        const int height =
            known ? juce::jmin (full, juce::roundToInt (0.92f * (float)area.getHeight())) : full;
        if (getWidth() != width || getHeight() != height)
            setSize (width, height);
        // setSize lays out only on a change of size; this call covers new content or a new
        // collapsed state at the same size.
        resized();
        return;
    }

    // Zero or less means no scale has been stored, so the default applies.
    const float stored = processor.state_.skinScale.get();
    const float wanted = stored > 0.0f ? stored : processor.state_.defaultSkinScale.get();
    const float t = maximumScale();
    displayArea = displayUserArea();
    // The order matters: raised to the minimum first, then cut to the display's limit. A wanted
    // 0.5 becomes 0.75 under a limit of 1.3, but 0.6 under a limit of 0.6.
    const float scale = juce::jmin (t, juce::jmax (minimumScale, wanted));
    const float least = juce::jmin (minimumScale, t);
    lastScale = scale;
    const int cW = c->getWidth();
    const int H0 = hH + fH + extraHeight() + (collapsed ? 0 : c->getHeight());

    setResizable (!collapsed, !collapsed);
    if (auto* constrainer = getConstrainer())
    {
        constrainer->setFixedAspectRatio ((double)cW / (double)H0);
        constrainer->setSizeLimits (juce::roundToInt (least * (float)cW),
                                    juce::roundToInt (least * (float)H0), juce::roundToInt (t * (float)cW),
                                    juce::roundToInt (t * (float)H0));
    }
    // A difference of one pixel keeps the current width, so rounding does not nudge the window at
    // each relayout.
    int newW = juce::roundToInt ((float)cW * scale);
    if (std::abs (newW - getWidth()) < 2)
        newW = getWidth();
    // Taken from the final width, not the scale, to hold the aspect ratio after that adjustment.
    const int newH = juce::roundToInt ((double)H0 * (double)newW / (double)cW);
    if (newW != getWidth() || newH != getHeight())
        setSize (newW, newH);
    resized();
    scaledLayoutReady = true;
}

// Follows a change of display or work area by moving the upper limits; the window's size is not
// touched here.
void DrumEditor::refreshSizeLimits()
{
    auto* c = contentComponent();
    if (!scaledLayoutReady || c == nullptr || !kitView || processor.state_.collapsed.get())
        return;
    const auto bounds = getScreenBounds();
    // A moved or resized window asks at once, an unmoved one after displayAskTicks ticks; a
    // negative age forces the first question.
    if (displayAge >= 0 && ++displayAge < displayAskTicks && bounds == displayAskedFor)
        return;
    displayAge = 0;
    displayAskedFor = bounds;
    const auto area = displayUserArea();
    if (area == displayArea)
        return;
    displayArea = area;
    if (auto* constrainer = getConstrainer())
    {
        const float t = maximumScale();
        const int full =
            headerBar->preferredHeight() + footerBar->preferredHeight() + c->getHeight() + extraHeight();
        constrainer->setSizeLimits (constrainer->getMinimumWidth(), constrainer->getMinimumHeight(),
                                    juce::roundToInt (t * (float)c->getWidth()),
                                    juce::roundToInt (t * (float)full));
    }
}
