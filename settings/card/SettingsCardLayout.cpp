// The settings card's layout: sections placed in columns, column widths from the rows, the card's
// size within its host (scrolling or giving up padding when the host is short) and the places of
// the title, the scrolling area, the footer, the accessory area and the tips.
#include "settings/card/SettingsCard.h"

#include "settings/card/CardSections.h"
#include "settings/card/CardTextAction.h"
#include "settings/card/SettingsCardRow.h"
#include "settings/card/TabularText.h"

#include <cmath>

namespace halvek
{
namespace
{
// Turns the card's spec and metrics into geometry in two stages. layoutRows() places the sections,
// derives the column widths, content height and overflow, fits the card to its parent and centres
// it. resized() then cuts the card's actual size into the title, scroll view, rows, footer,
// accessory and tip areas, reading the places, columns, content and overflow stored by the first
// stage. Those four must therefore be up to date before resized() runs. The height and width
// helpers serve both stages, so a change to one of them moves the card's size and its parts
// together.
bool hasChoices (const SettingsRow& row)
{
    return row.choiceIndex && row.choose && !row.choices.isEmpty();
}
} // namespace

// One row with a link anywhere on the card gives every row the taller height. That keeps a row's
// top a plain multiple of its index, which sectionHeight() and resized() both rely on.
float SettingsCard::rowHeight() const
{
    for (const auto& section : cardSpec.sections)
        for (const auto& row : section.rows)
            if (row.makeDefault || row.linkAction)
                return cardMetrics.linkRowHeight;
    return cardMetrics.rowHeight;
}

// Natural width of a row: label, gap and value side by side. A custom control wins over a switch
// and a switch over a value text, but a choice list replaces whichever was taken.
float SettingsCard::rowWidth (const SettingsRow& row) const
{
    const auto values = valueFont();
    float v = 0.0f;
    if (row.makeControl)
        v = row.controlWidth;
    else if (row.setOn)
        v = cardMetrics.toggleWidth;
    else if (row.valueText)
        v = tabularWidth (values, row.valueText());

    if (hasChoices (row))
    {
        float widest = 0.0f;
        for (const auto& choice : row.choices)
            widest = juce::jmax (widest, tabularWidth (values, choice));
        const float limit = cardMetrics.maxChoiceWidth;
        // The limit counts only when it is positive and below the widest choice: with a widest of
        // 200 and a limit of 120 the text gets 120, with a limit of 0 it gets 200. The chevron and
        // its 6 pixels match what the row's painting keeps free.
        v = cardMetrics.chevronSize + 6.0f + (limit > 0.0f && limit < widest ? limit : widest);
        if (cardMetrics.stacked)
            return juce::jmax (v, font (false, 13.0f).getStringWidthFloat (row.label));
    }
    float l = font (false, 15.0f).getStringWidthFloat (row.label);
    if (row.shortenLabel)
        l = juce::jmin (l, cardMetrics.maxShortLabelWidth);
    return v + l + cardMetrics.labelValueGap;
}

// Must add up the same parts as the row tops in resized(), or the last row would no longer end
// where the section does.
float SettingsCard::sectionHeight (std::size_t s) const
{
    const auto& section = cardSpec.sections[s];
    const float component = section.makeComponent ? section.componentHeight : 0.0f;
    return cardMetrics.sectionTitleHeight + cardMetrics.sectionTitleGap + component +
           (float)section.rows.size() * rowHeight();
}

// Gives each section a column and a top within the scrolled content. For example, after a section
// 100 high with a gap of 20, a section in the same column starts at 120.
void SettingsCard::placeSections()
{
    places.clear();
    int column = -1;
    float y = 0.0f;
    for (std::size_t i = 0; i < cardSpec.sections.size(); ++i)
    {
        // The first section opens column 0 even when it asks for the same column, since the index
        // still stands at -1.
        if (i == 0 || !cardSpec.sections[i].sameColumn)
        {
            ++column;
            y = 0.0f;
        }
        places.emplace_back (column, y);
        y += sectionHeight (i) + cardMetrics.sectionGap;
    }
}

// Each button present takes 34, and the spacing is added once even for a single button: with a
// spacing of 8, one button gives 42 and two give 76.
float SettingsCard::footerHeight() const
{
    if (footer == nullptr && text == nullptr)
        return 0.0f;
    return (footer != nullptr ? 34.0f : 0.0f) + (text != nullptr ? 34.0f : 0.0f) + cardMetrics.footerSpacing;
}

float SettingsCard::tipLineHeight() const
{
    return std::ceil (valueFont().getHeight() * cardMetrics.tipLineSpacing);
}

// Both buttons share the width of the wider text. Zero means there are no buttons, which resized()
// uses as its test.
float SettingsCard::footerWidth() const
{
    float widest = 0.0f;
    if (footer != nullptr)
        widest = footer->strongFont.getStringWidthFloat (footer->getButtonText());
    if (text != nullptr)
        widest = juce::jmax (widest, tabularWidth (valueFont(), text->getButtonText()));
    if (footer == nullptr && text == nullptr)
        return 0.0f;
    return widest + 2.0f * cardMetrics.footerPadding;
}

void SettingsCard::layoutRows()
{
    const auto& m = cardMetrics;
    placeSections();
    int count = 0;
    for (const auto& place : places)
        count = juce::jmax (count, place.first + 1);

    columns.clear();
    if (!m.stacked)
    {
        float widest = 0.0f;
        for (const auto& section : cardSpec.sections)
            for (const auto& row : section.rows)
                widest = juce::jmax (widest, std::ceil (rowWidth (row)));
        // Side-by-side rows give all columns the width of the widest row on the card. At least one
        // column is kept without any sections, so the unsigned size() - 1 below can't wrap round.
        columns.assign ((std::size_t)juce::jmax (count, 1), juce::jmax (widest, m.minColumnWidth));
    }
    else
    {
        // Stacked cards size each column by its own rows and components instead.
        columns.assign ((std::size_t)juce::jmax (count, 1), m.minColumnWidth);
        for (std::size_t s = 0; s < cardSpec.sections.size(); ++s)
        {
            auto& width = columns[(std::size_t)places[s].first];
            width = juce::jmax (width, cardSpec.sections[s].componentWidth);
            for (const auto& row : cardSpec.sections[s].rows)
                width = juce::jmax (width, std::ceil (rowWidth (row)));
        }
    }

    content = 0.0f;
    for (std::size_t s = 0; s < cardSpec.sections.size(); ++s)
        content = juce::jmax (content, places[s].second + sectionHeight (s));
    // Cleared on every pass, as resized() takes it off the paddings and an earlier pass with a
    // shorter host may have left a value.
    overflow = 0.0f;

    float width = 2.0f * m.sidePadding + (float)(columns.size() - 1) * m.columnGap;
    for (const auto w : columns)
        width += w;
    const float paddings = m.topPadding + m.bottomPadding;
    const float header = (paddings > 0.0f ? m.topPadding : 0.0f) + m.titleHeight + m.titleGap + m.contentGap;
    const float tips = (float)m.tipLines * tipLineHeight();
    // The footer and the tips stand side by side in one band, so only the taller of them counts.
    const float chrome = header + juce::jmax (footerHeight(), tips) + m.bottomPadding;
    float height = content + chrome;

    if (auto* parent = getParentComponent())
    {
        const auto p = (float)parent->getHeight();
        // The paddings absorb the shortage if they are large enough. With a height of 600 and
        // paddings of 40, a host of 580 gives an overflow of 20, while a host of 550 is below 560
        // and goes on to scrolling.
        if (m.shrinkPadding && p >= height - paddings)
        {
            overflow = juce::jmax (height - p, 0.0f);
            height -= overflow;
        }
        else if (p > 0.0f)
        {
            // Leaves 32 pixels of the host free, but never goes below one section title and one
            // row, even if the card then exceeds the host.
            const float limit = juce::jmax (p - 32.0f, chrome + m.sectionTitleHeight + rowHeight());
            if (height > limit)
            {
                height = limit;
                // Widens the card only by what the scroll bar needs beyond the side padding: a gap
                // of 4, a bar of 8 and an inset of 10 against a padding of 16 add 6.
                width +=
                    juce::jmax (m.scrollBarGap + m.scrollBarThickness + m.frameInset - m.sidePadding, 0.0f);
            }
        }
    }

    setSize (juce::roundToInt (width), juce::roundToInt (height));
    // setSize() calls resized() only when the size changes, but columns or content may have
    // changed at the same size.
    resized();
    if (auto* parent = getParentComponent())
        setCentrePosition (parent->getLocalBounds().getCentre());
}

void SettingsCard::resized()
{
    const auto& m = cardMetrics;
    const float w = (float)getWidth(), h = (float)getHeight();
    close.setBounds (getWidth() - 42, 12, 30, 30);

    const float paddings = m.topPadding + m.bottomPadding;
    // Splits the overflow in proportion to the paddings: 20 taken from 24 and 16 leaves 12 and 8.
    // The test also avoids a division by zero.
    const float top = paddings > 0.0f ? m.topPadding - overflow * m.topPadding / paddings : 0.0f;
    const float bottom = paddings > 0.0f ? m.bottomPadding - overflow * m.bottomPadding / paddings : 0.0f;
    title = {m.sidePadding, top, w - 2.0f * m.sidePadding, m.titleHeight};
    const float y0 = top + m.titleHeight + m.titleGap;

    const float tipLine = tipLineHeight();
    const float band = juce::jmax (footerHeight(), (float)m.tipLines * tipLine);
    const float bandBottom = h - bottom;
    const float viewHeight = juce::jmax (h - bottom - band - m.contentGap - y0, 0.0f);

    // The half pixel absorbs the rounding of the card's height, which could otherwise turn
    // scrolling on for content that fits.
    scrolling = content > viewHeight + 0.5f;
    frame = {m.frameInset, y0, w - 2.0f * m.frameInset, viewHeight};
    juce::Rectangle<float> viewArea (0.0f, y0, w - (scrolling ? m.frameInset : 0.0f), viewHeight);
    // Keeps the rows clear of the frame's lines or rounded ends; the frame itself stays at full
    // height.
    if (scrolling && m.frameStyle == 1)
        viewArea = {viewArea.getX(), viewArea.getY() + 1.0f, viewArea.getWidth(),
                    juce::jmax (viewArea.getHeight() - 2.0f, 0.0f)};
    else if (scrolling && m.frameStyle == 2)
        viewArea = {viewArea.getX(), viewArea.getY() + 6.0f, viewArea.getWidth(),
                    juce::jmax (viewArea.getHeight() - 12.0f, 0.0f)};
    view.setBounds (viewArea.toNearestInt());

    const float thickness = scrolling ? (float)view.getScrollBarThickness() : 0.0f;
    // The scroll bar's width is taken off so the content never needs to scroll sideways.
    sections->setSize (juce::jmax (0, view.getWidth() - (int)thickness),
                       juce::jmax ((int)std::ceil (content), view.getHeight()));

    const float rowH = rowHeight();
    // Sections::paint() repeats this sum for the titles, so both must change together.
    const auto columnX = [&] (int column)
    {
        float x = m.sidePadding;
        for (int c = 0; c < column && c < (int)columns.size(); ++c)
            x += columns[(std::size_t)c] + m.columnGap;
        return x;
    };
    const auto columnWidth = [&] (int column)
    { return column < (int)columns.size() ? columns[(std::size_t)column] : m.minColumnWidth; };
    const auto componentHeight = [&] (std::size_t s)
    { return cardSpec.sections[s].makeComponent ? cardSpec.sections[s].componentHeight : 0.0f; };

    for (auto& row : rowList)
    {
        const auto s = (std::size_t)row->sectionIndex;
        // The rows may exist before their sections are placed; they wait for the next layout.
        if (s >= places.size())
            continue;
        const auto [column, sectionTop] = places[s];
        const float y = sectionTop + m.sectionTitleHeight + m.sectionTitleGap + componentHeight (s) +
                        (float)row->rowIndex * rowH;
        row->setBounds (
            juce::Rectangle<float> (columnX (column), y, columnWidth (column), rowH).toNearestInt());
    }
    for (auto& [s, component] : sectionComponents)
    {
        if (s >= places.size())
            continue;
        const auto [column, sectionTop] = places[s];
        component->setBounds (
            juce::Rectangle<float> (columnX (column), sectionTop + m.sectionTitleHeight + m.sectionTitleGap,
                                    columnWidth (column), cardSpec.sections[s].componentHeight)
                .toNearestInt());
    }

    // The band is handed out from the right: buttons first, then the accessory, and the tips get
    // what is left.
    float bandWidth = w - 2.0f * m.sidePadding;
    if (const float f = footerWidth(); f > 0.0f)
    {
        const float fw = juce::jmin (bandWidth, f);
        const float x = m.sidePadding + bandWidth - fw;
        float remaining = band;
        // The text action takes the bottom and the footer button sits above it. In a band of 76
        // with a spacing of 8, the text action covers the lowest 34 and the button the top 34.
        if (text != nullptr)
        {
            const float th = juce::jmin (band, 34.0f);
            text->setBounds (juce::Rectangle<float> (x, bandBottom - th, fw, th).toNearestInt());
            remaining = juce::jmax (band - th - m.footerSpacing, 0.0f);
        }
        if (footer != nullptr)
        {
            const float fh = juce::jmin (remaining, 34.0f);
            const float remainingBottom = bandBottom - band + remaining;
            footer->setBounds (juce::Rectangle<float> (x, remainingBottom - fh, fw, fh).toNearestInt());
        }
        bandWidth -= fw;
        bandWidth -= juce::jmin (bandWidth, m.footerGap);
    }
    // Emptied first so that no old area remains when the metrics give it no width.
    accessory = {};
    if (m.accessoryWidth > 0.0f)
    {
        const float aw = juce::jmin (bandWidth, m.accessoryWidth), ah = juce::jmin (band, 34.0f);
        accessory = {m.sidePadding + bandWidth - aw, bandBottom - ah, aw, ah};
        bandWidth -= aw;
        bandWidth -= juce::jmin (bandWidth, m.footerGap);
    }
    const float th = juce::jmin (band, (float)m.tipLines * tipLine);
    tipBox = {m.sidePadding, bandBottom - th, bandWidth, th};
}
} // namespace halvek
