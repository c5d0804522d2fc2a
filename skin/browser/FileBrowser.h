// The groove browser: the kit's grooves and the user's groove library in side-by-side columns (a
// LIBRARY tree, then folders and grooves), with a preview panel that shows the chosen groove as a
// note picture. It owns no groove data: the owner hands it ids and labels and installs callbacks
// for everything that touches files, settings or playback. Message thread only.
#pragma once

#include "grooves/library/GrooveBrowserTypes.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <array>
#include <cstdint>
#include <functional>
#include <map>
#include <set>
#include <string>
#include <utility>
#include <vector>

namespace halvek::drums::skin
{
class FileBrowser : public juce::Component, public juce::TooltipClient, public juce::FileDragAndDropTarget
{
public:
    static constexpr int maxLevels = 16;

    // One row of the LIBRARY column.
    struct LibraryRow
    {
        std::string label;
        std::string id;
        int depth = 0;
        bool isAction = false;
        bool expandable = false;
    };

    // One entry of a level: a folder (name only) or a groove (name without extension, id relative
    // to the level's prefix with its extension).
    struct FolderEntry
    {
        std::string name;
        std::string id;
        bool isFolder = false;
    };

    struct FolderCounts
    {
        int grooves = 0;
        int folders = 0;
    };

    // The empty state of the GROOVES column: message lines and links (0 clears the tags, 1 the
    // search, 2 adds grooves), and where they go.
    struct EmptyStateLink
    {
        int kind = 0;
        juce::String text;
    };
    struct EmptyState
    {
        juce::StringArray lines;
        std::vector<EmptyStateLink> links;
    };
    struct EmptyStateLayout
    {
        std::vector<juce::Rectangle<int>> lineRects;
        std::vector<juce::Rectangle<int>> linkRects;
    };

    FileBrowser (std::vector<int> columnWidths, int rowHeight, juce::Font font, juce::Colour textColour,
                 juce::Colour accentColour);
    ~FileBrowser() override;

    //==============================================================================================
    // Configuration.
    std::vector<int> columnWidths;
    int rowHeight = 20;
    juce::Font font;
    juce::Colour textColour, accentColour;
    int headerHeight = 0;
    bool groovesHeader = false;
    std::string libraryFolder, userRootName, linkedRootName;
    bool previewMode = false;
    int previewWidth = 0;
    std::string favouritesLabel, recentLabel;
    bool canAddGrooves = false;
    std::set<std::string> selectedTags;
    juce::String searchText;
    juce::File userGroovesFolder;
    // Where grooves dragged out of the program are written: dropping one of those back is no
    // adding.
    juce::File dragOutFolder;
    std::string kitGroovesFolder;
    // Where the kit's grooves come from, as the user knows it (a folder's name): the no-grooves
    // line names it when the browser has nothing at all to list.
    std::string grooveSourceName;
    std::vector<std::string> kitGrooves;
    std::string currentGroove;
    std::set<std::string> linkedFolders, missingFolders;

    //==============================================================================================
    // View state.
    std::array<std::string, maxLevels> selectionPath;
    std::array<int, maxLevels> scrollOffsets{};
    int firstLevel = 0;
    int libraryScroll = 0;
    std::string selectedGroove;
    std::string cardFolder;
    std::string openFolder;
    int focusLevel = -1, lastClickLevel = -1, lastClickRow = -1;
    std::set<std::string> expandedIds, collapsedIds;
    std::string hoverId;
    int hoverLink = -1;
    bool sourceMapHover = false;
    bool fileDragOver = false;
    bool disclosureHit = false;
    bool dragStarted = false;
    int draggedLevel = -1, thumbGrab = 0;
    bool stripThumbDrag = false;
    int stripGrab = 0;
    bool libraryThumbDrag = false;
    int libraryGrab = 0;
    float wheelRemainderX = 0.0f, wheelRemainderY = 0.0f;
    // Stored by restoreView; setKitGrooves applies it when its folder matches.
    bool pendingViewSet = false;
    BrowserViewState pendingView;

    //==============================================================================================
    // Callbacks installed by the owner; an empty one makes its feature inert.
    std::function<void (const std::string& id)> chooseGroove;
    std::function<void (const std::string& id)> openGroove;
    std::function<void()> viewChanged;
    std::function<int (const std::string& id)> recentIndexOf;
    std::function<bool (const std::string& id)> isFavourite;
    std::function<void (const std::string& id)> toggleFavourite;
    std::function<std::uint64_t (const std::string& id)> grooveKeyOf;
    std::function<GrooveClip (const std::string& id)> clipOf;
    std::function<void()> addGrooves;
    std::function<void()> clearTags;
    std::function<void()> clearSearch;
    std::function<void (const std::string& id)> showInFinder;
    std::function<void (const juce::StringArray& paths)> addDroppedFiles;
    std::function<HandTags (const std::string& id)> handTagsOf;
    std::function<void (const std::string& id, juce::Component& source)> dragGrooveOut;
    std::function<void()> reinstallGrooves;
    std::function<void (const std::string&id)> unlinkFolder, trashItem;
    std::function<std::vector<std::pair<std::string, std::string>>()> mapChoices;
    std::function<std::string (const std::string& id)> sourceMapEntryOf;
    std::function<std::string (const std::string& id)> sourceMapOf;
    std::function<void (const std::string& id, const std::string& mapId)> setSourceMap;

