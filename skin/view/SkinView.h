// The skinned editor surface: one page of a skin at a time, its elements placed as live widgets
// bound to the drum instrument's state through the kit surface, brought in step with that state on
// every editor tick. Message thread only.
#pragma once

#include "editor/hints/ValueHints.h"
#include "editor/menu/Menu.h"
#include "editor/shell/ControlAttachments.h"
#include "editor/skinload/SkinViewBase.h"
#include "fx/kinds/InsertParameter.h"
#include "grooves/surface/KitSurface.h"
#include "skin/menus/VariantInfo.h"
#include "skin/model/Repeat.h"
#include "skin/model/Skin.h"
#include "skin/model/Visibility.h"
#include "skin/sheets/ArtOffThread.h"
#include "skin/sheets/ScaledSheet.h"
#include "skin/widgets/SkinLookAndFeel.h"

#include <atomic>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace halvek
{
class ParamSet;
}

namespace halvek::drums::skin
{
class SheetSlider;
class FileBrowser;
struct ItemWidgets;

class SkinView : public SkinViewBase, public halvek::ArtOffThread
{
public:
    // A host parameter that follows a control, driven through an attachment of its own so that
    // the host sees every gesture.
    struct LinkedParameter
    {
        juce::RangedAudioParameter* parameter = nullptr;
        std::unique_ptr<juce::ParameterAttachment> attachment;
    };

    // A visibility expression as expanded, split once and shared by every item whose expression
    // expands to the same text: one refresh evaluates it once, however many items show by it.
    // An answer that read only variables of the view's own map is kept while that map is not
    // written; one that read the kit surface or a bound getter is worked out in every refresh.
    struct SharedVisibility
    {
        VisibleWhen expression;
        std::uint64_t evaluatedIn = 0; // the refresh that last evaluated it; 0 none
        bool value = true;
        bool readVariablesOnly = false;
        std::uint64_t variableWritesSeen = 0; // variableWrites() as it was evaluated
    };

    // One placed element: its widget, its companions and the state refresh and the tick keep.
    struct Item
    {
        Element element;
        std::unique_ptr<juce::Component> component;
        std::unique_ptr<MeterTap> meterTap;
        double lightUntil = -1.0;
        bool lightHit = false;
        int lightFrame = 1;
        float lightLevel = 1.0f;
        std::string imageName;
        int order = 0;
        std::unique_ptr<juce::Component> pill;
        std::unique_ptr<juce::Component> spinner;
        std::unique_ptr<juce::Component> filter;
        std::unique_ptr<juce::Component> searchBox;
        int seenRecentCount = -1;
        juce::RangedAudioParameter* param = nullptr;
        std::string gestureId;
        bool dragging = false;
        bool moving = false;
        bool visibilitySettled = false;
        bool hiddenRefreshed = false;                 // the widget steps ran since the component last hid
        std::shared_ptr<SharedVisibility> visibility; // the element's expression as last expanded
        // Whether that expression expands variables, and names pieces (copied from the widgets).
        bool visibilityExpands = false, visibilityNamesPieces = false;
        float meterValue = 0.0f;
        double meterTime = -1.0;
        double hitTime = -1.0;
        // State wiring: host parameters and state ids that follow the control.
        std::vector<std::unique_ptr<LinkedParameter>> linkedParameters;
        std::vector<std::string> linkedStates;
        // Whether the bind names a state id (decided once at placement; the page is built again
        // for another kit), and for a bound slider the display spec and range of the id it last
        // resolved to, with the insert kind of that id's slot, so that refresh looks them up
        // again only when the id or the kind changed.
        bool bindsState = false;
        std::string boundId;
        std::string boundKind;
        std::optional<fx::InsertParamSpec> boundSpec;
        juce::NormalisableRange<double> boundRange;
        // Whether that id is a bus's pan (which a mono output locks), and where the value of the
        // state id the item reads (a slider's or a button's) is read from, found for that id and
        // the mixer's and the surface's kits named.
        bool boundBusPan = false;
        bool boundSourceFound = false;
        std::string boundSourceId;
        const sampler::KitDescription* boundSourceKits[2] = {nullptr, nullptr};
        StateIds::ValueSource boundSource;
        // The host setting a value button shows as on while it holds the button's value.
        juce::RangedAudioParameter* setting = nullptr;
        // What kinds of widget the component is, found once for the refresh (ItemRefresh).
        std::shared_ptr<const ItemWidgets> widgets;
    };

