// The per-item steps of the skin view's refresh, in the order every item goes through them. Each
// write into a widget is guarded by a comparison with what the widget shows.
#pragma once

#include "skin/view/SkinView.h"
#include "skin/widgets/BarMeter.h"
#include "skin/widgets/DropZone.h"
#include "skin/widgets/GrooveName.h"
#include "skin/widgets/PointerWidgets.h"
#include "skin/widgets/SheetButton.h"
#include "skin/widgets/SheetPicture.h"
#include "skin/widgets/TempoBox.h"
#include "skin/widgets/ValueBox.h"

namespace halvek::drums::skin
{
// The widget kinds an item's component is, looked up by dynamic_cast once instead of at every
// refresh of every item (60 times a second, the largest share of an idle editor's tick), and which
// of the refresh steps its element asks for, read from the element's texts once as well.
struct ItemWidgets
{
    const juce::Component* component = nullptr; // the component these were found for
    FileBrowser* browser = nullptr;
    SheetButton* sheetButton = nullptr;
    bool text = false; // a TextLabel or a BitmapText
    GrooveName* grooveName = nullptr;
    DragSource* dragSource = nullptr;
    TempoBox* tempoBox = nullptr;
    ValueBox* valueBox = nullptr;
    DropZone* dropZone = nullptr;
    juce::Button* button = nullptr;
    juce::Slider* slider = nullptr;
    bool ownSlider = false; // a halvek::Slider
    BarMeter* meter = nullptr;
    SheetPicture* picture = nullptr;

    // The element's visibility expression names pieces, or variables to expand.
    bool pieceTerms = false, expandsVars = false;
    // Sheet button steps.
    bool insertBound = false, notMenu = false, imageByValue = false, assigns = false,
         invertsController = false, learns = false, noteOrMapLabel = false, effectsLabel = false,
         outputsLabel = false, pieceMenu = false, variantLabel = false, showsValue = false;
    // Other widgets' steps.
    bool toggles = false, hihatBox = false, reductionMeter = false;

    static ItemWidgets of (juce::Component* component, const Element& element);
};

struct ItemRefresh
{
    SkinView& view;
    SkinView::Item& item;
    bool ready;
    bool changed;

    // Which items show: their expression on the state texts (piece terms left alone while the
    // surface is not ready).
    void visibility();
    // The steps of the widget kinds, in table order.
    void widgetSteps();
    // The item's widget kinds and steps, found again only for another component.
    const ItemWidgets& widgets();

    // Button on-states: from a bound "insert:" value or state value, from a ui assignment, from a
    // toggle variable.
    void onFromInsertValue (juce::Button& button);
    void onFromStateValue (juce::Button& button);
    void onFromAssignment (juce::Button& button);
    void onFromToggle (juce::Button& button);
    // The hi-hat controller's inversion, and learn buttons blinking while their learn is pending.
    void onFromControllerInversion (juce::Button& button);
    void learnBlink (juce::Button& button);
    // Labels of effects menus (the insert in the slot) and outputs menus (the chosen output).
    void insertLabel (SheetButton& button);
    void outputLabel (SheetButton& button);
    // Notes menus (the note name) and map-preset menus (the map, its unsaved mark and tooltip).
    void noteAndMapLabels (SheetButton& button);
    // A piece menu's tint and "Download" pill while its variant is not downloaded, else its loading
    // spinner while its piece still loads.
    void downloadOrLoading (SheetButton& button);
    // A piece menu's label: the variant it plays.
    void variantLabel (SheetButton& button);
    // Texts of text elements, from the element or its source.
    void text (juce::Component& component);
    // A value button bound to a host setting: on while the setting holds the button's value.
    void onFromSetting (juce::Button& button);
    // A host-setting button's label: the setting's value as text.
    void settingLabel (SheetButton& button);
    // The groove name's text and star, raised above a drag source it overlaps.
    void grooveName (GrooveName& name);
    // The drag source's cursor: a pointing hand while no groove is loaded (a click then opens the
    // grooves), a dragging hand once one is.
    void dragCursor (DragSource& source);
    // The tempo the groove plays at, and whether it can be changed here.
    void tempo (TempoBox& box);
    // The hi-hat controller number, left alone while the box is held.
    void hihatController (ValueBox& box);
    // A user piece's sample: its waveform, file name and play position after a hit.
    void dropZone (DropZone& zone);
    // A slider bound to a state id: enabled, range, double-click value and the state's value.
    void slider (juce::Slider& slider);
    // The value of the state id a slider is bound to, and of any state id the item reads again and
    // again (where it is read from is kept for the id and the kits).
    float boundValue();
    float stateValueOf (const std::string& id);
    // A reduction meter's smoothed fraction of its insert's gain reduction.
    float smoothedReduction();

    // Buttons whose image follows a state text, with the bounds of that image.
    void buttonImageByValue (SheetButton& button);
    // A drawn meter's lit lengths from its tap.
    void levelBar (BarMeter& meter);
    // A picture's image by value, meter frame or hit light.
    void picture (SheetPicture& picture);
    // The image imageBy picks for the current state text, else the element's image.
    std::string imageByValue() const;
    // The tap's peak (or RMS) levels per channel; empty while it is not bound.
    const std::vector<float>* tapLevels() const;

    // The integer nearest, halves away from zero.
    static long nearest (float value);
};
} // namespace halvek::drums::skin
