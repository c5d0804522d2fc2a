// How the Kit Manager page paints and places its children in each mode, and its Escape key.
#include "content/kitmanager/KiruContentPanel.h"

#include "content/downloads/KitDownloads.h"
#include "content/kitmanager/KitPictures.h"
#include "content/kitmanager/KitWidgets.h"
#include "content/kitmanager/PageText.h"
#include "editor/shell/TestId.h"
#include "product/processor/KiruProcessor.h"

namespace kiru
{
namespace
{
// Colours are written as alpha, red, green, blue; a leading ff is fully opaque.
constexpr juce::uint32 background = 0xff111214, cardFill = 0xff18191b, cardLine = 0xff2a2c30,
                       primaryText = 0xfff3f5f6, secondaryText = 0xffa3abb0, overlayText = 0xffc3cbd0;

// Kind 1 is good news in green, kind 2 a problem in red, and any other kind is plain grey.
juce::Colour messageColour (int kind)
{
    return juce::Colour (kind == 1 ? 0xff7fc08a : kind == 2 ? 0xffe2857f : secondaryText);
}

void fillCard (juce::Graphics& g, juce::Rectangle<int> card, juce::uint32 outline)
{
    const auto c = card.toFloat();
    g.setColour (juce::Colour (cardFill));
    g.fillRoundedRectangle (c, 14.0f);
    g.setColour (juce::Colour (outline));
    // The outline is inset by half a pixel so that its one-pixel stroke falls wholly inside the
    // card instead of straddling the edge.
    g.drawRoundedRectangle (c.getX() + 0.5f, c.getY() + 0.5f, c.getWidth() - 1.0f, c.getHeight() - 1.0f,
                            14.0f, 1.0f);
}

// Rounds to the nearest pixel, so the result can be slightly narrower than the text: 100.4 gives
// 100. Callers that draw text in such a width add a little slack.
int roundedWidth (const juce::String& text, const juce::Font& font)
{
    return juce::roundToInt (page::textWidth (text, font));
}
} // namespace

// Centres a block 549 high but keeps at least 8 pixels above it. At a height of 700 the top is 75;
// from 565 downwards it stays at 8 and the lower part may run out of view.
int KiruContentPanel::pageTop() const
{
    return std::max (8, (getHeight() - 549) / 2);
}

// Both layoutManage and paintManage take the card from here, so the children and the painted parts
// move together.
juce::Rectangle<int> KiruContentPanel::pageCard() const
{
    return {getWidth() / 2 - 470, pageTop(), 940, 524};
}

void KiruContentPanel::resized()
{
    layoutForMode();
}

// Places only the children of the current mode; the others keep their old bounds. A change of mode
// therefore needs a new layout, not just a repaint.
void KiruContentPanel::layoutForMode()
{
    if (mode == welcome || mode == manage)
        layoutManage();
    else if (mode == kitNeeded)
        layoutKitNeeded();
    else if (mode == manualInstall)
        layoutManual();
}

void KiruContentPanel::layoutManage()
{
    const int cx = getWidth() / 2, top = pageTop();
    const auto card = pageCard();
    closeButton->setBounds (cx + 433, top + 1, 34, 34);
    // 862 is the card's 940 less a margin of 39 on each side. The first tile takes 421 and a gap
    // of 20, leaving exactly 421 for the second. A third would get no width.
    int x = card.getX() + 39, left = 862;
    for (auto& tile : tiles)
    {
        const int w = left <= 420 ? left : std::min (left, 421);
        tile->setBounds (x, top + 132, w, 235);
        x += w;
        left -= w;
        const int gap = std::min (left, 20);
        x += gap;
        left -= gap;
    }
    // Two buttons of 216 with 22 between them make 454, hence the start at 227 left of centre. A
    // lone button is centred by half its own width. Visibility has to be settled before the layout
    // runs.
    if (manualButton->isVisible())
    {
        mainButton->setBounds (cx - 227, top + 401, 216, 45);
        manualButton->setBounds (cx + 11, top + 401, 216, 45);
    }
    else
        mainButton->setBounds (cx - 108, top + 401, 216, 45);
    const auto font = page::font (false, 14.5f);
    // The path starts 10 pixels after its label, which is measured here with the text and font
    // that paintManage draws. Changing either in one place only would shift the path against the
    // label.
    const juce::Rectangle<int> tip (card.getX() + 49 + roundedWidth ("Library location:", font),
                                    card.getBottom() - 34, roundedWidth (shownPath, font) + 2, 22);
    pathTipBox->setBounds (tip);
    changeLink->setBounds (tip.getRight() + 10, card.getBottom() - 34, changeLink->idealWidth(), 22);
    // The tip lies exactly over the message as painted. Its width is the row's 862 less the free
    // space text and a gap of 20, and never falls below zero.
    if (message.text.isNotEmpty() && message.key == "folder")
        folderMessageTip->place ({card.getX() + 39, card.getBottom() - 46,
                                  std::max (0, 842 - roundedWidth (freeSpaceText, font)), 46},
                                 message.text, font);
    // This strip shows the folder path and the free space, which differ between computers, so it
    // is reported to the testing helper as changeable.
    halvek::testing::markVolatile (*this, {{card.getX() + 39, card.getBottom() - 46, 862, 46}});
}

void KiruContentPanel::layoutKitNeeded()
{
    const int cx = getWidth() / 2, cy = getHeight() / 2;
    // The card is 24 higher with a progress bar: 6 for the bar and 18 for the gap after it.
    // paintKitNeeded works out the same height by itself, so both must change together.
    const int hK = shownOverlayRecord.progress >= 0.0f ? 420 : 396;
    const juce::Rectangle<int> card (cx - 260, cy - hK / 2, 520, hK);
    std::vector<int> widths;
    int row = 0;
    for (auto& button : overlayButtons)
    {
        // Each button is at least 96 plus 24 of padding. A 60 wide label gives 120 and a 130 wide
        // one 154; with a gap of 22 that row is 296 and starts 112 into the card.
        widths.push_back (std::max (96, roundedWidth (button->getButtonText(), page::font (false, 17.5f))) +
                          24);
        row += widths.back();
    }
    // The cast to int comes before the subtraction, so an empty list gives -1 and is raised to 0
    // instead of wrapping round to a huge number.
    row += 22 * std::max (0, (int)overlayButtons.size() - 1);
    int x = card.getX() + (520 - row) / 2;
    // Both heights leave the same 33 pixels between the buttons and the card's lower edge.
    const int y = shownOverlayRecord.progress >= 0.0f ? cy + 132 : cy + 120;
    const int end = x + row;
    for (size_t i = 0; i < overlayButtons.size(); ++i)
    {
        overlayButtons[i]->setBounds (x, y, std::min (widths[i], std::max (0, end - x)), 45);
        x += widths[i] + 22;
    }
}

void KiruContentPanel::layoutManual()
{
    // The same formula as in paintManual; the children would drift off the painted card if only
    // one were changed.
    const int cx = getWidth() / 2, top = std::max (8, (getHeight() - 372) / 2);
    closeButton->setBounds (cx + 326, top + 18, 36, 36);
    // The current step is drawn in its own font, so titles are measured per step and the layout
    // depends on which step is current.
    const auto fontOf = [this] (int index)
    { return index == steps.current ? steps.currentFont : steps.titleFont; };
    const auto titleWidth = [&] (int index)
    { return roundedWidth (steps.steps[(size_t)index].title, fontOf (index)); };
    // The widest of the three rows decides. The first reserves 108 beside its text for the copy
    // button: text starts at 40 and the button at f - 52, so at least 16 pixels stay between them.
    const int f = std::max ({folderLink->idealWidth() + titleWidth (2) + 6, titleWidth (1),
                             std::max (webLink->idealWidth(), titleWidth (0)) + 108});
    // Centres the list, f + 40 wide, in the 760 card: with f at 400 it is 440 wide and starts 160
    // into the card.
    const juce::Rectangle<int> list (cx + (720 - f) / 2 - 380, top + 87, f + 40, 126);
    steps.setBounds (list);
    webLink->setBounds (list.getX() + 40, list.getY() + 22, webLink->idealWidth(), 20);
    // f - 52 plus the width of 92 comes to f + 40, which puts the button flush with the list's
    // right edge.
    copyButton->setBounds (list.getX() + f - 52, list.getY() + 7, 92, 28);
    folderLink->setBounds (list.getX() + titleWidth (2) + 46,
                           list.getY() + 99 - juce::roundToInt (fontOf (2).getHeight() / 2.0f),
                           folderLink->idealWidth(), 20);
    backButton->setBounds (cx - 227, top + 299, 216, 45);
    locateButton->setBounds (cx + 11, top + 299, 216, 45);
}

// Works from back to front: a solid colour, then a kit's picture if there is one, then a dark tint
// that keeps the card readable.
void KiruContentPanel::paintBackground (juce::Graphics& g)
{
    const auto bounds = getLocalBounds().toFloat();
    const auto coverWith = [&] (const juce::String& kit)
    {
        // A kit without a picture draws nothing here, and the solid colour filled before the call
        // stays visible.
        const auto picture = pictureFor (PictureSize::large, kit);
        if (picture.isValid())
            g.drawImage (picture, coverPlacement (picture.getBounds().toFloat(), bounds),
                         juce::RectanglePlacement::stretchToFit);
    };
    if (mode == welcome || (mode == manualInstall && welcomeFlag))
    {
        g.fillAll (juce::Colour (background));
        return;
    }
    if (mode == kitNeeded)
    {
        g.fillAll (juce::Colour (background));
        coverWith (wantedKit);
        g.fillAll (juce::Colour (0xbd08080a));
        return;
    }
    // Reached by the manager, and by the manual page outside the welcome state. The remembered kit
    // is preferred to the processor's own choice.
    const auto k = rememberedKit.isNotEmpty() ? rememberedKit : processor.currentOrDefaultKit();
    // A kit that is not held gets its picture painted here. For one that is held and loaded
    // nothing opaque is drawn, so whatever lies behind the page shows faintly through the tint,
    // whose alpha e6 is about 90 percent.
    if (k.isNotEmpty() && !isCurrentKitHeld (k))
    {
        g.fillAll (juce::Colour (background));
        coverWith (k);
    }
    else if (processor.kitHost_.status.load() != halvek::drums::KitHost::kitLoaded)
        g.fillAll (juce::Colour (background));
    g.fillAll (juce::Colour (0xe608080a));
}

void KiruContentPanel::paint (juce::Graphics& g)
{
    // Covering comes before the mode check, so the plain colour hides everything below even when
    // no mode is set.
    if (covering)
    {
        g.fillAll (juce::Colour (background));
        return;
    }
    if (mode == none)
        return;
    paintBackground (g);
    if (mode == welcome || mode == manage)
        paintManage (g);
    else if (mode == manualInstall)
        paintManual (g);
    else if (mode == kitNeeded)
        paintKitNeeded (g);
}

void KiruContentPanel::paintManage (juce::Graphics& g)
{
    const auto card = pageCard();
    const auto P = card.toFloat();
    const int top = pageTop();
    fillCard (g, card, cardLine);
    g.setColour (juce::Colour (primaryText));
    page::drawText (g, "Your drum kits", page::font (true, 24.0f), {P.getX() + 39, (float)top + 79, 862, 30},
                    juce::Justification::centred);
    g.setColour (juce::Colour (cardLine));
    // Starts one pixel in and is 938 wide, so the divider does not paint over the card's outline.
    g.fillRect (P.getX() + 1, P.getY() + 63, 938.0f, 1.0f);
    g.setColour (juce::Colour (primaryText));
    page::drawText (g, "KIRU VAZEZ", page::font (true, 16.75f, 0.3f),
                    {P.getX() + 40.5f, P.getY() + 12, 860.5f, 20}, juce::Justification::centredLeft);
    g.setColour (juce::Colour (secondaryText));
    page::drawText (g, "KIT MANAGER", page::font (true, 11.75f, 0.32f),
                    {P.getX() + 40.5f, P.getY() + 37, 860.5f, 14.5f}, juce::Justification::centredLeft);

    const juce::Rectangle<float> L (P.getX() + 39, P.getBottom() - 46, 862, 46);
    g.setColour (juce::Colour (cardLine));
    g.fillRect (P.getX() + 1, P.getBottom() - 46, 938.0f, 1.0f);
    const auto font = page::font (false, 14.5f);
    // A folder message takes the place of the library path, while the free space stays at the
    // right in both cases. With that text 150 wide, the message gets 692.
    if (message.text.isNotEmpty() && message.key == "folder")
    {
        g.setColour (messageColour (message.kind));
        const float width = std::max (0.0f, 842.0f - page::textWidth (freeSpaceText, font));
        page::drawText (g, message.text, font, L.withWidth (width), juce::Justification::centredLeft, true);
    }
    else
    {
        g.setColour (juce::Colour (secondaryText));
        page::drawText (g, "Library location:", font, L, juce::Justification::centredLeft);
        // The path is drawn where layoutManage put its tip box, so the layout must have run for
        // the current path first.
        const auto T = pathTipBox->getBounds().toFloat();
        g.setColour (juce::Colour (0xffd2dce1));
        page::drawText (g, shownPath, font, {T.getX(), T.getY(), L.getRight() - T.getX(), T.getHeight()},
                        juce::Justification::centredLeft);
    }
    g.setColour (juce::Colour (secondaryText));
    page::drawText (g, freeSpaceText, font, L, juce::Justification::centredRight);
}

void KiruContentPanel::paintKitNeeded (juce::Graphics& g)
{
    const int cx = getWidth() / 2, cy = getHeight() / 2;
    const bool withBar = shownOverlayRecord.progress >= 0.0f;
    const int hK = withBar ? 420 : 396;
    const juce::Rectangle<int> card (cx - 260, cy - hK / 2, 520, hK);
    const auto K = card.toFloat();
    g.setColour (juce::Colour (cardFill));
    g.fillRoundedRectangle (K, 14.0f);
    // One pixel in from the card's edge on the left, top and right. The outline is drawn
    // afterwards so the picture cannot cover it.
    drawPicture (g, pictureFor (PictureSize::tile, wantedKit), {K.getX() + 1, K.getY() + 1, 518, 199}, 13.0f,
                 1.0f);
    g.setColour (juce::Colour (0xff3a3d43));
    g.drawRoundedRectangle (K.getX() + 0.5f, K.getY() + 0.5f, 519.0f, (float)hK - 1.0f, 14.0f, 1.0f);

    const float x = K.getX() + 36;
    // y is where the next item goes and rest the height left below it. Each item takes at most
    // rest and moves both on, so they have to be changed as a pair.
    float y = K.getY() + 224, rest = (float)hK - 224;
    const auto nameFont = page::font (true, 22.0f, 0.12f);
    const auto name = wantedKit.toUpperCase();
    // Four extra pixels keep the name from being cut by rounding; the box is then centred in the
    // 448 wide column.
    const float nameWidth = page::textWidth (name, nameFont) + 4;
    const float nameHeight = std::min (rest, 28.0f);
    g.setColour (juce::Colour (primaryText));
    page::drawText (g, name, nameFont, {x + (448 - nameWidth) / 2, y, nameWidth, nameHeight},
                    juce::Justification::centredLeft);
    y += nameHeight;
    rest -= nameHeight;
    const float gap = std::min (rest, 18.0f);
    y += gap;
    rest -= gap;
    if (withBar)
    {
        const float h = std::min (rest, 6.0f);
        g.setColour (juce::Colour (0xff2c2e33));
        g.fillRoundedRectangle (x, y, 448, h, 3.0f);
        if (shownOverlayRecord.progress > 0.0f)
        {
            // The overlay's own record supplies the progress, but whether it is paused is read
            // from the tile. If the wanted kit is not the first tile's, the second tile is taken
            // without comparing its name.
            const bool paused = tiles[wantedKit == tiles[0]->kitName() ? 0 : 1]->record().paused;
            g.setColour (juce::Colour (paused ? 0xff8b9197 : 0xff6aa56f));
            // At least 6 wide so the 3 pixel corners still form a round end: 1 percent would be
            // 4.48 and becomes 6, while 50 percent is 224. Progress above 1 is held at the full
            // width.
            g.fillRoundedRectangle (
                x, y, std::max (6.0f, 448 * juce::jlimit (0.0f, 1.0f, shownOverlayRecord.progress)), h, 3.0f);
        }
        y += h;
        rest -= h;
        const float after = std::min (rest, 18.0f);
        y += after;
        rest -= after;
    }
    g.setColour (juce::Colour (overlayText));
    // The card's text may carry advice on a second line.
    const auto lines = juce::StringArray::fromLines (shownOverlayRecord.text);
    // With or without the bar, the text begins 48 pixels above the buttons. Two lines of 22 fit
    // there; a third would run into them.
    for (const auto& line : lines)
    {
        page::drawText (g, line, page::font (false, 14.5f), {x, y, 448, std::min (rest, 22.0f)},
                        juce::Justification::centred, true);
        y += 22;
        rest -= 22;
    }
}

void KiruContentPanel::paintManual (juce::Graphics& g)
{
    const int cx = getWidth() / 2, top = std::max (8, (getHeight() - 372) / 2);
    const juce::Rectangle<int> card (cx - 380, top, 760, 372);
    fillCard (g, card, cardLine);
    const auto C = card.toFloat();
    g.setColour (juce::Colour (primaryText));
    page::drawText (g, "Install Manually", page::font (true, 31.0f), {C.getX(), (float)top + 23, 760, 44},
                    juce::Justification::centred);

    const auto nameFont = page::font (true, 15.5f, 0.12f);
    const auto statusFont = page::font (false, 14.5f);
    struct Entry
    {
        juce::String name, status;
        bool located;
        float width;
    };
    std::vector<Entry> entries;
    float total = 0;
    for (const char* kit : {"TeskGrande", "TeskGroove"})
    {
        // A negative content version means the kit is not there; 0 already counts as located.
        const bool located = processor.kitContentVersion (kit) >= 0;
        Entry e{juce::String (kit).toUpperCase(), located ? "Located" : "Not located yet", located, 0};
        // The parts must add up to what the drawing loop advances: the name, a gap of 14 (1 of
        // slack and 13 more), 21 for a tick of 15 with 6 after it, and the status. Otherwise the
        // row would sit off centre.
        e.width = page::textWidth (e.name, nameFont) + 14 + (located ? 21.0f : 0.0f) +
                  page::textWidth (e.status, statusFont);
        total += e.width;
        entries.push_back (e);
    }
    total += 48.0f * (float)(entries.size() - 1);
    float x = C.getX() + (760 - total) / 2;
    const float rowY = (float)top + 235, rowH = 28;
    for (const auto& e : entries)
    {
        const float nameWidth = page::textWidth (e.name, nameFont) + 1;
        g.setColour (juce::Colour (primaryText));
        page::drawText (g, e.name, nameFont, {x, rowY, nameWidth, rowH}, juce::Justification::centredLeft);
        float at = x + nameWidth + 13;
        if (e.located)
        {
            g.setColour (juce::Colour (0xff7fc08a));
            auto check = juce::Drawable::parseSVGPath ("M4 9.5l3.5 3.5L14 5.5");
            // The fit uses a fixed 14 by 14 box, not the tick's own bounds, so the tick keeps its
            // margins inside the 15 pixel square. The stroke is applied after scaling and stays
            // 1.8 thick.
            check.applyTransform (
                juce::RectanglePlacement (juce::RectanglePlacement::centred)
                    .getTransformToFit ({2, 2, 14, 14}, {at, rowY + (rowH - 15) / 2, 15, 15}));
            g.strokePath (check, juce::PathStrokeType (1.8f, juce::PathStrokeType::curved,
                                                       juce::PathStrokeType::rounded));
            at += 21;
        }
        g.setColour (juce::Colour (e.located ? 0xff7fc08a : secondaryText));
        page::drawText (g, e.status, statusFont, {at, rowY, page::textWidth (e.status, statusFont) + 1, rowH},
                        juce::Justification::centredLeft);
        x += e.width + 48;
    }
    // Only messages keyed "manual" appear here, directly below the status row, which ends at 235 +
    // 28 = 263.
    if (message.text.isNotEmpty() && message.key == "manual")
    {
        g.setColour (messageColour (message.kind));
        page::drawText (g, message.text, statusFont, {C.getX(), (float)top + 263, 760, 22},
                        juce::Justification::centred);
    }
}

// Escape leaves the current page by the same route as its button: the manual page closes, the
// wanted kit's card finishes as with "Back", and the manager closes. In the other modes the key
// does nothing but is still reported as handled, so it is not passed on.
bool KiruContentPanel::keyPressed (const juce::KeyPress& key)
{
    if (key != juce::KeyPress::escapeKey)
        return false;
    if (mode == manualInstall)
        closeManualPage();
    else if (mode == kitNeeded)
        finish();
    else if (mode == manage)
        close();
    return true;
}
} // namespace kiru