    // What a page build places: the elements in order (repeats expanded), which are hidden now,
    // and the images to decode before drawing.
    struct PagePlan
    {
        const Page* page = nullptr;
        std::vector<Element> elements;
        std::vector<bool> hidden;
        std::set<std::string> art;
    };

    SkinView (KitSurface& surface, ParamSet& params, std::shared_ptr<const SkinDocument> skin);
    ~SkinView() override;

    // Answers whether a mouse button is held on the view or one of its children.
    std::function<bool()> pointerDown;

    // The tick: kit changes, page rebuilds, hits, meters, the playing groove, then refresh.
    void tickAt (double now) override;
    void tickHidden (double now) override;
    void setWindowShowing (bool showing) override;
    void setRebuildCheck (std::function<bool()> check) override;
    // Brings every placed item in line with the model.
    void refresh();

    // Builds the page named by "ui.page" once its art is ready (at once while not on screen).
    void buildPage();

    PagePlan planPage (const std::string& id) const;
    std::vector<RepeatItem> repeatRows (const std::string& list) const;
    bool shows (const Element& element) const;
    // True when every image of the plan is decoded; otherwise starts (or waits for) a background
    // decode and answers false.
    bool decodePageArt (const PagePlan& plan);

    // Places one element as a widget and appends its item; nothing for a type that makes none.
    void place (const Element& element);

    // Placement's art: decoded images by name, kept per view; sheets kept per page build.
    juce::Image& imageFor (const std::string& name);
    std::shared_ptr<ScaledSheet> sheetFor (const std::string& name);
    // The sheet of an image chosen by value, kept per image name.
    std::shared_ptr<ScaledSheet> valueSheetFor (const std::string& name);
    // One frame of the named image in canvas units, at the position given.
    juce::Rectangle<int> artFrameSize (const std::string& name, Point position);
    int framesOf (const std::string& name) const;
    // The pixels per canvas unit of the named image as imageFor holds it.
    int densityOf (const std::string& name);
    // Brings the art this view holds to the density its physical scale needs (called as it paints):
    // finer art when the scale rose above what is held, coarser when it fell.
    void followDrawScale (float physicalScale);

    // Replaces "${ui.name}" references with the variables' values.
    std::string expandVars (const std::string& text) const;
    // The text a visibility expression compares for a state key.
    std::string stateText (const std::string& key) const;

    // The sheet of a page's background layer and the area it covers in view units.
    std::pair<std::shared_ptr<ScaledSheet>, juce::Rectangle<float>> backgroundSheet (const Page& page,
                                                                                     int layer);
    // The hit handler: lights the items whose light rules match and flashes drop zones.
    void lightFor (const KitSurface::Hit& hit);
    void trackGroovePlay();

    void paint (juce::Graphics& g) override;
    bool wantsArtOffThread() override { return isShowing(); }

    const Skin& skin() const { return document().model(); }
    const std::vector<std::unique_ptr<Item>>& placed() const { return items; }
    const std::string& builtPage() const { return shownPageId; }
    const Page* pageRecord() const { return page; }
    int shownLayer() const { return backgroundLayer; }
    bool rebuildPending() const { return deferredShown; }
    // How many times a visibility expression was worked out (not taken from an answer kept).
    std::uint64_t visibilityEvaluations() const { return evaluations; }
    // How many times a bound control looked up where its value is read from.
    std::uint64_t boundSourceLookups() const { return sourceLookups; }
    std::size_t deferredCount() const { return deferred.size(); }
    double tickTime() const { return now; }
    bool isPushing() const { return pushing; }
    KitSurface& kitSurface() { return surface; }
    ParamSet& parameters() { return params; }
    const std::set<std::string>& onDemandImages() const { return onDemandArt; }
    const std::map<std::string, std::shared_ptr<ScaledSheet>>& itemSheets() const { return sheets; }

