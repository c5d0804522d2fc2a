// The channel lists: layout, painting, the ticks and the rule that keeps a list within its bus.
#include "settings/audio/ChannelList.h"

#include "editor/look/LookAndFeel.h"
#include "editor/look/TextFit.h"
#include "editor/shell/TestId.h"
#include "settings/card/SettingsCard.h"
#include "settings/card/TestIdSlug.h"

#include <algorithm>

namespace halvek
{
namespace
{
constexpr float listFontSize = 14.0f;
constexpr int scrollBarThickness = 6;
constexpr int listGap = 16;

juce::Colour textColour (const juce::Component& c)
{
    return c.findColour (juce::Label::textColourId);
}
} // namespace

juce::String channelsText (const juce::BigInteger& channels)
{
    // Channels 0 and 1 give "0,1". No channels give empty text, which channelsFromText reads back
    // as an empty set.
    juce::StringArray numbers;
    for (int bit = channels.findNextSetBit (0); bit >= 0; bit = channels.findNextSetBit (bit + 1))
        numbers.add (juce::String (bit));
    return numbers.joinIntoString (",");
}

juce::BigInteger channelsFromText (const juce::String& text)
{
    juce::BigInteger bits;
    for (const auto& token : juce::StringArray::fromTokens (text, ",", ""))
    {
        auto piece = token.trim();
        if (piece.isEmpty())
            continue;
        // Leading digits after an optional sign: "3x" is 3, "x" is 0, "-3" is negative and sets
        // nothing. A huge number is refused rather than growing the bit set to its size.
        const bool negative = piece.startsWithChar ('-');
        if (negative || piece.startsWithChar ('+'))
            piece = piece.substring (1);
        int value = 0;
        for (const auto c : piece)
        {
            if (c < '0' || c > '9')
                break;
            value = value * 10 + (int)(c - '0');
            // Tested after each digit, so the number never passes 40959 and cannot overflow.
            // "4096" becomes -1 here and is skipped below.
            if (value > 4095)
            {
                value = -1;
                break;
            }
        }
        // "-0" still counts as channel 0; only negative numbers other than zero are dropped.
        if (value >= 0 && !(negative && value > 0))
            bits.setBit (value);
    }
    return bits;
}

//==================================================================================================

void ChannelList::BarLook::drawScrollbar (juce::Graphics& g, juce::ScrollBar& bar, int x, int, int width, int,
                                          bool, int thumbStart, int thumbSize, bool isMouseOver,
                                          bool isMouseDown)
{
    auto colour = bar.findColour (juce::ScrollBar::thumbColourId);
    // Pressed is tested before hovered because a pressed bar is usually hovered too. From the 0.4
    // alpha set in applyBarLook these give 0.72 and 0.56.
    if (isMouseDown)
        colour = colour.withMultipliedAlpha (1.8f);
    else if (isMouseOver)
        colour = colour.withMultipliedAlpha (1.4f);
    // Inset by one pixel on each side: a bar 6 wide gets a thumb 4 wide, whose corner radius of 2
    // makes its ends round.
    const juce::Rectangle<float> thumb ((float)x + 1.0f, (float)thumbStart + 1.0f,
                                        (float)std::max (width - 2, 0), (float)std::max (thumbSize - 2, 0));
    g.setColour (colour);
    g.fillRoundedRectangle (thumb, thumb.getWidth() / 2.0f);
}

int ChannelList::BarLook::getMinimumScrollbarThumbSize (juce::ScrollBar& bar)
{
    // Keeps the thumb of a long list large enough to grab: 24 pixels for a bar 6 wide.
    return 4 * bar.getWidth();
}

//==================================================================================================

ChannelList::ChannelList (const juce::String& t, const juce::StringArray& names,
                          std::function<juce::BigInteger()> c, std::function<void (juce::BigInteger)> s,
                          int max, bool input)
    : title (t), channels (std::move (c)), setChannels (std::move (s)), maxChannels (max), isInput (input)
{
    setTestId (*this, "audio-settings." + testIdSlug (title));
    // A tick's index is its channel's bit number in the sets the callbacks exchange, so the names
    // must come in channel order.
    for (int i = 0; i < names.size(); ++i)
    {
        auto tick = std::make_unique<Tick> (*this, i, channelLabel (names, i, isInput));
        content.addAndMakeVisible (*tick);
        tickList.push_back (std::move (tick));
    }
    // False leaves ownership with this list: `content` is a member, and the viewport must not
    // delete it.
    view.setViewedComponent (&content, false);
    view.setScrollBarsShown (true, false);
    view.setScrollBarThickness (scrollBarThickness);
    addAndMakeVisible (view);
}

ChannelList::~ChannelList()
{
    // The scroll bar points at `look`, which belongs to this list, so it is detached before the
    // members are destroyed.
    view.getVerticalScrollBar().setLookAndFeel (nullptr);
}

juce::String ChannelList::channelLabel (const juce::StringArray& names, int index, bool input)
{
    const auto name = names[index].trim();
    // A blank or purely numeric name says nothing useful, so it is replaced by a number counted
    // from one: "7" at index 0 of an input list becomes "Input 1".
    if (name.isEmpty() || name.containsOnly ("0123456789"))
        return (input ? "Input " : "Output ") + juce::String (index + 1);
    return name;
}

juce::BigInteger ChannelList::toggledChannels (juce::BigInteger current, std::vector<int>& order, int channel,
                                               bool on, int maxChannels)
{
    // `order` holds the active channels from oldest to newest and survives between calls, while
    // the real set can change elsewhere. It is first brought into line with `current`: channels
    // that went off are dropped here.
    order.erase (std::remove_if (order.begin(), order.end(), [&] (int c) { return !current[c]; }),
                 order.end());
    // Active channels missing from the order go to the front and so count as oldest. As bits are
    // visited upwards, the highest ends up first: channels 0 and 1 with an empty order give 1, 0.
    for (int bit = current.findNextSetBit (0); bit >= 0; bit = current.findNextSetBit (bit + 1))
        if (std::find (order.begin(), order.end(), bit) == order.end())
            order.insert (order.begin(), bit);
    // Taken out before it may be added again, so a channel appears once and a newly ticked one is
    // the newest.
    order.erase (std::remove (order.begin(), order.end(), channel), order.end());
    current.setBit (channel, on);
    if (on)
        order.push_back (channel);
    // Zero or less means no limit. Otherwise the oldest channels give way: with a limit of 2,
    // channels 0 and 1 on and the order 1, 0, ticking 2 makes the order 1, 0, 2, clears 1 and
    // leaves 0 and 2. The channel just ticked is last in line, so it stays.
    if (maxChannels > 0)
        while (current.countNumberOfSetBits() > maxChannels && !order.empty())
        {
            current.clearBit (order.front());
            order.erase (order.begin());
        }
    return current;
}

juce::Font ChannelList::font() const
{
    // The type size follows the scale of the program's own look-and-feel; under another one it is
    // a plain 14.
    if (auto* product = dynamic_cast<LookAndFeel*> (&getLookAndFeel()))
        return product->font (listFontSize * product->scale);
    return juce::Font (listFontSize);
}

void ChannelList::toggle (int index)
{
    // The state comes from the callback on every click, so a change made outside this list is
    // respected. Without a callback, nothing counts as on.
    const auto current = channels ? channels() : juce::BigInteger();
    const bool wasOn = channels ? channels()[index] : false;
    if (setChannels)
        setChannels (toggledChannels (current, order, index, !wasOn, maxChannels));
    // All ticks are repainted, since ticking one channel may have switched another off to stay
    // within the limit.
    for (auto& tick : tickList)
        tick->repaint();
}

void ChannelList::applyBarLook()
{
    // The bar keeps a copy of a colour derived from the text colour, so this runs again whenever
    // the parent or the look-and-feel changes; otherwise the copy would go stale.
    auto& bar = view.getVerticalScrollBar();
    bar.setLookAndFeel (&look);
    bar.setColour (juce::ScrollBar::thumbColourId, textColour (*this).withAlpha (0.4f));
}

void ChannelList::parentHierarchyChanged()
{
    applyBarLook();
}

void ChannelList::lookAndFeelChanged()
{
    applyBarLook();
}

void ChannelList::resized()
{
    const float h = font().getHeight();
    // paint and AudioSettingsCard::preferredChannelListsHeight use the same 1.5 and 1.6 factors,
    // so a change here must be made there too.
    const int rowHeight = juce::roundToInt (1.5f * h), headerHeight = juce::roundToInt (1.6f * h);
    const auto bounds = getLocalBounds();
    const int x = bounds.getX(), y = bounds.getY(), w = bounds.getWidth(), hgt = bounds.getHeight();
    box = juce::Rectangle<int> (x, y + headerHeight, w, std::max (hgt - headerHeight, 0)).toFloat();
    const int innerWidth = std::max (w - 12, 0), innerHeight = std::max (hgt - headerHeight - 12, 0);
    const int count = (int)tickList.size();
    scrolls = count * rowHeight > innerHeight;
    // Only whole rows are shown, and at least one even when the space is too short. A height of
    // 120 and a font height of 14 leave 120 - 22 - 12 = 86, which holds four rows of 21: the view
    // is 84 high and the box shrinks to 96.
    const int viewHeight = std::max (rowHeight > 0 ? innerHeight / rowHeight : 0, 1) * rowHeight;
    view.setBounds (x + 6, y + headerHeight + 6, innerWidth, viewHeight);
    box.setHeight ((float)(viewHeight + 12));
    // Room for the scroll bar and a gap of 4 is taken from the rows only when the list scrolls.
    const int contentWidth = view.getWidth() - (scrolls ? scrollBarThickness + 4 : 0);
    content.setSize (std::max (contentWidth, 0), count * rowHeight);
    for (int i = 0; i < count; ++i)
        tickList[(std::size_t)i]->setBounds (0, i * rowHeight, std::max (contentWidth, 0), rowHeight);
}

void ChannelList::paint (juce::Graphics& g)
{
    const auto c = textColour (*this);
    const auto f = font();
    const float h = f.getHeight();
    g.setFont (f);
    g.setColour (c.withAlpha (0.55f));
    g.drawText (title,
                juce::Rectangle<float> (0.0f, 0.0f, (float)getWidth(),
                                        (float)std::min (getHeight(), juce::roundToInt (1.6f * h))),
                juce::Justification::centredLeft, false);
    g.setColour (c.withAlpha (0.04f));
    g.fillRoundedRectangle (box, 5.0f);
    g.setColour (c.withAlpha (0.14f));
    g.drawRoundedRectangle (box.reduced (0.5f), 5.0f, 1.0f);
    // The message takes the place of the first row, so it lines up with where a channel name would
    // be.
    if (tickList.empty())
    {
        g.setColour (c.withAlpha (0.4f));
        g.drawText (isInput ? "No input device" : "No output device",
                    juce::Rectangle<float> ((float)view.getX(), (float)view.getY(), (float)view.getWidth(),
                                            (float)juce::roundToInt (1.5f * h)),
                    juce::Justification::centredLeft, false);
    }
}

//==================================================================================================

ChannelList::Tick::Tick (ChannelList& l, int i, const juce::String& label)
    : juce::Button (label), list (l), index (i)
{
    setButtonText (label);
    setTitle (label);
    setMouseClickGrabsKeyboardFocus (false);
    // The id counts from one, like the fallback labels, while `index` counts from zero.
    setTestId (*this, "audio-settings." + testIdSlug (list.title) + "." + juce::String (index + 1));
}

bool ChannelList::Tick::isOn() const
{
    // The tick keeps no state of its own: it asks the list's callback each time, so a repaint is
    // enough to show the current channels.
    return list.channels ? list.channels()[index] : false;
}

void ChannelList::Tick::clicked()
{
    list.toggle (index);
}

void ChannelList::Tick::mouseEnter (const juce::MouseEvent& e)
{
    juce::Button::mouseEnter (e);
    // The tip carries the whole label, whereas paintButton draws what fitText makes of it for the
    // row's width. A list outside a settings card finds no card and shows no tip.
    if (auto* card = findParentComponentOfClass<SettingsCard>())
        card->showTip (getButtonText());
}

void ChannelList::Tick::mouseExit (const juce::MouseEvent& e)
{
    juce::Button::mouseExit (e);
    if (auto* card = findParentComponentOfClass<SettingsCard>())
        card->showTip ({});
}

void ChannelList::Tick::paintButton (juce::Graphics& g, bool highlighted, bool)
{
    const auto c = textColour (*this);
    const auto f = list.font();
    const float h = f.getHeight();
    // The side of the tick box, from which the mark and the text offset follow. A font height of
    // 14 gives 11, and the text then starts at 17.6.
    const float s = (float)juce::roundToInt (0.8f * h);
    const bool on = isOn();
    const float hgt = (float)getHeight();
    const float top = hgt / 2.0f - s / 2.0f;

    g.setColour (c.withAlpha (on ? 0.85f : highlighted ? 0.6f : 0.35f));
    g.drawRoundedRectangle (1.5f, top + 0.5f, s - 1.0f, s - 1.0f, 0.22f * s, 1.0f);
    if (on)
    {
        juce::Path mark;
        mark.startNewSubPath (1.0f + 0.26f * s, top + 0.52f * s);
        mark.lineTo (1.0f + 0.43f * s, top + 0.70f * s);
        mark.lineTo (1.0f + 0.76f * s, top + 0.30f * s);
        g.strokePath (
            mark, juce::PathStrokeType (1.4f, juce::PathStrokeType::curved, juce::PathStrokeType::rounded));
    }
    const float left = 1.6f * s;
    const float width = std::max ((float)getWidth() - left, 0.0f);
    g.setFont (f);
    g.setColour (c.withAlpha (on || highlighted ? 1.0f : 0.75f));
    g.drawText (fitText (getButtonText(), f, width), juce::Rectangle<float> (left, 0.0f, width, hgt),
                juce::Justification::centredLeft, false);
}

//==================================================================================================

ChannelLists::ChannelLists (std::vector<std::unique_ptr<ChannelList>> lists) : owned (std::move (lists))
{
    for (auto& list : owned)
        addAndMakeVisible (*list);
}

void ChannelLists::resized()
{
    const int n = (int)owned.size();
    // Also keeps the division below from dividing by zero.
    if (n == 0)
        return;
    // There is one gap fewer than there are lists: 330 wide with two lists gives (330 - 16) / 2 =
    // 157 each, the second starting at 173. A single list gets the full width.
    const int each = (getWidth() - listGap * n + listGap) / n;
    for (int i = 0; i < n; ++i)
        owned[(std::size_t)i]->setBounds (i * (each + listGap), 0, std::max (each, 0), getHeight());
}
} // namespace halvek
