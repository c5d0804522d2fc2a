// A "filebrowser" element placed as the groove browser: its construction from the element and the
// skin's style, the hooks that reach the kit surface, and the refresh that hands it the grooves.
#include "editor/shell/TestId.h"
#include "grooves/library/GrooveIds.h"
#include "skin/browser/FileBrowser.h"
#include "skin/view/SkinView.h"

#include <algorithm>

namespace halvek::drums::skin
{
// Builds the browser, connects it to the kit surface and keeps its list current. makeFileBrowser
// sets the hooks and brings back the view state saved in the surface; settleGrooveBrowsers looks
// through all items, so it belongs after they are placed; refreshGrooveBrowser compares what the
// browser holds with the surface and hands over the groove list only when something differs. The
// hooks hold the view as a plain pointer, so the browser must not outlive it.
std::unique_ptr<juce::Component> SkinView::makeFileBrowser (Item& item)
{
    const auto& e = item.element;
    const auto& style = skin().style;
    auto browser = std::make_unique<FileBrowser> (e.columns, e.rowHeight, look.skinFont (style.menuFontSize),
                                                  juce::Colour (style.menuText), juce::Colour (e.colour));
    browser->setBounds (e.rect.x, e.rect.y, e.rect.w, e.rect.h);
    // For the viewChanged hook below. The browser owns that hook, so the plain pointer is valid
    // whenever the browser calls it.
    auto* b = browser.get();

    browser->chooseGroove = [this] (const std::string& id)
    {
        if (surface.chooseGroove)
            surface.chooseGroove (id);
    };
    browser->openGroove = [this] (const std::string& id)
    {
        // Opening the current groove does not choose it again. A different one is chosen first, so
        // that it is the groove playGroove then starts.
        if (id != surface.grooveId() && surface.chooseGroove)
            surface.chooseGroove (id);
        if (surface.playGroove)
            surface.playGroove();
    };
    browser->dragGrooveOut = [this] (const std::string& id, juce::Component& source)
    { dragGrooveOut (id, source); };
    browser->dragOutFolder = surface.midiExportFolder;
    // A placed browser lists the library afresh.
    ++surface.grooveRevision;

    if (surface.userGroovesFolder != juce::File())
    {
        // The row of the grooves outside the two roots.
        browser->setLibrary (grooveSourceName(), std::string (userGroovesRoot),
                             std::string (linkedGroovesRoot));
        browser->setPreviewMode (true);
        browser->userGroovesFolder = surface.userGroovesFolder;
        browser->grooveKeyOf = [this] (const std::string& id) { return surface.grooveContentKey (id); };
        if (surface.favouritesEnabled())
        {
            browser->setFavouritesLabel ("Favorites");
            browser->isFavourite = [this] (const std::string& id) { return surface.isFavouriteGroove (id); };
            browser->setRecentLabel ("Recently Used");
            // A groove that is not among the recent ones has no index and gives -1.
            browser->recentIndexOf = [this] (const std::string& id)
            { return surface.recentGrooveIndex (id).value_or (-1); };
        }
        browser->addGrooves = [this]
        {
            // Looked up at the click, so onAddGrooves may be set or replaced after the browser is
            // made.
            if (onAddGrooves)
                onAddGrooves();
        };
        browser->showInFinder = [this] (const std::string& id)
        {
            juce::File folder;
            // The user root opens the user folder, "Grooves" the folder above it, and any other id
            // the kit's folder. If the user folder is Library/Mine, "Grooves" opens Library.
            if (id == userGroovesRoot)
                folder = surface.userGroovesFolder;
            else if (id == "Grooves")
                folder = surface.userGroovesFolder.getParentDirectory();
            else
                folder = juce::File (surface.kitGroovesFolder());
            // The folder may be unset or gone from the disk; then nothing opens.
            if (!folder.isDirectory())
                return;
            showFolder (folder);
        };
    }
    // Restored before viewChanged is set, so the restore cannot write to the saved state it is
    // reading.
    if (surface.savedBrowserView)
        browser->restoreView (*surface.savedBrowserView);
    browser->viewChanged = [this, b] { surface.savedBrowserView = b->viewState(); };
    return browser;
}

void SkinView::settleGrooveBrowsers()
{
    // A page with its own add-grooves element turns off adding in the browsers, so the command is
    // not offered twice.
    const bool elementAdds = std::any_of (
        items.begin(), items.end(), [] (const auto& item) { return item->element.action == "addGrooves"; });
    for (auto& item : items)
        if (auto* browser = dynamic_cast<FileBrowser*> (item->component.get()))
            browser->setCanAddGrooves (!elementAdds && surface.userGroovesFolder != juce::File());
}

std::string SkinView::grooveSourceName() const
{
    const juce::File kitFolder (surface.kitGroovesFolder());
    std::string name;
    // The product's folder, or no folder, takes the product's name. Other kits take their own, so
    // a kit called "Studio" gives "Studio Grooves". If the name is still empty, "Grooves" is used.
    if (kitFolder == surface.productGroovesFolder || kitFolder == juce::File())
        name = surface.productGroovesName;
    else if (const auto kit = surface.kitName ? surface.kitName() : std::string(); !kit.empty())
        name = kit + " Grooves";
    return name.empty() ? std::string ("Grooves") : name;
}

void SkinView::refreshGrooveBrowser (FileBrowser& browser)
{
    const auto folder = surface.kitGroovesFolder();
    // The name depends on the folder, so it is worked out again when the folder changes, or when
    // the browser has none yet.
    if (folder != browser.kitGroovesFolder || browser.grooveSourceName.empty())
    {
        browser.grooveSourceName = grooveSourceName();
        browser.repaint();
    }
    const auto& listed = surface.kitGrooves();
    std::set<std::string> linked;
    // confirmUnlink compares against ids of this same form, so the two have to change together.
    for (const auto& link : surface.linkedGrooveEntries())
        linked.insert (std::string (linkedGroovesRoot) + "/" + link.name);
    // Handed over before the early return below, because a linked folder can go missing while the
    // list of grooves stays the same.
    browser.setLinkedFolders (linked, surface.missingGrooves());
    // Order and length count too: with both ends given, std::equal is false for lists of different
    // length.
    const auto sameIds =
        std::equal (listed.begin(), listed.end(), browser.kitGrooves.begin(), browser.kitGrooves.end(),
                    [] (const GrooveEntry& entry, const std::string& id) { return entry.id == id; });
    // With the same folder, current groove and ids, the browser keeps the list it has.
    if (folder == browser.kitGroovesFolder && surface.grooveId() == browser.currentGroove && sameIds)
        return;
    std::vector<std::string> ids;
    ids.reserve (listed.size());
    for (const auto& entry : listed)
        ids.push_back (entry.id);
    browser.setKitGrooves (folder, ids, surface.grooveId());
}
} // namespace halvek::drums::skin