    bool hasPage (const std::string& id) const override;

protected:
    void showPage (const std::string& id) override;
    void beforeWrite (const std::string& name, const std::string& value) override;
    void varsWritten() override { refresh(); }

private:
    friend struct ItemRefresh;

    // The widget of the element's type, sized and bound; null for a type that makes none.
    std::unique_ptr<juce::Component> makeWidget (Item& item);
    std::unique_ptr<juce::Component> makeSheetButton (Item& item);
    std::unique_ptr<juce::Component> makeFilmstrip (Item& item);
    std::unique_ptr<juce::Component> makeBarMeter (Item& item);
    std::unique_ptr<juce::Component> makePicture (Item& item);
    // A tap on the named meter for a placed item, shown only while the window is.
    std::unique_ptr<MeterTap> tapMeter (const std::string& name);
    std::unique_ptr<juce::Component> makeTextLabel (Item& item);
    std::unique_ptr<juce::Component> makeValueBox (Item& item);
    std::unique_ptr<juce::Component> makeHihatBox (Item& item);
    std::unique_ptr<juce::Component> makeTempoBox (Item& item);
    std::unique_ptr<juce::Component> makeGrooveName (Item& item);
    std::unique_ptr<juce::Component> makeDropZone (Item& item);
    std::unique_ptr<juce::Component> makeDragSource (Item& item);
    // Looks up the display spec and range of the state id a slider shows.
    void resolveBoundState (Item& item, const std::string& id);
    // The "Download" pill below a piece menu and the loading spinner left of it, hidden at first.
    void addPieceMenuCompanions (Item& item);
    void setUpVariables();
    void collectOnDemandArt();
    void clearItems();
    void releaseOnDemandArt (const PagePlan& plan);
    void stackItems();
    void cancelLearn();
    void refreshBackground();
    void refreshItem (Item& item, bool ready, bool changed);
    // The shared form of an expanded visibility expression, made at its first use on the page.
    std::shared_ptr<SharedVisibility> visibilityFor (const std::string& expanded);
    // The expression's answer in this refresh, worked out by the first item that asks.
    bool answer (SharedVisibility& shared, bool ready) const;
    // A hidden item, brought up to date as it hid, that its expression (of fixed text) still hides.
    bool staysHidden (Item& item, bool ready) const;
    int visibleLayer() const;
    void prepareBackgrounds (juce::Graphics& g);
    std::shared_ptr<ScaledSheet> makeSheet (const std::string& name);
    // Records the view's physical scale (0: gone) and sets the art's draw scale to the largest.
    static void noteDrawScale (const SkinView* view, float physicalScale);

    std::shared_ptr<std::atomic<bool>> artDecodeBusy;
    SkinLookAndFeel look;
    KitSurface& surface;
    ParamSet& params;
    std::map<std::string, juce::Image> imageCache;
    std::map<std::string, int> imageDensity;
    // Every sheet handed out with the image name it draws, to bring to another density.
    std::vector<std::pair<std::weak_ptr<ScaledSheet>, std::string>> handedSheets;
    float paintedScale = 0.0f; // the physical scale of the last paint; 0 before the first
    std::vector<std::unique_ptr<Item>> items;
    std::map<std::string, std::shared_ptr<ScaledSheet>> backgroundSheets;
    juce::Rectangle<float> lastPaintArea;
    std::map<std::string, std::shared_ptr<ScaledSheet>> sheets;
    bool placing = false;
    std::vector<Element> deferred;
    bool deferredShown = false;
    std::set<std::string> onDemandArt;
    int placedSheets = 0;
    std::shared_ptr<ScaledSheet> background;
    juce::Rectangle<float> backgroundArea;
    const Page* page = nullptr;
    int backgroundLayer = -1;
    std::int64_t seenChangeCount = -1;
    // The placed items' visibility expressions by expanded text, and the refreshes made so far.
    std::map<std::string, std::shared_ptr<SharedVisibility>> visibilities;
    std::uint64_t refreshCount = 0;
    mutable std::uint64_t evaluations = 0;
    std::uint64_t sourceLookups = 0;
    // The shared forms of the deferred elements' expressions of fixed text (null: none, or one
    // that expands variables), made at the first refresh that asks.
    std::vector<std::shared_ptr<SharedVisibility>> deferredVisibility;
    // Whether any deferred element shows in this refresh.
    bool deferredElementShows (bool ready);
    int builtKitGeneration = -1;
    std::string shownPageId;
    bool built = false;
    bool windowShows = true; // as setWindowShowing last said
    std::string playingGroove;
    int seenGroovesRequest = 0;
    double now = 0.0;
    bool pushing = false;

