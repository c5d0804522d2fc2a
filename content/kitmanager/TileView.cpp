// One kit tile: its picture, name, state icon, status line or progress bar, sizes and border, and
// its "Kit options" button. A click on a tile that can be downloaded ticks or unticks it.
#include "content/kitmanager/KitPictures.h"
#include "content/kitmanager/KitWidgets.h"
#include "content/kitmanager/PageText.h"
#include "editor/shell/TestId.h"

namespace kiru
{
namespace
{
constexpr float pictureHeight = 190.0f;

void drawCheck (juce::Graphics& g, juce::Rectangle<float> box, juce::Colour colour)
{
    // The path is drawn for an 18 by 18 square and scaled before it is stroked, so the line stays
    // 1.8 wide at any box size.
    auto p = juce::Drawable::parseSVGPath ("M4 9.5l3.5 3.5L14 5.5");
    p.applyTransform (juce::RectanglePlacement (juce::RectanglePlacement::centred)
                          .getTransformToFit ({0.0f, 0.0f, 18.0f, 18.0f}, box));
    g.setColour (colour);
    g.strokePath (p,
                  juce::PathStrokeType (1.8f, juce::PathStrokeType::curved, juce::PathStrokeType::rounded));
}

// "Not enough free space: needs 12 GB, 3 GB free" reads "Needs 12 GB, only 3 GB free" on a tile.
juce::String tileErrorText (const juce::String& status)
{
    // The match is on the exact wording. Any other status comes back unchanged, and so would this
    // one if its opening words were altered.
    const juce::String lead = "Not enough free space: needs ";
    if (!status.startsWith (lead))
        return status;
    return "Needs " + status.substring (lead.length()).replace (", ", ", only ");
}
} // namespace

// The tile keeps a reference to the page, which therefore has to outlive it.
KiruContentPanel::TileView::TileView (KiruContentPanel& page, const juce::String& k)
    : owner (page), kit (k), options ("Kit options", Glyph::moreKind)
{
    options.onPicture = true;
    options.setTooltip ("More for " + kit + ": find it on this computer, remove it, and more");
    options.onClick = [this] { owner.openKitMenu (kit, options); };
    halvek::setTestId (*this, "kits.tile." + kit.toLowerCase());
    halvek::setTestId (options, "kits.menu." + kit.toLowerCase());
    addAndMakeVisible (options);
    tile.statusColour = 0;
}

void KiruContentPanel::TileView::setTile (const Tile& next)
{
    // An equal record costs no repaint. The comparison has to cover whatever paint and the tooltip
    // read, or a change there would not show.
    if (next == tile)
        return;
    tile = next;
    options.setVisible (!tile.actions.isEmpty());
    // This stores just the advice; getTooltip puts the status in front of it when needed.
    setTooltip (tile.advice);
    setMouseCursor (tile.downloadable ? juce::MouseCursor::PointingHandCursor
                                      : juce::MouseCursor::NormalCursor);
    resized();
    repaint();
}

// Adds the full status when the last paint could not fit it. The status "Download failed" with the
// advice "Try again." reads "Download failed. Try again."; a status that already ends in a full
// stop gets just a blank. Since statusCut is set while painting, the answer follows what is on
// screen.
juce::String KiruContentPanel::TileView::getTooltip()
{
    const auto tip = SettableTooltipClient::getTooltip();
    if (!statusCut)
        return tip;
    if (tip.isEmpty())
        return tile.status;
    return tile.status + (tile.status.endsWith (".") ? " " : ". ") + tip;
}

void KiruContentPanel::TileView::mouseUp (const juce::MouseEvent& e)
{
    // A press that turned into a drag does not tick the tile. Clicks on the options button go to
    // that child component and do not arrive here.
    if (tile.downloadable && !e.mouseWasDraggedSinceMouseDown())
        owner.toggleSelected (kit);
}

void KiruContentPanel::TileView::resized()
{
    const auto b = getLocalBounds();
    // The button ends 16 pixels from the right edge: on a tile 300 wide it spans 248 to 284. Its
    // top at 155 keeps it on the picture, whose bottom is at 192.
    options.setBounds (b.getX() + (b.getWidth() - 4) - 48, b.getY() + 155, 36, 32);
    // The marked strip is the area under the picture, where status and progress are painted. It
    // starts at 192, the 2 pixel border plus pictureHeight, so it has to move with that constant.
    // A tile 250 high gives 56 pixels; the maximum keeps the height from going negative on a low
    // tile.
    halvek::testing::markVolatile (
        *this, {{b.getX() + 2, b.getY() + 192, b.getWidth() - 4, std::max (b.getHeight() - 4, 190) - 190}});
}

// Paints from back to front: background, picture, shade, name, status, and the border last so that
// it covers the edges of what lies below.
void KiruContentPanel::TileView::paint (juce::Graphics& g)
{
    const auto b = getLocalBounds().toFloat();
    g.setColour (juce::Colour (0xff1f2023));
    g.fillRoundedRectangle (b, 12.0f);
    const auto inner = b.reduced (2.0f);
    const juce::Rectangle<float> pic (inner.getX(), inner.getY(), inner.getWidth(),
                                      std::min (inner.getHeight(), pictureHeight));
    // The radius of 10 is the tile's 12 less the 2 pixel inset, which keeps the two curves
    // parallel.
    drawPicture (g, pictureFor (PictureSize::tile, kit), pic, 10.0f, 1.0f);

    const juce::Rectangle<float> shade (pic.getX(), pic.getBottom() - 120.0f, pic.getWidth(), 120.0f);
    juce::ColourGradient gradient (juce::Colours::black.withAlpha (0.0f), 0.0f, shade.getY(),
                                   juce::Colours::black.withAlpha (0.94f), 0.0f, shade.getBottom(), false);
    // The name's row starts 78 pixels down the 120 pixel shade, or 65 percent. With this stop at
    // 55 percent the picture is already well darkened there, so light text stays readable.
    gradient.addColour (0.55, juce::Colours::black.withAlpha (0.7f));
    g.setGradientFill (gradient);
    g.fillRect (shade);

    auto title =
        juce::Rectangle<float> (pic.getX() + 16.0f, pic.getBottom() - 42.0f, pic.getWidth() - 32.0f, 42.0f);
    // These two states have no icon, so the name moves to the left edge.
    if (tile.state != upToDate && tile.state != idle)
    {
        const float side = std::min (title.getWidth(), 18.0f);
        const juce::Rectangle<float> box (title.getX() + (side - 18.0f) / 2.0f, title.getY() + 12.0f, 18.0f,
                                          18.0f);
        if (tile.state == unticked)
        {
            g.setColour (juce::Colour (neutralColour));
            // Half of the 1.5 pixel line lies on either side of its path; the 0.75 inset keeps the
            // outline inside the 18 pixel box.
            g.drawRoundedRectangle (box.getX() + 0.75f, box.getY() + 0.75f, 16.5f, 16.5f, 4.0f, 1.5f);
        }
        else
        {
            g.setColour (juce::Colour (0xffc9a04a).withAlpha (tile.state == transferring ? 0.55f : 1.0f));
            g.fillRoundedRectangle (box, 4.0f);
            drawCheck (g, juce::Rectangle<float> (12.0f, 12.0f).withCentre (box.getCentre()),
                       juce::Colour (0xff141414));
        }
        // The icon and its gap take 28 pixels off the name's area when there is room.
        title.removeFromLeft (side);
        title.removeFromLeft (std::min (title.getWidth(), 10.0f));
    }
    const auto nameFont = page::font (true, 17.5f, 0.12f);
    const auto name = kit.toUpperCase();
    g.setColour (juce::Colour (0xfff3f5f6));
    page::drawText (g, name, nameFont, title, juce::Justification::centredLeft);
    if (tile.source.isNotEmpty())
    {
        // The source follows the name after 12 pixels, so the width has to be measured with the
        // same text and font as the name was drawn.
        const float n = page::textWidth (name, nameFont);
        g.setColour (juce::Colours::white.withAlpha (0.5f));
        page::drawText (
            g, tile.source, page::font (false, 14.5f),
            {title.getX() + n + 12.0f, title.getY(), title.getRight() - (title.getX() + n + 12.0f), 42.0f},
            juce::Justification::centredLeft);
    }

    const auto info = inner.withTrimmedTop (pic.getHeight());
    // The row is centred in what the picture leaves. On a tile 250 high that is 56 pixels from 192
    // on, so the row starts at 208.
    const juce::Rectangle<float> row (inner.getX() + 16.0f, info.getY() + (info.getHeight() - 24.0f) / 2.0f,
                                      inner.getWidth() - 32.0f, 24.0f);
    // Reset first, because several branches of paintStatus return without setting it, and an old
    // value would keep the status in the tooltip.
    statusCut = false;
    paintStatus (g, row);

    // Both conditions count: a tile that is still selected but can no longer be downloaded gets
    // the grey border.
    g.setColour (juce::Colour (tile.downloadable && tile.selected ? 0xffc9a04a : 0xff3a3d43));
    g.drawRoundedRectangle (b.getX() + 1.0f, b.getY() + 1.0f, b.getWidth() - 2.0f, b.getHeight() - 2.0f,
                            11.0f, 2.0f);
}

// The cases are tried in order: a problem, a resting tile, a transfer, then any other status. A
// negative progress means there is no bar.
void KiruContentPanel::TileView::paintStatus (juce::Graphics& g, juce::Rectangle<float> row)
{
    const auto regular = page::font (false, 14.5f);
    if (tile.statusColour == problemColour)
    {
        const auto text = tileErrorText (tile.status);
        // drawFittedText may squeeze the text to 90 percent, so it counts as cut only beyond that.
        // In a row of 200 pixels a text of 220 needs 198 and fits, while one of 230 needs 207 and
        // does not.
        statusCut = page::textWidth (text, regular) * 0.9f > (float)juce::roundToInt (row.getWidth());
        g.setColour (juce::Colour (problemColour));
        g.setFont (regular);
        g.drawFittedText (text, row.toNearestInt(), juce::Justification::centredLeft, 1, 0.9f);
        return;
    }
    // These texts are replaced by a shorter line with the size. They are compared word for word,
    // so a reworded status would fall through to the last case.
    const bool plain =
        tile.status.isEmpty() || tile.status == "Ready to download" || tile.status == "Installed, up to date";
    if (tile.progress < 0.0f && plain)
    {
        if (tile.state == upToDate)
        {
            g.setColour (juce::Colour (installedColour));
            page::drawText (g, "Installed", regular, row, juce::Justification::centredLeft);
            if (tile.sizeText.isNotEmpty())
            {
                const float shift = std::min (row.getWidth(), page::textWidth ("Installed", regular));
                g.setColour (juce::Colour (neutralColour));
                page::drawText (g, juce::String (juce::CharPointer_UTF8 (" \xc2\xb7 ")) + tile.sizeText,
                                regular, row.withTrimmedLeft (shift), juce::Justification::centredLeft);
            }
        }
        else if (tile.sizeText.isNotEmpty())
        {
            g.setColour (juce::Colour (neutralColour));
            page::drawText (g, tile.sizeText + " download", regular, row, juce::Justification::centredLeft);
        }
        return;
    }
    if (tile.progress >= 0.0f)
    {
        // The text takes its width first and the bar gets the rest. In a row of 268 a text of 100
        // takes 102, leaving 166, and the 12 pixel gap makes the bar 154. Fixed digit cells keep
        // the bar from jittering while the digits change.
        const float w = std::min (row.getWidth(), page::textWidth (tile.status, regular) + 2.0f);
        g.setColour (juce::Colour (0xffc3cbd0));
        page::drawText (g, tile.status, regular, row.withLeft (row.getRight() - w),
                        juce::Justification::centredRight);
        const float rest = row.getWidth() - w;
        const float barWidth = rest - std::min (rest, 12.0f);
        g.setColour (juce::Colour (0xff2c2e33));
        g.fillRoundedRectangle (row.getX(), row.getY() + 9.0f, barWidth, 6.0f, 3.0f);
        if (tile.progress > 0.0f)
        {
            g.setColour (juce::Colour (tile.paused ? 0xff8b9197 : 0xff6aa56f));
            g.fillRoundedRectangle (row.getX(), row.getY() + 9.0f,
                                    std::max (6.0f, barWidth * juce::jlimit (0.0f, 1.0f, tile.progress)),
                                    6.0f, 3.0f);
        }
        return;
    }
    juce::StringArray sizes;
    for (const auto& part : {tile.source, tile.sizeText})
        if (part.isNotEmpty())
            sizes.add (part);
    if (!sizes.isEmpty())
    {
        g.setColour (juce::Colour (neutralColour));
        page::drawText (g, sizes.joinIntoString (juce::CharPointer_UTF8 ("  \xc2\xb7  ")), regular, row,
                        juce::Justification::centredRight);
    }
    const auto statusFont = page::font (tile.statusBold, 14.5f);
    g.setColour (juce::Colour (tile.statusColour));
    page::drawText (g, tile.status, statusFont, row, juce::Justification::centredLeft, true);
    // This is the same test that drawText uses for its ellipsis, so the tooltip gains the full
    // status exactly when the line was shortened. Both need the same font and width.
    statusCut = page::textWidth (tile.status, statusFont) > row.getWidth();
}
} // namespace kiru
