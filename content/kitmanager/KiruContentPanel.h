// The Kit Manager page: where the user sees the two product kits with their state, size and
// progress, downloads, updates, pauses, resumes, cancels, locates and removes them, changes the
// kits folder and follows the manual installation steps; and, while the manager is closed, the
// card of a kit the editor wants that is not usable. It has no timer of its own: the product
// editor calls update on every tick, and every action updates it again. Everything it shows is
// recomputed from the product processor and its kit downloads while it shows; hidden, an update
// only follows the current kit. Message thread only.
#pragma once

#include "core/files/FileStem.h"
#include "content/kitmanager/NumberedSteps.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <memory>
#include <set>
#include <vector>

class KiruProcessor;

namespace halvek::drums::content
{
struct DownloadStatus;
}

namespace kiru
{
class KitDownloads;

class KiruContentPanel : public juce::Component
{
public:
    enum Mode
    {
        none = 0,
        welcome = 1,
        manage = 2,
        kitNeeded = 3,
        manualInstall = 4,
    };

    enum TileState
    {
        ticked = 1,
        unticked = 2,
        transferring = 3,
        upToDate = 4,
        idle = 5,
    };

    enum MainAction
    {
        downloadKits = 0,
        pauseDownloads = 1,
        resumeDownloads = 2,
        tryAgain = 3,
        done = 4,
        nothingSelected = 5,
    };

    // Status colours of a tile.
    static constexpr juce::uint32 neutralColour = 0xffa3abb0, installedColour = 0xff7fc08a,
                                  attentionColour = 0xffc9a04a, problemColour = 0xffe2857f;

    // Everything the page says about one kit, derived anew on every update.
    struct Tile
    {
        juce::String kit;
        int state = idle;
        bool downloadable = false, selected = false, showsError = false, loadFailed = false,
             updateAvailable = false;
        juce::String status, sizeText, advice, source;
        juce::uint32 statusColour = 0;
        bool statusBold = false;
        float progress = -1.0f;
        bool paused = false;
        juce::StringArray actions;

        bool operator== (const Tile&) const;
        bool operator!= (const Tile& other) const { return !(*this == other); }
    };

    // The card of the wanted kit in the mode kitNeeded.
    struct Overlay
    {
        juce::String text;
        juce::StringArray buttons;
        float progress = -1.0f;

        bool operator== (const Overlay&) const;
    };

    // A page message: kind 0 information, 1 success, 2 problem; keyed by a kit, "folder" or
    // "manual".
    struct Message
    {
        juce::String text;
        int kind = 0;
        juce::String key;
        double expiry = 0;
    };

    // What a tile and the wanted kit's card are derived from, read once per derivation.
    struct TileInputs
    {
        juce::String kit;
        int downloadState = 0;
        juce::int64 done = 0, total = 0;
        juce::String failure;
        int errorKind = 0;
        bool hasEntry = false;
        juce::String entryLabel;
        juce::int64 entryBytes = 0;
        int entryVersion = 0;
        int installedVersion = -1;
        juce::String installedLabel, source;
        juce::int64 installedSize = 0;
        bool packed = false; // the description file is a ".hkit" container
        bool unfinished = false, queuedWaiting = false, removing = false;
        bool currentKit = false, hostLoadFailed = false;
        int listState = 0, listErrorKind = 0, listHttpStatus = 0;
        juce::String catalogueHost;
        juce::String located; // where a kit file was recorded that is no longer there
        bool locatedOnAbsentVolume = false;
        juce::String resumeError;
        juce::int64 bytesStillNeeded = 0;
        juce::String freeSpaceProblem; // the free-space message when a download would not fit
        bool unticked = false;
        Message message;
    };

    // The kit download page of the product's web site: shown, opened and copied by the manual page.
    static constexpr const char* kitDownloadPage = "https://halvek.example/kiru-vazez/kits";
    static constexpr const char* productName = "Kiru Vazez";

    explicit KiruContentPanel (KiruProcessor& processor);
    ~KiruContentPanel() override;

    // Installed by the editor.
    std::function<bool()> isSkinShown;
    std::function<juce::Component*()> dialogHost;

    bool hasUsableKit();
    void present();
    void close();
    void requestKit (const juce::String& kit);
    void finish();
    juce::String kitToShow();
    // True when the page wants to be visible.
    bool update();
    void showMessage (const juce::String& text, int kind, const juce::String& key);

    // The editor's one-line download status; progress (-1 when none) and, when given, the
    // application update's address when the line offers it.
    static juce::String downloadHeaderText (KiruProcessor& processor, float& progress, juce::String* link);

    // States and texts.
    TileInputs inputsFor (const juce::String& kit);
    Tile tileFor (const juce::String& kit) { return makeTile (inputsFor (kit)); }
    Overlay overlay();
    static Tile makeTile (const TileInputs& in);
    static Overlay makeOverlay (const TileInputs& in);

    // Actions.
    void toggleSelected (const juce::String& kit);
    MainAction mainAction();
    juce::String mainLabel();
    void onMainButton();
    void downloadSelected();
    void pauseAll();
    void openKitMenu (const juce::String& kit, juce::Component& anchor);
    void runMenu (const juce::String& kit, const juce::String& entry);
    void confirmCancel (const juce::String& kit);
    void confirmRemove (const juce::String& kit);
    void askDestructive (juce::Component& host, const juce::String& title, const juce::String& message,
                         const juce::String& confirm, const juce::String& keep,
                         std::function<void (KiruContentPanel&)> onConfirm);
    void locateKit (const juce::String& kit);
    void locateManually();
    void changeFolder();
    void onOverlayButton (const juce::String& label);
    void openManualPage();
    void closeManualPage();
    void copyDownloadPage();
    void openKitsFolder();
    bool isAnyDownloadRunning();
    bool hasRetryableError();