    //==============================================================================================
    // Interaction: state wiring, clicks, activation and the skin's actions.
public:
    // Binds a filmstrip or value box to the item's state id.
    void wireState (juce::Slider& slider, Item& item);
    bool moveActive (const Item& item) const;
    void moveLinked (const Item& item, float delta);
    // Runs the element's "set", then its "toggle", then its "action".
    void activate (const Element& element);
    void applySet (const std::string& name, const std::string& value);
    void runAction (const std::string& action);

    // The skin's "addGrooves" action and the browser's add link: `addGrooves` unless replaced.
    std::function<void()> onAddGrooves;

    // Groove library commands. Each asks in a dialog over the view and acts on the answer, which
    // is dropped once the view is gone.
    // Opens the "Add Grooves" chooser (MIDI files and folders); the chosen ones go to addPicked.
    void addGrooves();
    // Chosen or dropped files and folders: asks whether to copy them into the user grooves (the
    // selected sub-folder) or link them where they are; says so when all are there already or no
    // MIDI groove is among them.
    void addPicked (std::vector<juce::File> files);
    // Asks before removing the link behind a linked groove or folder id.
    void confirmUnlink (const std::string& id);
    // Asks before moving a groove or folder to the trash.
    void confirmDelete (const std::string& id);
    // Asks whether a folder's new source map applies to it alone or to everything inside it.
    void askSourceMapInside (const std::string& folderId, const std::string& mapId);
    // Where the view's dialogs appear: the nearest dialog layer, else the plug-in editor, else the
    // top-level component.
    juce::Component* dialogHost();
    // The user grooves sub-folder the browser's selection denotes (empty for the root or outside).
    std::string selectedUserSubfolder() const;

    // The groove browser's companions and hooks beyond choosing and playing: the tag filter,
    // hand tags and clips, favourites, library commands, source maps and dropped files.
    void connectGrooveBrowser (Item& item);
    // The search box between the groove tempo readout and the add-grooves button, for a browser
    // that shows the library.
    void placeGrooveSearch (Item& item);
    // Hooks to the menus and choosers other parts of the editor own; each does nothing while
    // empty.
    std::function<void()> onClearMap;
    // A chosen or dropped file for the named asset of the insert at `slot` of the node's chain:
    // stored and set when it is audio the inserts can play, else refused with a notice; the view
    // refreshes in every case.
    void loadAssetFile (const std::string& node, int slot, const std::string& asset, const juce::File& file);
    // Asks for a WAV file to become the piece's user sample (a piece's drop zone clicked).
    void chooseUserSample (const std::string& pieceId);
    // Whether a drop zone takes an insert's asset (its action is "loadAsset slot=… asset=…"), and
    // which; a zone with a "piece" takes that piece's user sample instead.
    bool assetDropOf (const Element& element, std::string& node, int& slot, std::string& asset) const;
    // Opens the skin menu of a menu element under its button (outputs, effects, notes...).
    std::function<void (juce::Component& button, const Element& element)> openMenu;

    // The button whose next click an insert-slot drag swallows.
    juce::Component* swallowedClick = nullptr;

    // The automation menu of a bound control (right click or control click): the mixer id it
    // can put on an automation slot (empty: none), the menu, and the menu shown for a component.
    std::string automationTarget (juce::Component& component) const;
    std::unique_ptr<Menu<int>> automationMenu (const std::string& target);
    bool showAutomationMenu (juce::Component& component);
    // The menu's choice: asks first when another control holds the slot.
    void chooseAutomationSlot (const std::string& target, int current, int slot);

