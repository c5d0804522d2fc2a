// The groove browser's companions and hooks that reach the library: the tag filter over its
// header, hand tags and clips, favourites, the library commands, source maps, dropped files, and
// the search box beside the add-grooves button. Message thread only.
#include "grooves/library/GrooveIds.h"
#include "skin/browser/FileBrowser.h"
#include "skin/view/SkinView.h"
#include "skin/widgets/GrooveFilter.h"
#include "skin/widgets/GrooveSearchBox.h"

#include <numeric>

namespace halvek::drums::skin
{
namespace
{
// Completes a browser that is already an item's component; other components are left alone.
// connectGrooveBrowser adds the tag filter and, if there is a user grooves folder, the library
// hooks, while placeGrooveSearch adds a search box where the page has room. Chosen tags and search
// text live in the surface, so newly built widgets start with the former choice. The item owns the
// filter and the box, and they and the browser reach each other through SafePointers, since either
// side may be destroyed first.
constexpr int narrowestSearchSpace = 162;
constexpr int widestSearchSpace = 423;
} // namespace

void SkinView::connectGrooveBrowser (Item& item)
{
    auto* browser = dynamic_cast<FileBrowser*> (item.component.get());
    if (browser == nullptr)
        return;
    const auto& e = item.element;
    const auto& style = skin().style;
    // A user grooves folder is what makes this a library; without one, just the tag filter is
    // connected.
    const bool library = surface.userGroovesFolder != juce::File();
    const auto font = look.skinFont (style.menuFontSize);
    juce::Component::SafePointer<FileBrowser> weakBrowser (browser);

    if (surface.tagFilter)
    {
        auto filter =
            std::make_unique<GrooveFilter> (font, juce::Colour (style.menuText), juce::Colour (e.colour));
        const int w0 = e.columns.empty() ? e.rect.w : e.columns[0];
        const int h = e.rowHeight + 16;
        // With a library and at least two columns the filter sits over the second column,
        // otherwise over the first, or over the whole width if there are no columns.
        const bool beside = library && e.columns.size() >= 2;
        if (beside)
            filter->setBounds (e.rect.x + w0, e.rect.y, e.columns[1], h);
        else
            filter->setBounds (e.rect.x, e.rect.y, w0 - 3, h);
        // The browser's header gets the filter's height, so the two line up: a row height of 20
        // gives 36.
        browser->headerHeight = h;
        browser->repaint();
        if (beside)
        {
            browser->groovesHeader = true;
            browser->repaint();
            filter->setHeading (true);
            const int g = grooveHeadingWidth();
            // Makes room for the heading on the left and keeps the right edge. With x 10, columns
            // of 150 and 200 and a heading of 60, the filter starts at 220 and is 140 wide, still
            // ending at 360.
            filter->setBounds (e.rect.x + w0 + g, e.rect.y, e.columns[1] - g, h);
        }
        browser->handTagsOf = [this] (const std::string& id) { return surface.handTagsOf (id); };
        // Filter and browser both get the saved tags before onChange is set, so restoring them
        // cannot run that callback.
        filter->setTags (surface.selectedTags);
        browser->setTags (surface.selectedTags);
        filter->onChange = [this, weakBrowser] (const std::set<std::string>& tags)
        {
            // The set passed in may be the surface's own, in which case there is nothing to store.
            if (&tags != &surface.selectedTags)
                surface.selectedTags = tags;
            if (weakBrowser != nullptr)
                weakBrowser->setTags (tags);
        };
        // Moving the unique_ptr into the item below does not move the filter itself, so this
        // pointer stays good until the filter is destroyed.
        browser->clearTags = [filter = juce::Component::SafePointer<GrooveFilter> (filter.get())]
        {
            if (filter != nullptr)
                filter->pick ({}, false);
        };
        // The filter ends where the fixed columns end when the browser shows the library.
        if (const auto [columns, area] = browser->folderArea(); area.getWidth() > 0 && area.getHeight() > 0)
            filter->setSize (std::max (0, browser->getX() + columns - filter->getX()), filter->getHeight());
        // The -1 puts the filter in front of its siblings, so the browser cannot cover it.
        addAndMakeVisible (*filter, -1);
        item.filter = std::move (filter);
    }

    if (!library)
        return;
    browser->clipOf = [this] (const std::string& id) { return surface.clipOf (id); };
    if (surface.favouritesEnabled())
        browser->toggleFavourite = [this, weakBrowser] (const std::string& id)
        {
            surface.toggleFavouriteGroove (id);
            if (weakBrowser != nullptr)
                weakBrowser->repaint();
        };
    if (surface.reinstallGrooves)
        browser->reinstallGrooves = [this]
        {
            // Tested again at the click, because the hook may have been cleared since the browser
            // was connected.
            if (surface.reinstallGrooves)
                surface.reinstallGrooves();
            ++surface.grooveRevision;
        };
    browser->unlinkFolder = [this] (const std::string& id) { confirmUnlink (id); };
    browser->trashItem = [this] (const std::string& id) { confirmDelete (id); };
    browser->mapChoices = [this] { return surface.sourceMapChoices(); };
    browser->sourceMapEntryOf = [this] (const std::string& id) { return surface.sourceMapEntryOf (id); };
    browser->sourceMapOf = [this] (const std::string& id) { return surface.sourceMapOf (id); };
    browser->setSourceMap = [this, weakBrowser] (const std::string& id, const std::string& mapId)
    {
        // Folders with maps of their own inside need a choice first. The dialog's answer then sets
        // the map, hence the return.
        if (surface.hasSourceMapsInside (id))
        {
            askSourceMapInside (id, mapId);
            return;
        }
        surface.setSourceMap (id, mapId);
        if (weakBrowser != nullptr)
            weakBrowser->repaint();
    };
    browser->addDroppedFiles = [this] (const juce::StringArray& paths)
    {
        std::vector<juce::File> files;
        // juce::File expects an absolute path, so other strings are left out before a File is made
        // from them.
        for (const auto& path : paths)
            if (juce::File::isAbsolutePath (path))
                files.emplace_back (path);
        // Dropped files take the same way as chosen ones, with the same checks and the same
        // question.
        addPicked (std::move (files));
    };
}

void SkinView::placeGrooveSearch (Item& item)
{
    auto* browser = dynamic_cast<FileBrowser*> (item.component.get());
    // An item that has its search box keeps it, so calling this again adds no second one.
    if (browser == nullptr || item.searchBox != nullptr || !browser->hasLibrary())
        return;
    juce::Rectangle<int> readout, adder;
    // Needs the readout and the add button to be placed already, as the box goes between their
    // bounds.
    for (const auto& other : items)
    {
        if (other->component == nullptr)
            continue;
        if (other->element.id == "groove_origbpm")
            readout = other->component->getBounds();
        if (other->element.action == "addGrooves")
            adder = other->component->getBounds();
    }
    if (readout.isEmpty() || adder.isEmpty())
        return;
    const int right = readout.getRight();
    // A readout ending at 300 and a button starting at 600 leave 300: the box starts at 311 and is
    // 257 wide. A gap of 500 is cut to 423, for a width of 380. At 162 or less there is no box.
    const int space = std::min (adder.getX() - right, widestSearchSpace);
    if (space <= narrowestSearchSpace)
        return;

    const auto& style = skin().style;
    auto box =
        std::make_unique<GrooveSearchBox> (look.skinFont (style.menuFontSize), juce::Colour (style.menuText),
                                           juce::Colour (item.element.colour));
    // Centres the 28 pixel box at 43 percent of the button's height: for a button at y 100 and 40
    // high, the centre is 117 and the top 103.
    box->setBounds (right + 11, (int)std::lround ((float)adder.getHeight() * 0.43f) + adder.getY() - 14,
                    space - 43, 28);
    juce::Component::SafePointer<FileBrowser> weakBrowser (browser);
    box->onChange = [this, weakBrowser] (const juce::String& text)
    {
        // The text is kept as typed, spaces included, while the browser searches for the trimmed
        // form.
        surface.grooveSearchText = text.toStdString();
        if (weakBrowser != nullptr)
            weakBrowser->setSearchText (text.trim());
    };
    box->setQuery (juce::String::fromUTF8 (surface.grooveSearchText.c_str()));
    browser->clearSearch = [weakBox = juce::Component::SafePointer<GrooveSearchBox> (box.get())]
    {
        if (weakBox != nullptr)
            weakBox->setQuery ({});
    };
    addAndMakeVisible (*box, -1);
    item.searchBox = std::move (box);
}
} // namespace halvek::drums::skin