    // Folder chooser results (also what tests drive instead of the native chooser).
    void adoptLocatedKit (const juce::String& kit, const juce::File& file);
    void adoptManualFolder (const juce::File& folder);
    void adoptKitsFolder (const juce::File& folder);

    // Texts of paths.
    static juce::String tildePath (const juce::File& file);
    static juce::String shortenPath (const juce::String& text, int n);
    static juce::String pathTip (const juce::String& text);
    static juce::String fitPath (const juce::String& text, float width);

    // Read by tests and the editor.
    int currentMode() const { return mode; }
    bool isCovering() const { return covering; }
    const Message& currentMessage() const { return message; }
    const juce::String& wanted() const { return wantedKit; }
    const Overlay& shownOverlay() const { return shownOverlayRecord; }
    const juce::String& freeSpace() const { return freeSpaceText; }
    const juce::String& libraryPathShown() const { return shownPath; }
    // How many times a kit's tile inputs were gathered: a hidden page gathers none.
    int tileDerivations() const { return derivations; }
    // Whether a chosen kits folder can be written; tests running as root, where a read-only mode
    // does not stop a write, answer for their folder.
    std::function<bool (const juce::File&)> folderIsWritable = [] (const juce::File& f)
    { return f.hasWriteAccess(); };
    // Opens a file or folder chooser; tests replace it to answer without the native dialog.
    std::function<void (std::unique_ptr<juce::FileChooser>, int flags,
                        std::function<void (const juce::File&)>)>
        runChooser;

    void paint (juce::Graphics&) override;
    void resized() override;
    // A showing page holds the kit pictures; a hidden one lets them go.
    void visibilityChanged() override;
    bool keyPressed (const juce::KeyPress&) override;

    class TileView;
    class Glyph;
    class Link;
    class Pill;
    class PathTip;

private:
    friend class TileView;

    KitDownloads& downloads();
    void applyRemovalResults();
    void followCurrentKit (const juce::String& cur);
    int computeMode() const;
    // Whether the page shows (a form or a cover), so that its pictures are wanted.
    bool wantsPictures() const { return mode != none || covering; }
    void updateCover (const juce::String& cur);
    void updateLibraryRow();
    void updateMainButton();
    void updateManualPage();
    void updateOverlayButtons (const Overlay& next);
    void updateLayout();
    void layoutForMode();
    void layoutManage();
    void layoutKitNeeded();
    void layoutManual();
    void paintManage (juce::Graphics&);
    void paintKitNeeded (juce::Graphics&);
    void paintManual (juce::Graphics&);
    void paintBackground (juce::Graphics&);
    void refreshKitFiles();
    bool allKitsInstalled();
    juce::String installedKitsSignature();
    void reportKitProblem (const juce::String& kit, const juce::String& text);
    void openChooser (std::unique_ptr<juce::FileChooser> chooser, int flags,
                      std::function<void (const juce::File&)> done);
    // A folder chooser at the kits folder whose pick goes to the page's adopt member.
    void chooseFolder (const juce::String& title, void (KiruContentPanel::*adopt) (const juce::File&));
    juce::Rectangle<int> pageCard() const;
    int pageTop() const;
    bool mayClose();
    bool isCurrentKitHeld (const juce::String& kit) const;
    // The loaded kit's file name, asked every tick.
    mutable halvek::FileStem<std::string> heldKitStem;

    KiruProcessor& processor;
    int mode = none;
    bool shown = false, welcomeFlag = false, started = false, covering = false, manualOpen = false;
    bool holdingPictures = false;
    int derivations = 0;
    juce::String wantedKit, fallbackKit, rememberedKit;
    std::set<juce::String> unselectedKits;
    Message message;
    juce::String freeSpaceText;
    double freeSpaceAt = -1.0e9;
    double copiedAt = -1.0e9;
    double lastKitFileCheck = -1.0e9;
    bool manualWasOpen = false, windowFocused = false;
    juce::String installedSignature;
    Overlay shownOverlayRecord;
    juce::String shownPath, lastFullPath;
    float lastPathWidth = -1.0f;
    juce::String layoutSignature;
    std::unique_ptr<juce::FileChooser> chooser;

    std::unique_ptr<Glyph> closeButton;
    std::vector<std::unique_ptr<TileView>> tiles;
    std::unique_ptr<Link> changeLink;
    std::unique_ptr<PathTip> pathTipBox, folderMessageTip;
    std::unique_ptr<Pill> mainButton, manualButton;
    std::unique_ptr<Link> webLink;
    std::unique_ptr<Pill> copyButton;
    std::unique_ptr<Link> folderLink;
    halvek::NumberedSteps steps;
    std::unique_ptr<Pill> locateButton, backButton;
    std::vector<std::unique_ptr<Pill>> overlayButtons;

    JUCE_DECLARE_WEAK_REFERENCEABLE (KiruContentPanel)
    JUCE_DECLARE_NON_COPYABLE (KiruContentPanel)
};
} // namespace kiru
