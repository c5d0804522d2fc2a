// The per-item refresh steps.
#include "skin/view/ItemRefresh.h"

#include "skin/browser/FileBrowser.h"

#include "editor/slider/Slider.h"
#include "params/ids/InsertParameterId.h"
#include "skin/model/Visibility.h"
#include "skin/state/StateRange.h"
#include "skin/texts/MenuTexts.h"
#include "skin/texts/NoteNames.h"
#include "skin/texts/ParameterDisplay.h"
#include "skin/texts/StateTexts.h"
#include "skin/widgets/BitmapText.h"
#include "skin/widgets/PointerWidgets.h"
#include "skin/widgets/TextLabel.h"

#include "skin/view/ItemArt.h"
#include "skin/view/WidgetRefresh.h"

#include <algorithm>
#include <cmath>

namespace halvek::drums::skin
{
// Brings one placed item in line with the kit, mixer and view state, first its visibility and then
// whatever its widget shows. The element's texts and the component's class are analysed once into
// an ItemWidgets record, which widgetSteps uses to pick the steps that apply. Bound values are
// read through a source remembered on the item, and meters keep their smoothing state there too.
// Toggle states and slider values are set without notification, so a refresh does not come back as
// a user's edit.
long ItemRefresh::nearest (float value)
{
    return std::lround (value);
}

void ItemRefresh::visibility()
{
    auto& component = *item.component;
    const auto& when = item.element.visibleWhen;
    const auto& w = widgets();
    // While `ready` is false, an expression that names pieces keeps its last answer once it has
    // one, and just the first pass evaluates it. Other expressions are evaluated each time.
    if (!(w.pieceTerms && !ready && item.visibilitySettled))
    {
        bool visible = true;
        if (!when.empty())
        {
            // Found once; again only when the expression's variables expand to another text.
            if (!w.expandsVars)
            {
                if (item.visibility == nullptr)
                    item.visibility = view.visibilityFor (when);
            }
            else if (auto expanded = view.expandVars (when);
                     item.visibility == nullptr || item.visibility->expression.text() != expanded)
                item.visibility = view.visibilityFor (expanded);
            item.visibilityExpands = w.expandsVars;
            item.visibilityNamesPieces = w.pieceTerms;
            visible = view.answer (*item.visibility, ready);
        }
        if (component.isVisible() != visible)
            component.setVisible (visible);
        item.visibilitySettled = true;
    }
    // Outside the block above, so the filter follows the component even on a pass that skips the
    // evaluation.
    if (item.filter != nullptr && item.filter->isVisible() != component.isVisible())
        item.filter->setVisible (component.isVisible());
}

// Gathers the string searches and dynamic casts in one place, so that a refresh tests plain flags
// and pointers. A cast that does not fit leaves a null pointer, which widgetSteps reads as "this
// step does not apply".
ItemWidgets ItemWidgets::of (juce::Component* component, const Element& e)
{
    ItemWidgets w;
    w.component = component;
    w.pieceTerms = e.visibleWhen.find ("piece:") != std::string::npos;
    w.expandsVars = e.visibleWhen.find ("${") != std::string::npos;
    const bool menu = e.type == "menu";
    w.insertBound = e.bind.starts_with (insertIdPrefix);
    w.notMenu = !menu;
    w.imageByValue = !e.imageBy.value.empty();
    // A menu with a `set` text is left out, so its toggle state is not driven by the assignment.
    w.assigns = !e.set.empty() && !menu;
    w.invertsController = e.action == "invertCC";
    w.learns = e.action.starts_with ("learn");
    w.showsValue = e.showValue;
    w.noteOrMapLabel = e.showValue && (e.list == "notes" || e.list == "mapPresets");
    w.effectsLabel = e.showValue && e.list == "effects";
    w.outputsLabel = e.showValue && e.list == "outputs";
    w.pieceMenu = menu && e.list.starts_with ("piece:");
    w.variantLabel = w.pieceMenu && e.showValue;
    w.toggles = !e.toggle.empty();
    w.hihatBox = e.source == "hihatCC";
    w.reductionMeter = e.mode == "reduction";
    w.browser = dynamic_cast<FileBrowser*> (component);
    w.sheetButton = dynamic_cast<SheetButton*> (component);
    w.text =
        dynamic_cast<TextLabel*> (component) != nullptr || dynamic_cast<BitmapText*> (component) != nullptr;
    w.grooveName = dynamic_cast<GrooveName*> (component);
    w.dragSource = dynamic_cast<DragSource*> (component);
    w.tempoBox = dynamic_cast<TempoBox*> (component);
    w.valueBox = dynamic_cast<ValueBox*> (component);
    w.dropZone = dynamic_cast<DropZone*> (component);
    w.button = dynamic_cast<juce::Button*> (component);
    w.slider = dynamic_cast<juce::Slider*> (component);
    // Kept apart from the plain slider pointer because slider() mirrors the reset value of an
    // inverted control for this class alone.
    w.ownSlider = dynamic_cast<halvek::Slider*> (component) != nullptr;
    w.meter = dynamic_cast<BarMeter*> (component);
    w.picture = dynamic_cast<SheetPicture*> (component);
    return w;
}

const ItemWidgets& ItemRefresh::widgets()
{
    auto* component = item.component.get();
    // Rebuilt when the item has another component, and not when the element's texts change. Those
    // texts must therefore stay as they are for as long as the component is kept.
    if (item.widgets == nullptr || item.widgets->component != component)
        item.widgets = std::make_shared<const ItemWidgets> (ItemWidgets::of (component, item.element));
    return *item.widgets;
}

// Runs the steps in a fixed order that decides conflicts. Several of them set the toggle state or
// the label of the same button, and the last that applies wins: a setting overrides an assignment,
// which overrides the bound value, and a toggle variable overrides all three. Moving a step can
// change what a button shows.
void ItemRefresh::widgetSteps()
{
    auto* component = item.component.get();
    const auto& w = widgets();
    const auto& e = item.element;
    if (auto* browser = w.browser)
        view.refreshGrooveBrowser (*browser);
    auto* sheetButton = w.sheetButton;
    if (sheetButton != nullptr)
    {
        // An insert binding takes its own path because its button must also go off when the slot
        // is empty.
        if (w.insertBound)
            onFromInsertValue (*sheetButton);
        else if (w.notMenu && item.bindsState)
            onFromStateValue (*sheetButton);
        if (w.imageByValue)
            buttonImageByValue (*sheetButton);
        if (w.assigns)
            onFromAssignment (*sheetButton);
        if (item.setting != nullptr)
            onFromSetting (*sheetButton);
    }
    if (w.text)
        text (*component);
    if (auto* name = w.grooveName)
        grooveName (*name);
    if (auto* source = w.dragSource)
        dragCursor (*source);
    // grooveTempo may be unset, and tempo() calls it without a check of its own, so the test
    // belongs here.
    if (auto* box = w.tempoBox; box != nullptr && view.surface.grooveTempo)
        tempo (*box);
    if (auto* box = w.valueBox; box != nullptr && w.hihatBox)
        hihatController (*box);
    if (sheetButton != nullptr)
    {
        if (w.invertsController)
            onFromControllerInversion (*sheetButton);
        if (w.learns)
            learnBlink (*sheetButton);
        if (w.noteOrMapLabel)
            noteAndMapLabels (*sheetButton);
    }
    if (auto* zone = w.dropZone)
        dropZone (*zone);
    if (auto* button = w.button; button != nullptr && w.toggles)
        onFromToggle (*button);
    if (sheetButton != nullptr)
    {
        if (w.showsValue && item.param != nullptr)
            settingLabel (*sheetButton);
        if (w.effectsLabel)
            insertLabel (*sheetButton);
        if (w.outputsLabel)
            outputLabel (*sheetButton);
        if (w.pieceMenu)
            downloadOrLoading (*sheetButton);
        if (w.variantLabel)
            variantLabel (*sheetButton);
    }
    if (auto* control = w.slider; control != nullptr && item.bindsState)
        slider (*control);
    if (auto* meter = w.meter)
    {
        if (w.reductionMeter)
        {
            const int length = e.orientation == "horizontal" ? e.size.x : e.size.y;
            // The fraction becomes a length along the meter's direction: 0.25 of a 120 pixel meter
            // lights 30. The -1 stands in place of a second bar.
            meter->setLevels (static_cast<int> (nearest (smoothedReduction() * static_cast<float> (length))),
                              -1, juce::Time::getMillisecondCounterHiRes());
        }
        else
            levelBar (*meter);
    }
    if (auto* shown = w.picture)
        picture (*shown);
}

void ItemRefresh::onFromSetting (juce::Button& button)
{
    const auto& p = *item.setting;
    const float v = p.convertFrom0to1 (p.getValue());
    // The parameter holds a normalised value, so it is converted to its own range first. Both
    // sides are then rounded, so 1.9999 still matches an element value of 2.
    button.setToggleState (nearest (v) == nearest (item.element.value), juce::dontSendNotification);
}

void ItemRefresh::settingLabel (SheetButton& button)
{
    button.setLabel (item.param->getCurrentValueAsText());
}

// Sets the name's text and its star, then makes sure no drag source lies over it. The last part
// needs real bounds, so a name without an area skips it.
void ItemRefresh::grooveName (GrooveName& name)
{
    auto& surface = view.surface;
    const auto& source = item.element.source;
    // The loaded groove's name is every source's text but the few the text sources serve.
    const bool ownSource = source.starts_with ("asset:") || source == "pedalPosition" ||
                           source == "hihatCC" || source == "version";
    if (ownSource)
        name.setText (
            sourceText (surface, source, [this] (const std::string& t) { return view.expandVars (t); }));
    else
        name.setText (surface.grooveName());

    const bool wanted = surface.favouritesEnabled() && !surface.grooveId().empty();
    if (name.star.isVisible() != wanted)
    {
        name.star.setVisible (wanted);
        name.repaint();
    }
    else
        name.star.repaint();

    const auto bounds = name.getBounds();
    if (bounds.getWidth() < 1 || bounds.getHeight() < 1)
        return;
    // Children after the name in the list are drawn above it and get the mouse first. A drag
    // source among them that overlaps would take the presses meant for the name, so the name is
    // raised.
    for (int i = view.getIndexOfChildComponent (&name) + 1; i < view.getNumChildComponents(); ++i)
    {
        auto* above = view.getChildComponent (i);
        const auto other = above->getBounds();
        if (dynamic_cast<DragSource*> (above) != nullptr && other.getWidth() >= 1 && other.getHeight() >= 1 &&
            other.intersects (bounds))
        {
            name.toFront (false);
            // Raising the name reorders the children, so the index is no longer good for going on;
            // one raise is enough anyway.
            break;
        }
    }
}

void ItemRefresh::dragCursor (DragSource& source)
{
    source.setClickable (view.surface.grooveId().empty());
}

void ItemRefresh::tempo (TempoBox& box)
{
    auto& surface = view.surface;
    const double bpm = surface.grooveTempo();
    const bool following = surface.hostTempoKnown ? surface.hostTempoKnown() : false;
    const bool hasGroove = !surface.grooveId().empty();
    const bool ownTempo = surface.grooveOwnTempo ? surface.grooveOwnTempo() : false;
    // The earlier value is put back afterwards instead of false, so a push made inside another one
    // does not end the outer one early.
    const bool before = std::exchange (view.pushing, true);
    box.update (!following, hasGroove, ownTempo, bpm);
    view.pushing = before;
}

void ItemRefresh::hihatController (ValueBox& box)
{
    const auto& controller = view.surface.drumMaps.hihatCC;
    // A box held by the mouse is left alone, or the refresh would pull it back to the stored
    // controller during the drag.
    if (!controller || box.isMouseButtonDown (false))
        return;
    const bool before = std::exchange (view.pushing, true);
    box.setValue (controller(), juce::dontSendNotification);
    view.pushing = before;
}

// Shows the loaded sample of a user piece with its peaks, its name and a playhead. The position is
// -1 when there is nothing to show: no sample, no hit yet, or playback past the end.
void ItemRefresh::dropZone (DropZone& zone)
{
    auto& surface = view.surface;
    const auto& piece = item.element.piece;
    const int i = userPieceIndex (surface, piece);
    const auto& table = surface.userSamples();
    const auto at = static_cast<std::size_t> (i);
    // A negative index wraps to a huge number in `at`, so the sign of `i` is tested first and the
    // table is read only where `known` holds.
    const bool known = i >= 0 && at < table.loaded.size();
    static const std::vector<float> noPeaks;
    const std::string_view name = known ? std::string_view (table.loaded[at]) : std::string_view();

    double position = -1.0;
    if (!name.empty() && item.hitTime >= 0.0 && table.frames[at] >= 1)
    {
        const double pitch = surface.stateValue ("piece:" + piece + ".pitch");
        const double played = table.sampleRate[at] * (view.now - item.hitTime) / 1000.0;
        // Twelve semitones double the speed. At 48000 Hz, 500 ms after the hit, a sample pitched
        // up by 12 has played 48000 frames; of 96000 frames that is position 0.5. The test for at
        // least one frame keeps this from dividing by zero.
        const double p = std::exp2 (pitch / 12.0) * played / static_cast<double> (table.frames[at]);
        position = p < 1.0 ? p : -1.0;
    }
    // The file name part of the path, extension kept.
    const auto slash = name.find_last_of ('/');
    const auto label = slash == std::string_view::npos ? name : name.substr (slash + 1);
    zone.update (known ? table.peaks[at] : noPeaks, label, position);
}

void ItemRefresh::onFromStateValue (juce::Button& button)
{
    const auto& e = item.element;
    const float v = stateValueOf (view.expandVars (e.bind));
    // With a value given, the button is on when both round to the same whole number, and `invert`
    // plays no part. Without one, it is on above 0.5, or at 0.5 and below when inverted.
    const bool on = e.valueSet ? nearest (v) == nearest (e.value) : (v > 0.5f) != e.invert;
    button.setToggleState (on, juce::dontSendNotification);
}

std::string ItemRefresh::imageByValue() const
{
    const auto& e = item.element;
    auto key = view.stateText (view.expandVars (e.imageBy.value));
    // An empty state text is looked up as "none", so a skin can give that case its own image. A
    // key without an entry falls back to the element's plain image.
    if (key.empty())
        key = "none";
    const auto found = e.imageBy.images.find (key);
    return found != e.imageBy.images.end() ? found->second : e.image;
}

void ItemRefresh::buttonImageByValue (SheetButton& button)
{
    const auto& e = item.element;
    item.imageName = imageByValue();
    auto sheet = view.valueSheetFor (item.imageName);
    const int frames = view.framesOf (item.imageName);
    // Comparing pointers is enough because valueSheetFor hands out the same sheet for the same
    // name while it is kept.
    if (sheet != button.sheet || frames != button.frames)
    {
        button.sheet = std::move (sheet);
        button.frames = frames;
        // The tinted frame was made from the old sheet, so it is dropped and its index set to one
        // no frame has.
        button.tintedFrame = {};
        button.tintedIndex = -1;
        button.repaint();
    }
    // Images for different values may differ in size, so the bounds follow the image now shown.
    button.setBounds (scaledArtSize (view.artFrameSize (item.imageName, e.at), e));
}

// Null without a tap or with a negative index, which callers take as silence. The pointer leads
// into the item's tap and is valid no longer than that tap.
const std::vector<float>* ItemRefresh::tapLevels() const
{
    const auto* tap = item.meterTap.get();
    if (tap == nullptr || tap->index < 0)
        return nullptr;
    return &(item.element.mode == "rms" ? tap->right : tap->left).levels;
}

// Turns the tap's levels into lit lengths. Channel -2 shows two bars, with a single level repeated
// on both; any other negative channel shows the loudest level. A channel from 0 up shows its own
// level, or the first when the tap has fewer channels.
void ItemRefresh::levelBar (BarMeter& meter)
{
    const auto& e = item.element;
    constexpr float silence = -1000.0f;
    // The logarithm has no finite value at zero, so levels of zero and below become a fixed floor
    // instead.
    const auto decibels = [] (float v) { return v > 0.0f ? 20.0f * std::log10 (v) : silence; };
    const auto* values = tapLevels();
    const auto count = values != nullptr ? values->size() : 0;
    const auto at = [&] (std::size_t i) { return (*values)[i]; };
    float left = silence, right = silence;
    if (e.channel == -2)
    {
        left = decibels (count > 0 ? at (0) : 0.0f);
        right = decibels (count > 1 ? at (1) : (count > 0 ? at (0) : 0.0f));
    }
    else if (e.channel < 0)
    {
        if (count > 0)
            left = decibels (std::max (0.0f, *std::max_element (values->begin(), values->end())));
    }
    else if (count > 0)
        left = decibels (
            at (static_cast<std::size_t> (e.channel) < count ? static_cast<std::size_t> (e.channel) : 0));
    const int length = e.orientation == "horizontal" ? e.size.x : e.size.y;
    const auto lit = [&] (float level)
    {
        const float span = e.rangeHigh - e.rangeLow;
        // With a range of -60 to 0 and a length of 100, -15 dB is 0.75 of the span and lights 75.
        // An empty range lights nothing instead of dividing by zero.
        const float p = span != 0.0f ? std::clamp ((level - e.rangeLow) / span, 0.0f, 1.0f) : 0.0f;
        return static_cast<int> (nearest (p * static_cast<float> (length)));
    };
    meter.setLevels (lit (left), e.channel == -2 ? lit (right) : -1,
                     juce::Time::getMillisecondCounterHiRes());
}

void ItemRefresh::picture (SheetPicture& shown)
{
    const auto& e = item.element;
    const auto& value = e.imageBy.value;
    // The image is looked up again for insert values and texts with variables on each pass, and
    // for other values just when `changed` is set.
    if (!value.empty() &&
        (value.starts_with (insertIdPrefix) || value.find ("${") != std::string::npos || changed))
    {
        item.imageName = imageByValue();
        if (auto sheet = view.valueSheetFor (item.imageName); sheet != shown.sheet)
        {
            shown.sheet = std::move (sheet);
            shown.repaint();
        }
        shown.setBounds (view.artFrameSize (item.imageName, e.at));
    }

    int frame = -1;
    // The fraction picks one of the frames from 0 to the last: 0.5 with 31 frames is frame 15.
    if (e.type == "meter" && e.mode == "reduction")
        frame = static_cast<int> (
            nearest (smoothedReduction() * static_cast<float> (view.framesOf (e.image) - 1)));
    else if (item.meterTap != nullptr)
    {
        const auto* values = tapLevels();
        float level = 0.0f;
        // A picture has one frame for the whole tap, so it follows the louder of the first two
        // levels.
        if (values != nullptr)
            for (std::size_t i = 0; i < std::min<std::size_t> (values->size(), 2); ++i)
                level = std::max (level, (*values)[i]);
        frame = 0;
        const int frames = view.framesOf (e.image);
        if (view.skin().images.contains (e.image) && frames >= 2 && level > 0.0f)
        {
            // A level of 0.1 is -20 dB. In a range of -60 to 0 that is two thirds of the way,
            // which is frame 40 of a 61 frame sheet. Silence, or art with fewer than two frames,
            // stays at frame 0.
            const float p = std::clamp (
                (20.0f * std::log10 (level) - e.rangeLow) / (e.rangeHigh - e.rangeLow), 0.0f, 1.0f);
            frame = static_cast<int> (nearest (p * static_cast<float> (frames - 1)));
        }
    }
    else if (!e.light.empty())
    {
        // The hit flag keeps the light on for one pass even if its time has already run out, so a
        // short flash between two refreshes is still shown. The flag is cleared after that pass.
        if (!item.lightHit && !(item.lightUntil > view.now))
        {
            if (shown.frame != e.frame || shown.overlayFrame >= 0)
                shown.showFrame (e.frame);
        }
        else if (!(shown.baseFrame == e.frame && shown.overlayFrame == item.lightFrame &&
                   shown.overlayAmount == item.lightLevel))
            shown.showLit (e.frame, item.lightFrame, item.lightLevel);
        item.lightHit = false;
        return;
    }
    // Still -1 when the item is neither a meter nor a light, and then the shown frame is left
    // alone. An overlay left from before forces a redraw even for the same frame.
    if (frame >= 0 && (frame != shown.frame || shown.overlayFrame >= 0))
        shown.showFrame (frame);
}

void ItemRefresh::onFromInsertValue (juce::Button& button)
{
    const auto& element = item.element;
    const auto id = view.expandVars (element.bind);
    const auto parsed = parseInsertParameterId (id, insertIdPrefix, true);
    auto& surface = view.kitSurface();
    bool occupied = false;
    if (parsed)
    {
        const auto kind = surface.insertTypeAt (parsed->channel, parsed->slot);
        // An id that does not parse counts as an empty slot, so the button goes off.
        occupied = !kind.empty() && kind != "empty";
    }
    const float v = surface.insertParameterValue (id);
    bool on = false;
    if (element.valueSet)
        on = nearest (v) == nearest (element.value) ||
             (element.altValueSet && nearest (v) == nearest (element.altValue));
    else
        on = (v > 0.5f) != element.invert;
    // Without the occupied test an inverted button would light up over an empty slot whose value
    // reads 0.
    button.setToggleState (on && occupied, juce::dontSendNotification);
}

void ItemRefresh::onFromAssignment (juce::Button& button)
{
    std::string name, value;
    // A `set` text that does not parse leaves the toggle state as an earlier step put it.
    if (parseUiAssignment (item.element.set, name, value))
        button.setToggleState (view.var (name) == value, juce::dontSendNotification);
}

void ItemRefresh::onFromToggle (juce::Button& button)
{
    button.setToggleState (view.var (item.element.toggle) == "1", juce::dontSendNotification);
}
void ItemRefresh::noteAndMapLabels (SheetButton& button)
{
    const auto& e = item.element;
    auto& maps = view.surface.drumMaps;
    if (e.list == "notes")
    {
        const int note = std::atoi (noteText (view.surface, e.list, e.bind).c_str());
        // Negative numbers have no note name, so dashes stand in for one.
        button.setLabel (note < 0 ? juce::String ("----") : noteName (note));
        return;
    }
    const auto label = mapPresetLabel (view.surface, e.list, e.bind);
    button.setLabel ("Map: " + juce::String (label));
    const bool modified = maps.differsFromKit();
    button.setMarked (modified);
    button.setTooltip (juce::String (maps.userMapExists() ? "Your map: " : "Built-in map: ") +
                       juce::String (label) + (modified ? ", with unsaved changes" : ""));
}

void ItemRefresh::downloadOrLoading (SheetButton& button)
{
    auto* spinner = dynamic_cast<Spinner*> (item.spinner.get());
    if (spinner == nullptr)
        return;
    const auto piece = variantsListPiece (item.element.list);
    // A variant that is not downloaded tints the button and offers its download below it; a tinted
    // piece shows no loading.
    const bool unavailable = variantUnavailable (view.surface, piece);
    button.setTint (unavailable ? juce::Colour (view.skin().style.accent) : juce::Colours::transparentBlack);
    // The pill needs both an unavailable variant and a visible button, so it does not stay behind
    // when the button is hidden.
    if (auto* pill = item.pill.get();
        pill != nullptr && pill->isVisible() != (unavailable && button.isVisible()))
        pill->setVisible (unavailable && button.isVisible());
    const bool wanted =
        button.isVisible() && ready && !unavailable && pieceStillLoading (view.surface, piece);
    if (spinner->isVisible() != wanted)
        spinner->setVisible (wanted);
    const double turns = view.now / 1000.0;
    // The spinner turns once a second in twelve steps. At 1300 ms the fraction is 0.3, which falls
    // in step 3 and gives phase 0.25.
    spinner->setPhase (static_cast<float> (std::floor ((turns - std::floor (turns)) * 12.0) / 12.0));
}

void ItemRefresh::variantLabel (SheetButton& button)
{
    const auto piece = variantsListPiece (item.element.list);
    const auto current = currentVariant (view.surface, piece);
    // Stays "None" when no variant is current or when the current one is missing from the list.
    juce::String label ("None");
    for (const auto& row : variantEntries (view.surface, piece))
        if (!current.empty() && row.name == current)
            label = juce::String (row.label);
    button.setLabel (label);
}

void ItemRefresh::text (juce::Component& component)
{
    const auto& e = item.element;
    const auto expand = [this] (const std::string& t) { return view.expandVars (t); };
    if (auto* label = dynamic_cast<TextLabel*> (&component))
        label->setText (!e.text.empty() ? e.text : sourceText (view.surface, e.source, expand));
    else if (auto* bitmap = dynamic_cast<BitmapText*> (&component))
        bitmap->setText (sourceText (view.surface, e.source, expand));
}

// Brings the binding up to date, then the enabled state and reset value, and last the range and
// value. The order matters: the spec and range used further down belong to whatever id and insert
// kind were resolved first.
void ItemRefresh::slider (juce::Slider& control)
{
    const auto& e = item.element;
    if (e.bind.find ("${") != std::string::npos)
    {
        if (auto expanded = view.expandVars (e.bind); expanded != item.boundId)
            view.resolveBoundState (item, expanded);
    }
    else if (item.boundId != e.bind)
        view.resolveBoundState (item, e.bind);
    // Another effect can be put into the same slot, which leaves the id unchanged but may give it
    // another range. The kind is therefore compared as well as the id.
    if (insertSlotKind (view.surface, item.boundId) != item.boundKind)
        view.resolveBoundState (item, item.boundId);
    const auto& id = item.boundId;
    const auto& spec = item.boundSpec;
    const bool enabled = spec.has_value() && !(item.boundBusPan && panLocked (view.surface, id));
    // Set before the return for a missing spec, so a control bound to nothing known is shown
    // disabled instead of keeping its old state.
    if (control.isEnabled() != enabled)
        control.setEnabled (enabled);
    const auto& range = item.boundRange;
    if (!spec)
        return;
    const auto fraction = [&range] (double x) { return std::clamp (range.convertTo0to1 (x), 0.0, 1.0); };
    double reset = spec->defaultValue;
    if (widgets().ownSlider && e.invert)
        reset = 1.0 - fraction (spec->defaultValue);
    // The Alt modifier makes a single click reset the slider as well as a double click.
    control.setDoubleClickReturnValue (true, reset, juce::ModifierKeys::altModifier);
    // Leaves a control the user is moving where it is. The reset value above has been refreshed by
    // then, so it is right even during a drag.
    if (item.dragging || control.isMouseButtonDown (false))
        return;
    const bool before = std::exchange (view.pushing, true);
    const double value = boundValue();
    if (e.invert)
    {
        if (control.getMinimum() != 0.0 || control.getMaximum() != 1.0)
            control.setRange (0.0, 1.0, 0.0);
        // With a linear range of 0 to 200, a value of 50 is at 0.25 and the control stands at
        // 0.75. The slider itself has the plain 0 to 1 range here, as the bound range is already
        // applied in `fraction`.
        control.setValue (1.0 - fraction (value), juce::dontSendNotification);
    }
    else
    {
        // JUCE 7 does not hand out the slider's range: its parts are compared one by one.
        if (control.getMinimum() != range.start || control.getMaximum() != range.end ||
            control.getInterval() != range.interval || control.getSkewFactor() != range.skew)
            control.setNormalisableRange (range);
        control.setValue (value, juce::dontSendNotification);
    }
    view.pushing = before;
}

float ItemRefresh::boundValue()
{
    return stateValueOf (item.boundId);
}

// Reads a state value through a source found earlier. The item remembers one source, for one id
// and one pair of kits; a change of the id or of either kit pointer makes it look again. Steps
// that read different ids on the same item would replace each other's entry and look up each time.
float ItemRefresh::stateValueOf (const std::string& id)
{
    auto& surface = view.surface;
    const sampler::KitDescription* kits[2] = {surface.linkedMixerKit(), surface.currentKit()};
    if (!item.boundSourceFound || item.boundSourceId != id ||
        !std::equal (kits, kits + 2, item.boundSourceKits))
    {
        item.boundSource = surface.valueSource (id);
        item.boundSourceId = id;
        std::copy (kits, kits + 2, item.boundSourceKits);
        item.boundSourceFound = true;
        ++view.sourceLookups;
    }
    return surface.valueAt (item.boundSource, id);
}

// Moves the shown reduction toward the target by an amount that depends on elapsed time, not on
// the number of refreshes. With smoothMs at 100 and 100 ms gone, it covers about 63 percent of the
// gap. A second call at the same time changes nothing.
float ItemRefresh::smoothedReduction()
{
    const auto& e = item.element;
    // A reduction meter names its insert as every meter names its source: by "meter".
    const float target = reductionFraction (view.surface, view.expandVars (e.meter), e.rangeLow);
    // The first pass, a time later than now, or no smoothing jumps straight to the target, as
    // there is no usable interval to smooth over.
    if (e.smoothMs <= 0.0 || item.meterTime < 0.0 || item.meterTime > view.now)
        item.meterValue = target;
    else
        item.meterValue += static_cast<float> (1.0 - std::exp (-(view.now - item.meterTime) / e.smoothMs)) *
                           (target - item.meterValue);
    item.meterTime = view.now;
    return item.meterValue;
}

void ItemRefresh::onFromControllerInversion (juce::Button& button)
{
    const auto& invert = view.surface.drumMaps.invertCC;
    button.setToggleState (invert ? invert() : false, juce::dontSendNotification);
}

void ItemRefresh::learnBlink (juce::Button& button)
{
    const auto& maps = view.surface.drumMaps;
    // Lit for the first 250 ms of each half second: 1600 ms leaves 100 and is on, 1300 ms leaves
    // 300 and is off. Sharing the view's clock keeps learn buttons blinking together.
    const bool blink = std::fmod (view.now, 500.0) < 250.0;
    std::string_view tokens[4];
    std::size_t count = 0;
    std::string_view rest (item.element.action);
    // Up to four tokens are read although three are wanted, so that an action with one too many is
    // noticed and does not match.
    while (!rest.empty() && count < 4)
    {
        const auto start = rest.find_first_not_of (' ');
        if (start == std::string_view::npos)
            break;
        rest.remove_prefix (start);
        const auto end = rest.find (' ');
        tokens[count++] = rest.substr (0, end);
        rest.remove_prefix (end == std::string_view::npos ? rest.size() : end);
    }
    // After the first "=" of a token.
    const auto valueOf = [] (std::string_view token)
    {
        const auto equals = token.find ('=');
        return equals == std::string_view::npos ? std::string_view() : token.substr (equals + 1);
    };
    bool on = false;
    if (count > 0 && tokens[0] == "learnCC")
        on = maps.ccLearnPending && blink;
    else if (count == 3)
    {
        const auto target = valueOf (tokens[1]);
        // The token is a view into the action text without an end mark of its own, so it is copied
        // for atoi. "slot=2" gives 2, and a token without "=" gives 0. The name before the "=" is
        // not checked.
        const auto slot = std::atoi (std::string (valueOf (tokens[2])).c_str());
        on = blink && !maps.pendingTrigger.empty() && maps.pendingTrigger == target &&
             maps.pendingSlot == slot;
    }
    button.setToggleState (on, juce::dontSendNotification);
}

void ItemRefresh::insertLabel (SheetButton& button)
{
    // The qualified name reaches the free function, which this method of the same name would
    // otherwise hide.
    button.setLabel (juce::String (skin::insertLabel (view.surface, view.expandVars (item.element.slot))));
}

void ItemRefresh::outputLabel (SheetButton& button)
{
    const auto id = view.expandVars (item.element.bind);
    const auto spec = parameterSpec (view.surface, id);
    // An id without a spec leaves the label as it was.
    if (!spec)
        return;
    // The state value is the index of the choice, rounded to a whole number. An index outside the
    // list clears the label.
    const auto i = static_cast<long> (std::nearbyint (view.surface.stateValue (id)));
    const bool known = i >= 0 && i < static_cast<long> (spec->choices.size());
    button.setLabel (known ? juce::String (spec->choices[static_cast<std::size_t> (i)]) : juce::String());
}
} // namespace halvek::drums::skin