    // Insert slot buttons: the chain and slot of an item that is one, and the bypass switch of a
    // modifier click or double click on one.
    bool insertSlotOf (const Item& item, std::string& channel, int& slot) const;
    bool toggleInsertBypass (juce::Component& component);
    void mouseDown (const juce::MouseEvent&) override;
    void mouseDoubleClick (const juce::MouseEvent&) override;
    void mouseDrag (const juce::MouseEvent&) override;
    void mouseUp (const juce::MouseEvent&) override;
    void paintOverChildren (juce::Graphics&) override;
    // Dragging an insert to another slot of its chain: the pressed slot button, where the insert
    // would go, and the ghost and drop indicator drawn over the view.
    struct SlotDrag
    {
        juce::Component* source = nullptr;
        std::string channel;
        int sourceSlot = -1;
        int target = -1;
        bool dragging = false;
        bool ontoEmpty = false;
        juce::Point<int> down, current, grab;
        juce::Rectangle<int> indicator, sourceBounds;
        juce::Image ghost;
    };
    const SlotDrag& slotDrag() const { return drag; }
    // Per slot of the chain, the area of its button and its insert's controls (view coordinates).
    std::vector<juce::Rectangle<int>> slotRects (const std::string& channel) const;
    void updateDropTarget();

    int parameterIndexOf (juce::Component& component) const override;
    // The tip of the element placed for the component or its nearest placed parent; "" for none.
    juce::String tooltipFor (juce::Component& component) const override;
    ControlAttachments& controlAttachments() { return attachments; }

private:
    void bindFilmstrip (juce::Slider& slider, Item& item);
    void bindButton (juce::Button& button, Item& item);
    void stateClick (juce::Button& button, const Item& item);
    void settingValueClick (const Item& item);
    void stateValueChanged (juce::Slider& slider, Item& item);
    void stateDragStarted (Item& item);
    void stateDragEnded (Item& item);
    void buttonClicked (juce::Button& button, const Item& item);
    // Text toggles and hit boxes run the element's activation.
    void bindClicks (juce::Component& widget, const Item& item);
    void menuClicked (juce::Component& button, const Element& element);

    juce::Rectangle<int> dragArea() const;

    SlotDrag drag;
    ControlAttachments attachments{params};
    // Bumps the library listing and shows what was added in every browser.
    void revealAdded (const std::string& destinationId, const std::vector<juce::File>& added);
    // Tells which grooves a copy left behind and why ("path: problem" lines).
    void showCopyProblems (const juce::StringArray& problems);

    //==============================================================================================
    // Value popups of bound controls, and grooves dragged out of the skin.
public:
    // The popup record of a bound control: drawn on the skin's popup image (valueHint), or as a
    // pill with an arrow when the skin styles its "valuePopup" (pillHint).
    ValueHint valueHint (const Element& element, Item& item, juce::Slider& slider);
    ValueHint pillHint (const Element& element, Item& item, SheetSlider& slider);
    // Shows, moves and hides the popups of the placed controls; rescanned after every page build.
    ValueHints hints{*this};

    // Records the groove as recent and drags its exported MIDI file out to another program.
    void dragGrooveOut (const std::string& id, juce::Component& from);
    // Starts the drag of files out of the application; the system's drag unless replaced.
    std::function<void (const juce::StringArray& files, juce::Component& from)> startExternalDrag;

private:
    // Gives a filmstrip bound to a state id or to an existing host setting its popup.
    void attachPopup (SheetSlider& slider, Item& item);

