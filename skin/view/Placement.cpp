// Element placement: one item per element whose type makes a widget, added on top of the view.
#include "editor/shell/TestId.h"
#include "params/sets/ParamSet.h"
#include "skin/art/DecodedArt.h"
#include "skin/model/Visibility.h"
#include "skin/texts/ParameterDisplay.h"
#include "skin/view/ItemArt.h"
#include "skin/view/SkinView.h"
#include "skin/view/StateWiring.h"
#include "skin/widgets/BarMeter.h"
#include "skin/widgets/BitmapText.h"
#include "skin/widgets/DropZone.h"
#include "skin/widgets/PointerWidgets.h"
#include "skin/widgets/SheetButton.h"
#include "skin/widgets/SheetPicture.h"
#include "skin/widgets/SheetSlider.h"
#include "skin/widgets/TextLabel.h"
#include "skin/widgets/TextToggle.h"
#include "skin/widgets/UserSampleDrop.h"

#include <cmath>

namespace halvek::drums::skin
{
namespace
{
// Length in pixels along the drag axis below which makeFilmstrip() treats a linear strip as small:
// 99 is small, 100 is not.
constexpr int smallStripLength = 100;
// Drag distance in pixels that takes a small strip through its full range.
constexpr int smallStripSweep = 167;
} // namespace

// Builds the item, its widget and any companions, then hands the item to the list that refresh()
// walks. A type without a widget leaves nothing behind.
void SkinView::place (const Element& element)
{
    // On the heap because widget callbacks keep a reference to the item: moving the pointer into
    // the list leaves its address unchanged.
    auto item = std::make_unique<Item>();
    item->element = element;
    item->imageName = element.image;
    item->bindsState = !element.bind.empty() && isParameterId (surface, element.bind);
    // A bind that is no parameter id can still name a setting, but it is looked up just for
    // elements that carry a value to set.
    if (!item->bindsState && element.valueSet && !element.bind.empty())
        if (const auto pid = settingParameterId (element.bind); pid.isNotEmpty())
            item->setting = params.find (pid);
    item->component = makeWidget (*item);
    if (item->component == nullptr)
        return;
    setTestId (*item->component, juce::String (element.id));
    // Index -1 puts the widget in front of the ones already added, so the order of place() calls
    // is the stacking order.
    addAndMakeVisible (*item->component, -1);
    // Done after the menu is in the view: the companions take their position from its bounds and
    // have to lie above it.
    if (element.type == "menu" && element.list.starts_with ("piece:"))
        addPieceMenuCompanions (*item);
    if (element.type == "filebrowser")
        connectGrooveBrowser (*item);
    items.push_back (std::move (item));
}

// Gives a piece menu a download pill below it and a loading spinner to its left, both owned by the
// item and both starting hidden.
void SkinView::addPieceMenuCompanions (Item& item)
{
    const auto menu = item.component->getBounds();
    auto pill = std::make_unique<Pill> ("Download", juce::Colour (skin().style.accent));
    pill->setOnClick (
        [this]
        {
            if (surface.showKitManager)
                surface.showKitManager();
        });
    setTestId (*pill, juce::String (item.element.id) + ".download");
    const auto size = pill->preferredSize();
    // Centred under the menu with a gap of 5: a menu at x 100, 80 wide, puts a pill 60 wide at 100
    // + 40 - 30 = 110. It is then pushed inside the view, which therefore needs its size before
    // elements are placed.
    pill->setBounds (juce::Rectangle<int> (menu.getX() + menu.getWidth() / 2 - size.x / 2,
                                           menu.getBottom() + 5, size.x, size.y)
                         .constrainedWithin (getLocalBounds()));
    // Added without being made visible, unlike the menu itself.
    addChildComponent (*pill, -1);
    item.pill = std::move (pill);

    // The spinner follows the menu's height between 15 and 24, and anything lower gives 14: a
    // height of 30 gives 24, 18 stays 18, 10 becomes 14.
    int side = std::min (menu.getHeight(), 24);
    if (side < 15)
        side = 14;
    auto spinner = std::make_unique<Spinner>();
    spinner->setInterceptsMouseClicks (false, false);
    // An even side leaves 3 pixels between spinner and menu; an odd one leaves 2, since side / 2
    // rounds down.
    spinner->setBounds (juce::Rectangle<int> (menu.getX() - 2 * (side / 2) - 3,
                                              menu.getY() + menu.getHeight() / 2 - side / 2, side, side)
                            .constrainedWithin (getLocalBounds()));
    spinner->setComponentID (juce::String (item.element.id) + ".loading");
    addChildComponent (*spinner, -1);
    item.spinner = std::move (spinner);
}

// The kinds chosen here are named in SkinVocabulary's widgetKinds as well, which the product skin
// is checked against.
std::unique_ptr<juce::Component> SkinView::makeWidget (Item& item)
{
    const auto& e = item.element;
    const auto& type = e.type;
    // The order of the tests matters. A button with an image is taken here, before the text toggle
    // below, and a bar meter before the picture that serves the other meters.
    if (type == "menu" || (type == "button" && !e.image.empty()))
        return makeSheetButton (item);
    if (type == "filmstrip")
        return makeFilmstrip (item);
    if (type == "meter" && e.style == "bar")
        return makeBarMeter (item);
    if (type == "image" || type == "meter")
        return makePicture (item);
    if (type == "filebrowser")
        return makeFileBrowser (item);
    const auto& style = skin().style;
    const juce::Rectangle<int> rect (e.rect.x, e.rect.y, e.rect.w, e.rect.h);
    // Branches that return directly use a builder that does its own placing and wiring; those that
    // fill this pointer get both at the end. A type no branch matches leaves it null, and place()
    // then drops the item.
    std::unique_ptr<juce::Component> made;
    if (type == "button")
        made = std::make_unique<TextToggle> (juce::String (e.text), juce::String (e.textOn),
                                             look.skinFont (style.valueFontSize),
                                             juce::Colour (style.valueText));
    else if (type == "veil")
    {
        made = std::make_unique<Veil> (juce::Colour (e.colour));
        made->setInterceptsMouseClicks (false, false);
    }
    else if (type == "value")
        return makeValueBox (item);
    else if (type == "text" && e.source == "hihatCC" && surface.drumMaps.setHihatCC)
        return makeHihatBox (item);
    else if (type == "text" && e.source == "tempo")
        return makeTempoBox (item);
    else if (type == "text" && e.source == "groove" && e.image.empty())
        return makeGrooveName (item);
    else if (type == "text" && !e.image.empty())
    {
        // Read pixel by pixel (its marker rows), so always at the file's own density.
        const auto entry = skin().images.find (e.image);
        // An image name the skin lacks gives an empty image instead of a failed lookup, and a
        // scale below 1 counts as 1.
        auto text = std::make_unique<BitmapText> (
            entry != skin().images.end() ? DecodedArt::fullImage (entry->second) : juce::Image(),
            std::max (skin().scale, 1));
        text->setPlaceholder (e.placeholder);
        made = std::move (text);
    }
    else if (type == "text")
        made = makeTextLabel (item);
    else if (type == "dropzone")
        made = makeDropZone (item);
    else if (type == "dragsource")
        return makeDragSource (item);
    else if (type == "hitbox")
    {
        auto hitbox = std::make_unique<Hitbox>();
        hitbox->ellipse = e.shape == "ellipse";
        made = std::move (hitbox);
    }
    if (made != nullptr)
    {
        made->setBounds (rect);
        bindClicks (*made, item);
    }
    return made;
}

// One widget for two jobs: with no piece the zone loads an insert's asset, with a piece it sets
// that piece's user sample. Its bounds come from makeWidget().
std::unique_ptr<juce::Component> SkinView::makeDropZone (Item& item)
{
    const auto& e = item.element;
    const auto& style = skin().style;
    auto zone = std::make_unique<DropZone> (e.image.empty() ? nullptr : sheetFor (e.image),
                                            e.loadedImage.empty() ? nullptr : sheetFor (e.loadedImage));
    zone->waveColour = juce::Colour (e.colour);
    zone->cursorColour = juce::Colour (e.cursorColour);
    zone->labelAt = {e.labelAt.x, e.labelAt.y};
    zone->labelFont = look.skinFont (style.valueFontSize);
    zone->labelColour = juce::Colour (style.valueText);
    if (e.piece.empty())
    {
        // An insert's audio asset: a dropped file loads as "loadAsset" loads a chosen one (the
        // slot read at the drop, since variables may name it), and a click opens the chooser
        // through the element's action.
        zone->extensions = "wav;wave;aif;aiff;flac";
        zone->onFileDropped = [this, &item] (const std::string& path)
        {
            std::string node, asset;
            int slot = 0;
            // A drop does nothing when the element's action does not parse as a "loadAsset" with a
            // slot and an asset.
            if (assetDropOf (item.element, node, slot, asset))
                loadAssetFile (node, slot, asset, juce::File (juce::String (path)));
        };
    }
    else
    {
        // A piece's user sample: dropped, or chosen with a click when the zone has nothing else
        // to do.
        const auto piece = e.piece;
        zone->onFileDropped = [this, piece] (const std::string& path)
        { setUserSample (surface, piece, path); };
        // Returns early so that the general click handler below does not replace the chooser.
        if (e.set.empty() && e.toggle.empty() && e.action.empty())
        {
            zone->onClick = [this, piece] { chooseUserSample (piece); };
            return zone;
        }
    }
    zone->onClick = [this, &item] { activate (item.element); };
    return zone;
}

// Splits an action such as "loadAsset slot=fx.2 asset=ir" into node "fx", slot 2 and asset "ir".
// The outputs are written just before success, so a false result leaves them as they were.
bool SkinView::assetDropOf (const Element& e, std::string& node, int& slot, std::string& asset) const
{
    // Checked before expansion, so a variable can fill in the arguments but not the verb.
    if (!e.piece.empty() || !e.action.starts_with ("loadAsset "))
        return false;
    const auto expanded = expandVars (e.action);
    const auto first = expanded.find (' '), second = expanded.find (' ', first + 1);
    // Exactly two spaces are accepted: a missing argument, a doubled space or an asset name
    // containing a space is refused.
    if (second == std::string::npos || expanded.find (' ', second + 1) != std::string::npos)
        return false;
    const auto slotToken = expanded.substr (first + 1, second - first - 1),
               assetToken = expanded.substr (second + 1);
    if (!slotToken.starts_with ("slot=") || !assetToken.starts_with ("asset="))
        return false;
    const auto value = slotToken.substr (5);
    // The last dot divides node from slot, so "a.b.3" is node "a.b" and slot 3. Without a dot the
    // whole value is the node and the slot is 0, as it is for a suffix that is not a number.
    const auto last = value.rfind ('.');
    node = last == std::string::npos ? value : value.substr (0, last);
    slot = last == std::string::npos ? 0 : juce::String (value.substr (last + 1)).getIntValue();
    asset = assetToken.substr (6);
    return true;
}

std::unique_ptr<juce::Component> SkinView::makeTextLabel (Item& item)
{
    const auto& e = item.element;
    const auto& style = skin().style;
    const float size = e.fontSize > 0.0f ? e.fontSize : style.menuFontSize;
    // The flag decides, not the colour's value, so an element can ask for a colour of 0 and get
    // it.
    auto label = std::make_unique<TextLabel> (look.skinFont (size),
                                              juce::Colour (e.colourSet ? e.colour : style.valueText));
    // Clicks pass through the label to whatever lies beneath it.
    label->setInterceptsMouseClicks (false, false);
    return label;
}

// Serves image buttons and menus alike; an image button leaves early with its own binding, and the
// rest is menu wiring.
std::unique_ptr<juce::Component> SkinView::makeSheetButton (Item& item)
{
    const auto& e = item.element;
    auto button = std::make_unique<SheetButton> (sheetFor (e.image), framesOf (e.image));
    button->setBounds (scaledArtSize (artFrameSize (e.image, e.at), e));
    if (e.type != "menu")
    {
        bindButton (*button, item);
        return button;
    }
    if (e.list == "outputs")
        markNoControlSurface (*button);
    // The handler lives in the button it refers to, so that reference cannot outlast it. The
    // element is a copy.
    button->onClick = [this, &button = *button, element = e] { menuClicked (button, element); };
    const auto& style = skin().style;
    button->labelFont = look.skinFont (e.fontSize > 0.0f ? e.fontSize : style.valueFontSize);
    button->labelColour = juce::Colour (style.valueText);
    button->textOffset = {e.textOffset.x, e.textOffset.y};
    return button;
}

std::unique_ptr<juce::Component> SkinView::makeFilmstrip (Item& item)
{
    const auto& e = item.element;
    const auto area = artFrameSize (e.image, e.at);
    auto style = dragStyle (e.drag);
    bool small = false;
    // A short linear strip has too little travel for a fine drag, so it keeps its axis but
    // switches to the rotary drag, whose distance is set in pixels. A vertical strip 60 high
    // becomes RotaryVerticalDrag with a sweep of 167.
    if (style != juce::Slider::RotaryHorizontalVerticalDrag)
    {
        const bool horizontal = style == juce::Slider::LinearHorizontal;
        if ((horizontal ? area.getWidth() : area.getHeight()) < smallStripLength)
        {
            style = horizontal ? juce::Slider::RotaryHorizontalDrag : juce::Slider::RotaryVerticalDrag;
            small = true;
        }
    }
    auto slider = std::make_unique<SheetSlider> (sheetFor (e.image), framesOf (e.image), style);
    // Small strips take the fixed sweep and ignore the element's dragSpeed. Otherwise a higher
    // speed shortens the drag: 2 gives 350 / 2 = 175 pixels, and the floor of 1 keeps a huge speed
    // from rounding to 0. A speed of 0 or less leaves the slider's defaults.
    if (small)
        slider->setMouseDragSensitivity (smallStripSweep);
    else if (e.dragSpeed > 0.0f)
    {
        slider->dragSensitivity = 0.6f * e.dragSpeed;
        slider->setMouseDragSensitivity (std::max (static_cast<int> (std::lround (350.0f / e.dragSpeed)), 1));
    }
    slider->setTaper (e.taper.power, e.taper.unity, e.taper.floor, e.taper.skew);
    slider->repaint();
    slider->setBounds (area);
    bindFilmstrip (*slider, item);
    attachPopup (*slider, item);
    return slider;
}

std::unique_ptr<juce::Component> SkinView::makeBarMeter (Item& item)
{
    const auto& e = item.element;
    auto meter = std::make_unique<BarMeter> (juce::Colour (e.colour), juce::Colour (e.ladder), e.peakHoldMs,
                                             e.orientation == "horizontal", e.from == "right");
    meter->setInterceptsMouseClicks (false, false);
    // The size comes from the element, since a bar has no art frame to take it from.
    meter->setBounds (e.at.x, e.at.y, e.size.x, e.size.y);
    // A "reduction" meter gets no tap, here or in makePicture().
    if (e.mode != "reduction")
        item.meterTap = tapMeter (e.meter);
    return meter;
}

// The tap can be null, when the surface gives none for the name. One made while the window is not
// showing is switched off at once.
std::unique_ptr<MeterTap> SkinView::tapMeter (const std::string& name)
{
    auto tap = surface.meter (name);
    if (tap != nullptr && !windowShows)
        surface.showMeter (*tap, false);
    return tap;
}

// Covers still images and the meters drawn from a sheet; both start on the element's own frame,
// and a tap is taken for meters alone.
std::unique_ptr<juce::Component> SkinView::makePicture (Item& item)
{
    const auto& e = item.element;
    auto picture = std::make_unique<SheetPicture> (sheetFor (e.image));
    picture->setBounds (artFrameSize (e.image, e.at));
    picture->showFrame (e.frame);
    if (e.type == "meter" && e.mode != "reduction")
        item.meterTap = tapMeter (e.meter);
    return picture;
}
} // namespace halvek::drums::skin
