// The groove browser's model: library rows, level entries, the GROOVES list with its search and
// tag filter, the click rules and the folder counts. Everything is derived from the id list.
#include "skin/browser/FileBrowser.h"

#include "editor/look/fonts/EmbeddedFonts.h"

#include <algorithm>
#include <cmath>

namespace halvek::drums::skin
{
namespace
{
// kitGrooves is a flat list of ids parted by slashes, and folders exist just as the parts before a
// slash. The library column is kept in rows, which has to be rebuilt with libraryRows() after a
// change of expansion or selection, while foldersAt works out the deeper levels anew on each call.
// With a library, selectionPath[0] holds a full id and the later places hold plain names, which
// prefixOf joins into the path of a level. In preview mode level 1 is instead a flat list from
// groovesIn, with search, tags and duplicates dealt with there.
bool startsWith (const std::string& text, const std::string& prefix)
{
    return text.size() >= prefix.size() && text.compare (0, prefix.size(), prefix) == 0;
}

// True for the root itself and all below it. The slash keeps "Rockabilly/a" out of "Rock", and an
// empty root holds nothing.
bool under (const std::string& id, const std::string& root)
{
    return !root.empty() && (id == root || startsWith (id, root + "/"));
}

juce::String utf8 (const std::string& text)
{
    return juce::String::fromUTF8 (text.c_str());
}

// Numbers compare by value and case is ignored, so "Beat 2" comes before "Beat 10".
bool naturalBefore (const std::string& a, const std::string& b)
{
    return utf8 (a).compareNatural (utf8 (b), false) < 0;
}

// The file name of an id without its folder and its extension.
std::string grooveName (const std::string& id)
{
    const auto slash = id.rfind ('/');
    auto name = slash == std::string::npos ? id : id.substr (slash + 1);
    // The dot is looked for after the folder part is cut, so "Rock/v1.2/Beat 4.mid" gives "Beat 4"
    // and dots in folder names do no harm.
    const auto dot = name.rfind ('.');
    return dot == std::string::npos ? name : name.substr (0, dot);
}

bool letterOrDigit (juce::juce_wchar c)
{
    return juce::CharacterFunctions::isLetterOrDigit (c);
}
} // namespace

//==================================================================================================
// Library rows.

bool FileBrowser::isRoot (const std::string& id) const
{
    return id == userRootName || (!linkedRootName.empty() && id == linkedRootName);
}

bool FileBrowser::isVirtualFolder (const std::string& id) const
{
    // An empty label switches its folder off, so it must not match an empty id.
    return (!favouritesLabel.empty() && id == favouritesLabel) || (!recentLabel.empty() && id == recentLabel);
}

bool FileBrowser::expandedByDefault (const std::string& id) const
{
    return id == "/" || id == "*" || isRoot (id) || isVirtualFolder (id);
}

// Rows that start open are remembered when collapsed, the others when expanded, so an id seen for
// the first time gets its default without being stored.
bool FileBrowser::isExpanded (const std::string& id) const
{
    if (expandedByDefault (id))
        return !collapsedIds.contains (id);
    return expandedIds.contains (id);
}

std::vector<FileBrowser::LibraryRow> FileBrowser::libraryRows() const
{
    std::vector<LibraryRow> out;
    if (!hasLibrary())
        return out;
    if (previewMode)
    {
        if (!favouritesLabel.empty())
            out.push_back ({favouritesLabel, favouritesLabel, 0, false, false});
        if (!recentLabel.empty())
            out.push_back ({recentLabel, recentLabel, 0, false, false});
        out.push_back ({"Grooves", "*", 0, false, true});
        // In preview mode the rest of the library hangs below "*", so collapsing it ends the list
        // here.
        if (!isExpanded ("*"))
            return out;
    }
    // Below "*" the roots move in by one depth, which also shifts the disclosure zone that
    // mouseDown works out from the depth.
    const int r = previewMode ? 1 : 0;
    const int c = r + 1;
    out.push_back ({libraryFolder, "/", r, false, true});
    appendChildRows (out, "/", c);
    out.push_back ({userRootName, userRootName, r, false, true});
    appendChildRows (out, userRootName, c);
    if (canAddGrooves)
        out.push_back ({"Add Grooves", "Add Grooves", c, true, false});
    if (hasLinkedGrooves())
    {
        out.push_back ({linkedRootName, linkedRootName, r, false, true});
        appendChildRows (out, linkedRootName, c);
    }
    return out;
}

void FileBrowser::appendChildRows (std::vector<LibraryRow>& out, const std::string& parentId, int depth) const
{
    // A collapsed parent adds nothing, but the folders below keep their own state and come back as
    // they were. The depth limit bounds the recursion on very deep ids.
    if (depth > 32 || !isExpanded (parentId))
        return;
    for (const auto& entry : childFolders (parentId))
    {
        const auto id = folderPrefix (parentId) + entry.name;
        out.push_back ({entry.name, id, depth, false, !childFolders (id).empty()});
        appendChildRows (out, id, depth + 1);
    }
}

std::vector<FileBrowser::FolderEntry> FileBrowser::childFolders (const std::string& id) const
{
    std::vector<FolderEntry> out;
    if (isVirtualFolder (id))
        return out;
    for (auto& entry : entriesUnder (folderPrefix (id)))
    {
        if (!entry.isFolder)
            continue;
        // The user and linked roots have rows of their own, so they are not listed again under
        // "/".
        if (id == "/" && isRoot (entry.name))
            continue;
        out.push_back (std::move (entry));
    }
    return out;
}

std::vector<FileBrowser::FolderEntry> FileBrowser::entriesUnder (const std::string& prefix) const
{
    std::vector<FolderEntry> folders, grooves;
    std::set<std::string> seen;
    for (const auto& id : kitGrooves)
    {
        if (!startsWith (id, prefix))
            continue;
        const auto rest = id.substr (prefix.size());
        // An id may end in a slash, which lets a folder exist without grooves. "A/B/" lists B
        // under "A/", and under its own prefix nothing is left to list.
        if (rest.empty())
            continue;
        const auto slash = rest.find ('/');
        if (slash != std::string::npos)
        {
            auto name = rest.substr (0, slash);
            // Many grooves share a folder, so the name is added the first time it is seen.
            if (seen.insert (name).second)
                folders.push_back ({std::move (name), {}, true});
            continue;
        }
        const auto dot = rest.rfind ('.');
        // The shown name loses its extension, while the id keeps it so that prefix plus id gives
        // the full groove id again.
        grooves.push_back ({dot == std::string::npos ? rest : rest.substr (0, dot), rest, false});
    }
    const auto byName = [] (const FolderEntry& a, const FolderEntry& b)
    { return naturalBefore (a.name, b.name); };
    std::sort (folders.begin(), folders.end(), byName);
    std::sort (grooves.begin(), grooves.end(), byName);
    folders.insert (folders.end(), std::make_move_iterator (grooves.begin()),
                    std::make_move_iterator (grooves.end()));
    return folders;
}

std::string FileBrowser::folderPrefix (const std::string& id) const
{
    // These rows stand for no single path, so the prefix lets every id through and inFolder
    // decides what belongs to them.
    if (id.empty() || id == "*" || id == "/" || isVirtualFolder (id))
        return {};
    return id + "/";
}

bool FileBrowser::hasLinkedGrooves() const
{
    if (linkedRootName.empty())
        return false;
    const auto prefix = linkedRootName + "/";
    return std::any_of (kitGrooves.begin(), kitGrooves.end(),
                        [&] (const auto& id) { return startsWith (id, prefix); });
}

//==================================================================================================
// Levels.

std::string FileBrowser::prefixOf (int level) const
{
    // With "A/B" in the library column and "C" chosen in level 1, level 2 gets "A/B/C/". Without a
    // library, level 0 also holds a plain name and is joined like the rest.
    std::string out;
    for (int i = 0; i < std::min (level, maxLevels); ++i)
    {
        if (i == 0 && hasLibrary())
        {
            // A search in preview mode covers the whole library, so its results keep their full
            // ids. groovesIn drops the folder prefix in the same case, and the two must agree.
            if (!(previewMode && searchText.isNotEmpty()))
                out += folderPrefix (selectionPath[0]);
        }
        else
            out += selectionPath[static_cast<std::size_t> (i)] + "/";
    }
    return out;
}

std::vector<FileBrowser::FolderEntry> FileBrowser::foldersAt (int level)
{
    std::vector<FolderEntry> out;
    if (level < 0 || level >= maxLevels || kitGroovesFolder.empty())
        return out;
    // A level has entries once each level before it has a selection.
    for (int i = 0; i < level; ++i)
        if (selectionPath[static_cast<std::size_t> (i)].empty())
            return out;
    if (level == 0 && hasLibrary())
    {
        for (const auto& row : rows)
            out.push_back ({row.label, {}, true});
        return out;
    }
    if (previewMode && hasLibrary())
    {
        if (level > 1)
            return out;
        const auto p = prefixOf (1).size();
        for (const auto& id : groovesIn (selectionPath[0], true))
        {
            // Ids are cut to the part after the prefix, which callers such as starAt put back. The
            // min keeps substr in range.
            const auto rel = id.substr (std::min (p, id.size()));
            out.push_back ({grooveName (rel), rel, false});
        }
        return out;
    }
    const auto prefix = prefixOf (level);
    out = entriesUnder (prefix);
    // As in childFolders, the two roots are not repeated inside "/".
    if (hasLibrary() && level == 1 && selectionPath[0] == "/")
        std::erase_if (out, [this] (const FolderEntry& e) { return e.isFolder && isRoot (e.name); });
    if (!selectedTags.empty() && handTagsOf)
        std::erase_if (out, [&] (const FolderEntry& e) { return hidesEntry (level, prefix, e); });
    return out;
}

// Folder membership for the special rows as well as real paths: "/" takes what lies outside the
// user and linked roots, and the virtual folders ask their callbacks.
bool FileBrowser::inFolder (const std::string& folderId, const std::string& grooveId)
{
    if (folderId == "*")
        return true;
    if (!favouritesLabel.empty() && folderId == favouritesLabel)
        return isFavourite ? isFavourite (grooveId) : false;
    if (!recentLabel.empty() && folderId == recentLabel)
        return recentRank (grooveId) >= 0;
    if (folderId == "/")
    {
        if (startsWith (grooveId, userRootName + "/"))
            return false;
        return linkedRootName.empty() || !startsWith (grooveId, linkedRootName + "/");
    }
    return startsWith (grooveId, folderId + "/");
}

// The grooves of a folder or, while there is a search text, of the whole library, each tune listed
// once. applyTags false lets a caller see what the tag filter is holding back.
std::vector<std::string> FileBrowser::groovesIn (const std::string& folderId, bool applyTags)
{
    struct Ranked
    {
        std::string id;
        int rank;
    };
    const auto prefix = searchText.isNotEmpty() ? std::string() : folderPrefix (folderId);
    const bool filterTags = applyTags && !selectedTags.empty() && handTagsOf;
    std::set<std::uint64_t> keys;
    std::vector<Ranked> kept;
    for (const auto& id : kitGrooves)
    {
        if (id.empty() || id.back() == '/' || !startsWith (id, prefix) || !matchesGroove (id, folderId))
            continue;
        if (filterTags && !hasSelectedTag (id))
            continue;
        if (grooveKeyOf)
        {
            // A key of 0 means no comparison, so such grooves all stay. The test comes after the
            // filters, so a groove that was filtered out cannot hide a twin that passes.
            const auto k = grooveKeyOf (id);
            if (k != 0 && !keys.insert (k).second)
                continue;
        }
        int rank = 0;
        // The score is negated because the sort puts low ranks first. Recent grooves use their
        // index as it is, and in other folders all ranks are 0, so the stable sort keeps the list
        // order.
        if (searchText.isNotEmpty())
            rank =
                -searchScore (searchText, id, handTagsOf ? handTagsOf (id).tags : std::vector<std::string>());
        else if (!recentLabel.empty() && folderId == recentLabel)
            rank = recentRank (id);
        kept.push_back ({id, rank});
    }
    std::stable_sort (kept.begin(), kept.end(),
                      [] (const Ranked& a, const Ranked& b) { return a.rank < b.rank; });
    std::vector<std::string> out;
    out.reserve (kept.size());
    for (auto& k : kept)
        out.push_back (std::move (k.id));
    return out;
}

bool FileBrowser::matchesGroove (const std::string& id, const std::string& folderId)
{
    if (searchText.isEmpty())
        return inFolder (folderId, id);
    // While searching, the folder plays no part in the match.
    return searchScore (searchText, id, handTagsOf ? handTagsOf (id).tags : std::vector<std::string>()) > 0;
}

bool FileBrowser::hasSelectedTag (const std::string& id) const
{
    if (!handTagsOf)
        return false;
    const auto tags = handTagsOf (id).tags;
    return std::any_of (tags.begin(), tags.end(),
                        [this] (const auto& t) { return selectedTags.contains (t); });
}

int FileBrowser::recentRank (const std::string& id)
{
    if (!recentIndexOf)
        return -1;
    // While the recent folder is selected, the ranks are read once and kept, so its order holds
    // still until the cache is dropped, which selectCell does when the folder is picked again.
    // Elsewhere the callback is asked directly.
    if (!recentLabel.empty() && selectionPath[0] == recentLabel)
    {
        if (!recentRanksValid)
        {
            recentRanksValid = true;
            recentRanks.clear();
            for (const auto& g : kitGrooves)
                if (const int i = recentIndexOf (g); i >= 0)
                    recentRanks[g] = i;
        }
        const auto found = recentRanks.find (id);
        return found == recentRanks.end() ? -1 : found->second;
    }
    return recentIndexOf (id);
}

//==================================================================================================
// Search.

bool isSubsequence (const juce::String& word, const juce::String& text)
{
    // The characters must appear in order but may have others between them, as "bt" does in
    // "beat"; an empty word matches.
    int from = 0;
    for (const auto c : word)
    {
        const int at = text.indexOfChar (from, c);
        if (at < 0)
            return false;
        from = at + 1;
    }
    return true;
}

// Adds up points per word, and one word without a match makes the whole score 0. For "Rock/Slow
// Blues.mid", "slow" gives 6, "low" 4, "rock" 3 from the folder, "sb" 3 from the initials and
// "sls" 1 as scattered letters, so "slow rock" scores 9.
int searchScore (const juce::String& query, const std::string& id, const std::vector<std::string>& tags)
{
    juce::StringArray words;
    words.addTokens (query.toLowerCase(), " \t", "");
    words.removeEmptyStrings();
    if (words.isEmpty())
        return 0;
    const auto whole = utf8 (id).toLowerCase();
    const int slash = whole.lastIndexOfChar ('/');
    auto name = slash < 0 ? whole : whole.substring (slash + 1);
    if (const int dot = name.lastIndexOfChar ('.'); dot >= 0)
        name = name.substring (0, dot);
    const auto folder = slash < 0 ? whole : whole.substring (0, slash);
    juce::String initials;
    for (int i = 0; i < name.length(); ++i)
    {
        const auto c = name[i];
        if (letterOrDigit (c) && (i == 0 || !letterOrDigit (name[i - 1])))
            initials += juce::String::charToString (c);
    }
    int score = 0;
    for (const auto& word : words)
    {
        if (const int at = name.indexOf (word); at >= 0)
        {
            // The start of a word in the name counts more than its middle, judged at the first
            // place where the word is found.
            score += (at == 0 || !letterOrDigit (name[at - 1])) ? 6 : 4;
            continue;
        }
        const bool tagged =
            std::any_of (tags.begin(), tags.end(),
                         [&] (const auto& t) { return utf8 (t).toLowerCase().startsWith (word); });
        if (tagged || folder.contains (word) || isSubsequence (word, initials))
        {
            score += 3;
            continue;
        }
        // Short words and plain numbers are kept out of the loose match, as their few characters
        // would turn up scattered in too many names.
        if (word.length() >= 3 && !word.containsOnly ("0123456789") && isSubsequence (word, name))
        {
            score += 1;
            continue;
        }
        return 0;
    }
    return score;
}

//==================================================================================================
// Selection.

void FileBrowser::selectCell (int level, int row)
{
    const auto entries = foldersAt (level);
    if (row < 0 || row >= static_cast<int> (entries.size()))
        return;
    const bool libraryColumn = hasLibrary() && level == 0;
    const auto index = static_cast<std::size_t> (row);
    if (libraryColumn)
    {
        if (index >= rows.size())
            return;
        // Copied, because toggleExpanded replaces rows while it still has a reference to this id.
        const auto stored = rows[index];
        if (disclosureHit)
        {
            disclosureHit = false;
            // A press in the indent of a row without children goes on and selects the row.
            if (stored.expandable)
            {
                toggleExpanded (stored.id);
                return;
            }
        }
        if (stored.isAction)
        {
            if (addGrooves)
                addGrooves();
            return;
        }
    }
    const auto& entry = entries[index];
    if (!libraryColumn && !entry.isFolder)
    {
        selectGroove (prefixOf (level) + entry.id);
        return;
    }
    const auto lvl = static_cast<std::size_t> (level);
    // The full id of the folder, while the path below level 0 stores just the name, as prefixOf
    // adds the levels before it.
    const auto f = libraryColumn ? rows[index].id : prefixOf (level) + entry.name;
    selectionPath[lvl] = libraryColumn ? rows[index].id : entry.name;
    // "*" and the virtual folders are no real folders, so they get no folder card.
    cardFolder = (isVirtualFolder (f) || f == "*") ? std::string() : f;
    openFolder = f;
    if (!recentLabel.empty() && f == recentLabel)
    {
        recentRanks.clear();
        recentRanksValid = false;
    }
    if (libraryColumn)
        rows = libraryRows();
    // Choices and scroll offsets further down belonged to the old folder. This has to come before
    // folderDepth and autoDescend, which read the path.
    for (auto i = lvl + 1; i < maxLevels; ++i)
    {
        selectionPath[i].clear();
        scrollOffsets[i] = 0;
    }
    const int n = columnCount();
    // Scrolls so that the level after the chosen one is in view: with 3 columns from level 0,
    // choosing in level 2 makes firstLevel 1 and shows levels 1 to 3.
    if (level >= firstLevel + n - 1)
        firstLevel = level - n + 2;
    firstLevel = std::clamp (firstLevel, 0, std::max (0, folderDepth() - n));
    autoDescend (level + 1);
    if (viewChanged)
        viewChanged();
    repaint();
}

FileBrowser::FolderCounts FileBrowser::folderCounts (const std::string& folderId)
{
    FolderCounts counts;
    const auto prefix = folderId == "/" ? std::string() : folderId + "/";
    std::set<std::string> folders;
    std::set<std::uint64_t> keys;
    for (const auto& id : kitGrooves)
    {
        if (!inFolder (folderId, id))
            continue;
        // Counted as the folder's rows list them: grooves that play the same notes once.
        const auto key = grooveKeyOf ? grooveKeyOf (id) : 0;
        if (key == 0 || keys.insert (key).second)
            ++counts.grooves;
        const auto last = id.rfind ('/');
        auto p = last == std::string::npos ? std::string() : id.substr (0, last);
        // Walks up from the groove's folder to the counted one and leaves that out: for folder "A"
        // and "A/B/C/x.mid" it adds "A/B/C" and "A/B". The set counts a shared folder once.
        while (p.size() > prefix.size())
        {
            folders.insert (p);
            const auto cut = p.rfind ('/');
            if (cut == std::string::npos)
                break;
            p.resize (cut);
        }
    }
    counts.folders = static_cast<int> (folders.size());
    return counts;
}

bool FileBrowser::canSetSourceMap (const std::string& id) const
{
    // Both roots themselves qualify, and an empty id does not, which lets callers pass an id
    // without checking it first.
    return under (id, userRootName) || under (id, linkedRootName);
}

void FileBrowser::toggleExpanded (const std::string& id)
{
    // Both sets are changed each time, so an id is in one of them whichever default it has.
    if (isExpanded (id))
    {
        expandedIds.erase (id);
        collapsedIds.insert (id);
    }
    else
    {
        collapsedIds.erase (id);
        expandedIds.insert (id);
    }
    rows = libraryRows();
    repaint();
}

// Picks the first folder in each level that holds nothing but folders, so the visible columns fill
// up. It stops at the first level with a groove and before the last visible column, which stays
// free to show the result.
void FileBrowser::autoDescend (int level)
{
    const int last = firstLevel + columnCount() - 1;
    for (int l = level; l < last && l <= 14; ++l)
    {
        const auto entries = foldersAt (l);
        if (entries.empty())
            return;
        if (std::any_of (entries.begin(), entries.end(), [] (const FolderEntry& e) { return !e.isFolder; }))
            return;
        selectionPath[static_cast<std::size_t> (l)] = entries.front().name;
    }
}

void FileBrowser::selectGroove (const std::string& id)
{
    // Picking the same groove again still matters when a folder was opened since, because the card
    // has to go back from the folder to the groove.
    if (id == selectedGroove && openFolder.empty())
        return;
    selectedGroove = id;
    cardFolder.clear();
    openFolder.clear();
    repaint();
}

std::string FileBrowser::rootOf (const std::string& id) const
{
    if (under (id, userRootName))
        return userRootName;
    if (under (id, linkedRootName))
        return linkedRootName;
    if (!favouritesLabel.empty() && id == favouritesLabel)
        return favouritesLabel;
    if (!recentLabel.empty() && id == recentLabel)
        return recentLabel;
    // Whatever lies outside the named roots counts as part of "/", including "*".
    return "/";
}

// The number of levels that have something to show, at least 1. A level counts when the one before
// it has a selection and its own list is not empty.
int FileBrowser::folderDepth()
{
    int depth = 1;
    while (depth < maxLevels && !selectionPath[static_cast<std::size_t> (depth - 1)].empty() &&
           !foldersAt (depth).empty())
        ++depth;
    return depth;
}

std::string FileBrowser::selectedFolderId() const
{
    if (!hasLibrary() || selectionPath[0].empty())
        return {};
    // "/" and "*" add no text of their own, so "/" followed by "Jazz" gives "Jazz".
    std::string out = (selectionPath[0] == "/" || selectionPath[0] == "*") ? std::string() : selectionPath[0];
    for (std::size_t i = 1; i < maxLevels && !selectionPath[i].empty(); ++i)
    {
        if (!out.empty())
            out += "/";
        out += selectionPath[i];
    }
    return out;
}

void FileBrowser::reveal (const std::string& id)
{
    // Opens each folder above the target but not the target itself: "A/B/C" opens "A" and "A/B".
    for (std::size_t at = id.find ('/'); at != std::string::npos; at = id.find ('/', at + 1))
    {
        const auto ancestor = id.substr (0, at);
        collapsedIds.erase (ancestor);
        expandedIds.insert (ancestor);
    }
    // An id from the main library does not contain its "/" root, so the loop above cannot open it.
    // "*" is opened too, as it holds all the roots in preview mode.
    collapsedIds.erase (rootOf (id));
    collapsedIds.erase ("*");
    selectionPath[0] = id;
    for (std::size_t i = 1; i < maxLevels; ++i)
    {
        selectionPath[i].clear();
        scrollOffsets[i] = 0;
    }
    rows = libraryRows();
    firstLevel = 0;
    if (viewChanged)
        viewChanged();
    repaint();
}

bool FileBrowser::hidesEntry (int level, const std::string& prefix, const FolderEntry& entry)
{
    if (entry.isFolder)
    {
        // The chosen folder stays listed even when no groove in it has a selected tag, or the
        // levels after it would hang on a row that is gone.
        if (level >= 0 && level < maxLevels && entry.name == selectionPath[static_cast<std::size_t> (level)])
            return false;
        return !folderHasTaggedGroove (prefix + entry.name);
    }
    return !hasSelectedTag (prefix + entry.id);
}

bool FileBrowser::folderHasTaggedGroove (const std::string& folderId) const
{
    const auto prefix = folderId + "/";
    return std::any_of (kitGrooves.begin(), kitGrooves.end(),
                        [&] (const auto& id) { return startsWith (id, prefix) && hasSelectedTag (id); });
}

juce::Font headerFont()
{
    auto face = halvek::fonts::semiBold();
    // Without the embedded face the default font is used, so the header still has a font to draw
    // and measure with.
    juce::Font f = face != nullptr ? juce::Font (face) : juce::Font();
    return f.withHeight (13.0f).withExtraKerningFactor (0.1f);
}

int grooveHeadingWidth()
{
    const auto f = headerFont();
    // Rounded up so the heading is not cut by a fraction of a pixel, with 18 px added to the text
    // width.
    return static_cast<int> (std::ceil (f.getStringWidthFloat ("GROOVES"))) + 18;
}
} // namespace halvek::drums::skin