    //==============================================================================================
    // The groove browser of a "filebrowser" element.
public:
    // Hands the browser the kit surface's groove list, current groove and linked folders.
    void refreshGrooveBrowser (FileBrowser& browser);
    // The name the user knows the kit's grooves by: the product's grooves folder by its name, a
    // kit's own grooves by the kit's name, else "Grooves".
    std::string grooveSourceName() const;
    // Opens a folder in the file manager (made first when missing): revealFolder when set, else
    // the desktop's file manager.
    void showFolder (const juce::File& folder);
    std::function<void (const juce::File& folder)> revealFolder;

private:
    std::unique_ptr<juce::Component> makeFileBrowser (Item& item);
    // After a page is placed: browsers offer adding grooves themselves when no element does.
    void settleGrooveBrowsers();
    //==============================================================================================
    // Skin menus: outputs and routing presets, the drum map, note slots.
public:
    // The component placed for the first item with that element id; null when none or the id is empty.
    juce::Component* componentFor (const std::string& id) const;

    // The outputs menu of a channel or of the master (bind expanded), shown under its element.
    std::vector<VariantInfo> outputMenuRows (const Element& element) const;
    // Its value rows answer row ids; its routing rows hand theirs to `choose`.
    std::unique_ptr<Menu<std::string>> outputMenu (const Element& element,
                                                   std::function<void (const std::string& id)> choose);
    void openOutputsMenu (const Element& element);
    // An outputs menu choice: an output value, a routing command or a routing preset command.
    void chooseOutputRow (const Element& element, const std::string& id);
    // Asks for a file and saves the current routing in it as a routing preset.
    void saveRoutingPreset();

    // The drum map menu and its commands. Every map switch goes through switchMap, which asks
    // first when the current map has unsaved edits.
    // Its map rows answer choice ids (a kit map's name, "user:" + name, "import", "export",
    // "protools") for chooseMapRow; its other rows run their commands.
    std::unique_ptr<Menu<std::string>> mapMenu();
    void openMapMenu (const Element& element);
    void chooseMapRow (const std::string& id);
    void chooseMapFile (bool exportMap);
    void exportToProTools();
    void switchMap (std::function<void()> proceed);
    // Rewrites the chosen user map's file; a failure is reported and answers false.
    bool saveMapInPlace();
    void saveMapAs (const juce::String& initialName, std::function<void()> then);
    void askMapName (const juce::String& title, const juce::String& message, const juce::String& acceptLabel,
                     const juce::String& initialName, bool allowCurrent,
                     std::function<void (const std::string&)> onName, const juce::String& problem,
                     bool replace);
    void renameMap();
    void deleteMap();
    void clearMap();

    // The note picker of a "map:<trigger>.<slot>" element, and its choice ("-1" clears the slot).
    std::unique_ptr<Menu<std::string>> noteMenu (const Element& element); // null for no note binding
    void openNoteMenu (const Element& element);
    void chooseNote (const Element& element, const std::string& id);

    // The files the view asks for (the menus, "loadAsset", "Add Grooves"): the platform's chooser,
    // asynchronously, unless replaced. The answer is the picked file, or none when cancelled; a
    // replacement answers one file also where the chooser would take several. A save's chooser
    // does not ask about replacing: the view does (saveOver), once the file's extension is added.
    struct FileRequest
    {
        juce::String title;
        juce::File start;
        juce::String patterns;
        bool save = false;
        bool several = false; // more than one file, and folders, may be picked (open only)
    };
    std::function<void (const FileRequest&, std::function<void (const juce::File&)>)> pickFile;

private:
    void installMenuHooks();
    // The one way the view asks for files: `pickFile` when installed, else the view's one chooser.
    // `then` always comes, with the picked files (none when cancelled), while the view lives.
    void askForFiles (const FileRequest& request, std::function<void (const juce::Array<juce::File>&)> then);
    // One file, and only when one was picked.
    void askForFile (const FileRequest& request, std::function<void (const juce::File&)> then);
    // Runs `write` at once for a file that does not exist yet, else after the user agreed to
    // replace it (whatever name was typed, the target is the file with its extension).
    void saveOver (const juce::File& target, std::function<void()> write);
    // The view's one file chooser; a new request replaces it.
    std::unique_ptr<juce::FileChooser> fileChooser;
};

// Stores the record in a new holder under the component property "halvek.valueHint".
void attachValueHint (juce::Component& component, ValueHint hint);

// Installs the skin view as the maker of the editor's skin views (message thread, at start-up).
void installSkinView();
} // namespace halvek::drums::skin