    // Shows a popup menu at the browser (the row and Source Map menus); the plain JUCE menu when
    // empty.
    std::function<void (juce::PopupMenu menu, juce::Component& target)> showMenu;

    //==============================================================================================
    // The model (rows, levels, lists, selection).
    std::vector<LibraryRow> rows;
    std::map<std::string, int> recentRanks;
    bool recentRanksValid = false;

    std::vector<LibraryRow> libraryRows() const;
    bool hasLibrary() const { return !libraryFolder.empty(); }
    bool isRoot (const std::string& id) const;
    bool isVirtualFolder (const std::string& id) const;
    bool isExpanded (const std::string& id) const;
    bool expandedByDefault (const std::string& id) const;
    std::vector<FolderEntry> childFolders (const std::string& id) const;
    std::vector<FolderEntry> entriesUnder (const std::string& prefix) const;
    std::string folderPrefix (const std::string& id) const;
    bool hasLinkedGrooves() const;
    std::string prefixOf (int level) const;
    std::vector<FolderEntry> foldersAt (int level);
    bool inFolder (const std::string& folderId, const std::string& grooveId);
    std::vector<std::string> groovesIn (const std::string& folderId, bool applyTags);
    bool matchesGroove (const std::string& id, const std::string& folderId);
    bool hasSelectedTag (const std::string& id) const;
    int recentRank (const std::string& id);
    void selectCell (int level, int row);
    FolderCounts folderCounts (const std::string& folderId);
    bool canSetSourceMap (const std::string& id) const;
    void toggleExpanded (const std::string& id);
    void autoDescend (int level);
    void selectGroove (const std::string& id);
    std::string rootOf (const std::string& id) const;
    int folderDepth();
    std::string selectedFolderId() const;
    void reveal (const std::string& id);
    bool hidesEntry (int level, const std::string& prefix, const FolderEntry& entry);
    bool folderHasTaggedGroove (const std::string& folderId) const;

    //==============================================================================================
    // Hit tests and the empty state.
    bool hasRevealArrow (const std::string& id) const;
    std::string revealIdAt (juce::Point<int> point) const;
    std::string starAt (juce::Point<int> point);
    std::string previewDragId() const;
    EmptyState emptyState();
    // Nothing to list anywhere: no groove source, or a source without grooves and no library
    // that could say more. The empty state is then one line across the whole browser.
    bool listsNothing() const;
    juce::String folderLabel (const std::string& id) const;
    EmptyStateLayout emptyStateLayout (const EmptyState& state) const;
    int linkAt (juce::Point<int> point);
    void runEmptyStateLink (int kind);

    //==============================================================================================
    // Menus.
    juce::PopupMenu menuAt (juce::Point<int> point);
    juce::PopupMenu sourceMapMenu (const std::string& id) const;
    std::string idAt (juce::Point<int> point);
    std::string libraryIdAt (juce::Point<int> point) const;
    std::string linkedIdAt (juce::Point<int> point);

    //==============================================================================================
    // Owner setters.
    void setLibrary (const std::string& folder, const std::string& userRoot, const std::string& linkedRoot);
    void setPreviewMode (bool on);
    void setTags (const std::set<std::string>& tags);
    void setFavouritesLabel (const std::string& label);
    void setRecentLabel (const std::string& label);
    void setCanAddGrooves (bool on);
    void setLinkedFolders (const std::set<std::string>& linked, const std::set<std::string>& missing);
    void setKitGrooves (const std::string& folder, const std::vector<std::string>& grooves,
                        const std::string& current);
    void restoreView (const BrowserViewState& state);
    // The view state the owner keeps: the kit grooves folder, the selection and the offsets.
    BrowserViewState viewState() const;
    // Sets the search text; a changed text scrolls the grooves column to its top and repaints.
    void setSearchText (const juce::String& text);
    // The fixed columns' total width, and the free area right of them (the preview panel's width
    // and the browser's height); zeros unless a library is shown with a panel.
    std::pair<int, juce::Rectangle<int>> folderArea() const;

