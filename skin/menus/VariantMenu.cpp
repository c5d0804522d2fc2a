// The piece variant menu, its rows and its choice.
#include "skin/menus/VariantMenu.h"

#include "skin/texts/MenuTexts.h"
#include "skin/texts/StateTexts.h"

namespace halvek::drums::skin
{
namespace
{
// Matches iconReserve in PreviewRow.cpp, which widens the row by the same amount; change both
// together.
constexpr int playIconReserve = 30;
constexpr juce::uint32 downloadColour = 0xffc9a04a;

// Draws through the look and feel as an active row with no submenu and no shortcut text, so custom
// rows resemble the plain ones. A null colour leaves the text colour to the look and feel.
void drawMenuRow (juce::Component& row, juce::Graphics& g, juce::Rectangle<int> area,
                  const juce::String& text, bool highlighted, bool ticked, const juce::Drawable* icon,
                  const juce::Colour* colour)
{
    row.getLookAndFeel().drawPopupMenuItem (g, area, false, true, highlighted, ticked, false, text, {}, icon,
                                            colour);
}

struct PreviewPair
{
    std::function<void()> play;
    std::function<bool()> playing;
};

// An empty pair means the variant cannot be previewed, and callers test `play` for that. Both
// functions hold a safe pointer, because a row may outlive the view.
PreviewPair previewPairFor (SkinView& view, const std::string& pieceId, const std::string& variant)
{
    if (!view.kitSurface().canPreview (pieceId, variant))
        return {};
    const juce::Component::SafePointer<SkinView> weak (&view);
    PreviewPair pair;
    pair.play = [weak, pieceId, variant]
    {
        if (auto* shown = weak.getComponent())
        {
            auto& surface = shown->kitSurface();
            // The state is read at the click, not when the menu was built: a variant already
            // sounding is answered with an empty name, which ends its preview, and any other
            // starts.
            surface.auditionVariant (pieceId,
                                     surface.isPreviewing (pieceId, variant) ? std::string() : variant);
        }
    };
    pair.playing = [weak, pieceId, variant]
    {
        auto* shown = weak.getComponent();
        // Once the view is gone the answer is false, so the row's poll falls back to the play
        // icon.
        return shown != nullptr && shown->kitSurface().isPreviewing (pieceId, variant);
    };
    return pair;
}
} // namespace

// The empty lambda is there because PreviewRow treats a row without a pick function as not
// pickable. It does no work itself: the real action belongs to the menu item and runs through
// trigger.
VariantItem::VariantItem (juce::String text, bool tick, std::function<void()> play,
                          std::function<bool()> playing)
    : PreviewRow (
          std::move (text), [] {}, std::move (play), std::move (playing)),
      ticked (tick)
{
}

void VariantItem::paint (juce::Graphics& g)
{
    const bool highlighted = isItemHighlighted();
    // The highlight takes precedence, so a sounding row shows its audition colour only while it is
    // not highlighted.
    const bool sounding = isPreviewing && isPreviewing() && !highlighted;
    const juce::Colour colour (previewingColour);
    drawMenuRow (*this, g, getLocalBounds(), label, highlighted, ticked, nullptr,
                 sounding ? &colour : nullptr);
    // Drawn last, because the row's background would otherwise cover the icon.
    drawPlayIcon (g);
}

DownloadItem::DownloadItem (juce::String text, std::function<void()> play, std::function<bool()> playing)
    : PreviewRow (
          std::move (text), [] {}, std::move (play), std::move (playing))
{
}

void DownloadItem::paint (juce::Graphics& g)
{
    const float side = static_cast<float> (getHeight()) * 0.5f;
    juce::DrawablePath glyph;
    glyph.setPath (downloadIcon ({0.0f, 0.0f, side, side}));
    glyph.setFill (juce::Colour (downloadColour));
    auto area = getLocalBounds();
    // Narrows the row so that a long label does not run under the play icon. The clamp keeps the
    // width from going negative in a row narrower than the reserve.
    if (onPreview)
        area.setWidth (std::max (0, area.getWidth() - playIconReserve));
    drawMenuRow (*this, g, area, label, isItemHighlighted(), false, &glyph, nullptr);
    drawPlayIcon (g);
}

juce::String DownloadItem::rowTooltip()
{
    return "Not downloaded yet: click to download the rest of the kit";
}

// In a 10 by 10 box at the origin the stem runs from (5, 0) to (5, 6.2), the head's arms start at
// (2.2, 3.6) and (7.8, 3.6), and the tray's sides go from y 7.2 down to 10.
juce::Path downloadIcon (juce::Rectangle<float> box)
{
    const float x = box.getX(), y = box.getY(), w = box.getWidth(), h = box.getHeight();
    const float centre = x + 0.5f * w;
    juce::Path path;
    path.startNewSubPath (centre, y);
    path.lineTo (centre, y + 0.62f * h);
    path.startNewSubPath (x + 0.22f * w, y + 0.36f * h);
    path.lineTo (centre, y + 0.62f * h);
    path.lineTo (x + w - 0.22f * w, y + 0.36f * h);
    path.startNewSubPath (x, y + 0.72f * h);
    path.lineTo (x, y + h);
    path.lineTo (x + w, y + h);
    path.lineTo (x + w, y + 0.72f * h);
    juce::Path outline;
    // The lines are turned into an outline 0.14 of the width thick, since the caller fills the
    // path and open lines alone would not show as strokes.
    juce::PathStrokeType (0.14f * w, juce::PathStrokeType::mitered, juce::PathStrokeType::butt)
        .createStrokedPath (outline, path, {}, 1.0f);
    return outline;
}

Menu<std::string> pieceMenu (SkinView& view, const std::string& pieceId,
                             std::function<void (const std::string&)> onPick)
{
    auto& surface = view.kitSurface();
    // Read once, so the ticks show the choice at the time of building and do not follow later
    // changes.
    const auto current = currentVariant (surface, pieceId);
    Menu<std::string> menu;
    menu.addAction (
        "None", [onPick] { onPick (std::string()); }, true, current.empty());
    const juce::Component::SafePointer<SkinView> weak (&view);
    for (const auto& row : variantEntries (surface, pieceId))
    {
        auto pair = previewPairFor (view, pieceId, row.name);
        const juce::String label (row.label);
        if (row.attributes.contains ("download"))
        {
            // This row never calls onPick, so clicking it leaves the piece's variant as it is and
            // only opens the kit manager, if there is one.
            menu.addAction (label,
                            [weak]
                            {
                                if (auto* shown = weak.getComponent();
                                    shown != nullptr && shown->kitSurface().showKitManager)
                                    shown->kitSurface().showKitManager();
                            });
            // last() refers to the item just added, so the factory must be set before another item
            // follows.
            menu.last().rowFactory = [label, pair]
            { return new DownloadItem (label, pair.play, pair.playing); };
            continue;
        }
        const bool ticked = row.name == current;
        menu.addAction (
            label, [onPick, id = row.name] { onPick (id); }, true, ticked);
        // A variant without a preview keeps the menu's standard row.
        if (pair.play)
            menu.last().rowFactory = [label, ticked, pair]
            { return new VariantItem (label, ticked, pair.play, pair.playing); };
    }
    return menu;
}

void chooseVariantRow (SkinView& view, const Element& element, const std::string& id)
{
    auto& surface = view.kitSurface();
    const auto piece = variantsListPiece (element.list);
    surface.chooseVariant (piece, id);
    // Variants are matched by position, not by name. If the third row is chosen, a linked piece
    // with four rows takes its third, and one with two rows gets the empty name.
    const auto rows = variantEntries (surface, piece);
    // Stays -1 when no row has the id, as with the empty id of "None" among named rows; the linked
    // pieces are then cleared too.
    int position = -1;
    for (int i = 0; i < static_cast<int> (rows.size()); ++i)
        if (rows[static_cast<std::size_t> (i)].name == id)
            position = i;
    for (const auto& linked : element.link)
    {
        // The piece may appear in its own links and already has its choice.
        if (linked == piece)
            continue;
        const auto linkedRows = variantEntries (surface, linked);
        const auto variant = position >= 0 && position < static_cast<int> (linkedRows.size())
                                 ? linkedRows[static_cast<std::size_t> (position)].name
                                 : std::string();
        surface.chooseVariant (linked, variant);
    }
}
} // namespace halvek::drums::skin