    //==============================================================================================
    // Geometry (browser coordinates).
    int columnCount() const { return static_cast<int> (columnWidths.size()); }
    int columnsWidth() const;
    int columnAt (int x) const;
    int levelOfColumn (int column) const;
    int columnOfLevel (int level) const;
    int columnX (int column) const;
    int topOf (int level) const;
    int visibleRows (int level) const;
    int rowAt (int level, int y) const;
    int entryCount (int level);
    int maxScroll (int level);
    bool hasScrollbar (int level);
    bool canScrollDown (int level);
    int libraryContentWidth() const;
    int libraryOverflow() const;
    int maxFirstLevel();
    juce::Rectangle<int> thumbRect (int level);
    juce::Rectangle<int> topFadeZone (int level) const;
    juce::Rectangle<int> bottomFadeZone (int level) const;
    juce::Rectangle<int> libraryThumb() const;
    juce::Rectangle<int> stripThumb();
    juce::Rectangle<int> leftArrowZone();
    juce::Rectangle<int> rightArrowZone();
    bool leftArrowLive();
    bool rightArrowLive();
    juce::Rectangle<int> contentBox() const;
    juce::Rectangle<int> folderCardRect() const;
    juce::Rectangle<int> grooveCardRect() const;
    juce::Rectangle<int> cardRect() const;
    juce::Rectangle<int> sourceMapButtonRect() const;
    std::string previewId() const;
    bool wrongMapWarning() const;
    std::string currentNameAt (int level);
    bool folderContainsCurrent (const std::string& path) const;
    bool isOnCurrentPath (int level, const FolderEntry& entry, const std::string& name) const;
    bool containsCurrent (const LibraryRow& row);

    //==============================================================================================
    // Drawing helpers.
    juce::String countText (const std::string& folder);
    juce::String mapDisplayName (const std::string& map) const;

    //==============================================================================================
    // Input.
    void mouseMove (const juce::MouseEvent&) override;
    void mouseExit (const juce::MouseEvent&) override;
    void mouseDown (const juce::MouseEvent&) override;
    void mouseDrag (const juce::MouseEvent&) override;
    void mouseUp (const juce::MouseEvent&) override;
    void mouseDoubleClick (const juce::MouseEvent&) override;
    void mouseWheelMove (const juce::MouseEvent&, const juce::MouseWheelDetails&) override;
    void paint (juce::Graphics&) override;
    bool keyPressed (const juce::KeyPress&) override;
    bool isInterestedInFileDrag (const juce::StringArray& files) override;
    void fileDragEnter (const juce::StringArray& files, int x, int y) override;
    void fileDragExit (const juce::StringArray& files) override;
    void filesDropped (const juce::StringArray& files, int x, int y) override;
    juce::String getTooltip() override;

    int currentLevel();
    int selectedIndex (int level);
    void moveSelection (int level, int delta);
    void activate (int level, int row);
    std::string dragIdAt (juce::Point<int> point);
    juce::StringArray acceptedFiles (const juce::StringArray& paths) const;
    juce::String tooltipAt (juce::Point<int> point);

private:
    void appendChildRows (std::vector<LibraryRow>& out, const std::string& parentId, int depth) const;
    void clampScrollOffsets();
    // Shows the menu under `area` (the browser's coordinates).
    void showPopup (juce::PopupMenu menu, juce::Rectangle<int> area);
    void paintLibraryRow (juce::Graphics& g, const LibraryRow& row, int x0, int w, int y, int shift,
                          int width);
    void paintEntryRow (juce::Graphics& g, int level, const FolderEntry& entry, int x0, int w, int y);
    void paintSourceMapNote (juce::Graphics& g, const std::string& id, float from, float to, float y,
                             bool current);
    void paintEmptyState (juce::Graphics& g);
    void paintFades (juce::Graphics& g, int level);
    void paintDividers (juce::Graphics& g);
    void paintHeaders (juce::Graphics& g);
    void paintPreview (juce::Graphics& g);
    void paintStrip (juce::Graphics& g);
    void paintGrooveCard (juce::Graphics& g, juce::Rectangle<int> card, const GrooveClip& clip);
    void paintFolderCard (juce::Graphics& g, juce::Rectangle<int> card);
    void paintSourceMapRow (juce::Graphics& g, juce::Rectangle<int> r);
    void paintWatermark (juce::Graphics& g, juce::Rectangle<int> area);

    juce::Point<int> pressPoint;

    JUCE_DECLARE_WEAK_REFERENCEABLE (FileBrowser)
    JUCE_DECLARE_NON_COPYABLE (FileBrowser)
};

// Scores how well a search query matches a groove id and its tags: 0 when some word fails.
int searchScore (const juce::String& query, const std::string& id, const std::vector<std::string>& tags);
// Whether the characters of word appear in text in order.
bool isSubsequence (const juce::String& word, const juce::String& text);
// The column headings' font: the product's strong face at 13 with extra kerning 0.1.
juce::Font headerFont();
// Width the skin view leaves for the "GROOVES" heading: its text width rounded up, plus 18.
int grooveHeadingWidth();
} // namespace halvek::drums::skin
