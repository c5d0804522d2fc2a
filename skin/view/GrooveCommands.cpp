// The commands that change the groove library: adding grooves by copy or link, removing a link,
// moving a groove or folder to the trash, and a folder's source map for everything inside it.
// Each asks in a dialog over the view and acts in the answer. Message thread only.
#include "editor/look/Dialog.h"
#include "grooves/library/GrooveCopy.h"
#include "grooves/library/GrooveIds.h"
#include "grooves/library/GrooveScanResult.h"
#include "skin/browser/FileBrowser.h"
#include "skin/view/SkinView.h"

namespace halvek::drums::skin
{
namespace
{
// Checks each request first, asks in a dialog, and does the work in the dialog's answer. Chosen
// and dropped files meet in addPicked, which copies or links them and then has revealAdded show
// the result. An answer can come after the view is gone, so the callbacks hold a SafePointer and
// copies of the files and ids. Adding and trashing raise grooveRevision themselves. This veil
// value is used for every dialog here.
constexpr float commandVeil = 0.65f;

// Ids and paths are UTF-8, while juce::String's constructor from a char pointer expects plain
// ASCII, so names with accents have to come through here.
juce::String utf8 (const std::string& text)
{
    return juce::String::fromUTF8 (text.c_str());
}

// The id's last part, without a ".mid" ending in any case.
juce::String displayNameOf (const std::string& id)
{
    // "Funk/Beat.MID" gives "Beat", and an id without a slash is taken whole.
    auto name = utf8 (id.substr (id.find_last_of ('/') == std::string::npos ? 0 : id.find_last_of ('/') + 1));
    if (name.endsWithIgnoreCase (".mid"))
        name = name.dropLastCharacters (4);
    return name;
}

// In curly quotes; a name over 36 characters keeps its first and last 17 around an ellipsis.
juce::String quoteName (const juce::String& name)
{
    // A name of 40 characters is shown as 17, the ellipsis and 17, so 35 in all; one of exactly 36
    // stays whole.
    const auto shown = name.length() > 36 ? name.substring (0, 17) + juce::String::charToString (0x2026) +
                                                name.substring (name.length() - 17)
                                          : name;
    return juce::String::charToString (0x201c) + shown + juce::String::charToString (0x201d);
}

// Names a map within the dialog's question. An empty id stands for the folder's map, and
// "user:Studio" is shown as "Studio".
juce::String sourceMapLabel (const std::string& mapId)
{
    if (mapId.empty())
        return "the folder's map";
    if (mapId.starts_with ("user:"))
        return utf8 (mapId.substr (5));
    if (mapId == "GM")
        return "General MIDI";
    return utf8 (mapId);
}

bool isInsideOrSame (const juce::File& file, const juce::File& folder)
{
    // An unset folder contains nothing. The equality test is needed because a folder is not a
    // child of itself.
    return folder != juce::File() && (file == folder || file.isAChildOf (folder));
}
} // namespace

// The selected folder's path below the user root, or empty when the selection is the root itself
// or lies elsewhere. The root lacks the slash that ends the prefix, so it does not match.
std::string SkinView::selectedUserSubfolder() const
{
    std::string id;
    // If the view has several browsers, the last one's selection counts.
    for (const auto& item : items)
        if (const auto* browser = dynamic_cast<const FileBrowser*> (item->component.get()))
            id = browser->selectedFolderId();
    const auto prefix = std::string (userGroovesRoot) + "/";
    return id.starts_with (prefix) ? id.substr (prefix.size()) : std::string();
}

void SkinView::addGrooves()
{
    // Kept in a member because launchAsync returns before anything is picked, and destroying the
    // chooser would end the choice.
    grooveChooser = std::make_unique<juce::FileChooser> (
        "Add Grooves", juce::File::getSpecialLocation (juce::File::userMusicDirectory), "*.mid", true);
    grooveChooser->launchAsync (
        juce::FileBrowserComponent::openMode | juce::FileBrowserComponent::canSelectFiles |
            juce::FileBrowserComponent::canSelectDirectories |
            juce::FileBrowserComponent::canSelectMultipleItems,
        [view = SafePointer<SkinView> (this)] (const juce::FileChooser& chooser)
        {
            const auto results = chooser.getResults();
            // Cancelling gives an empty result, so no dialog follows.
            if (view == nullptr || results.isEmpty())
                return;
            view->addPicked (std::vector<juce::File> (results.begin(), results.end()));
        });
}

// Splits the files into those already in the library and fresh ones; the question and the work
// that follows concern the fresh ones alone.
void SkinView::addPicked (std::vector<juce::File> files)
{
    const auto user = surface.userGroovesFolder;
    std::vector<juce::File> fresh;
    bool present = false;
    for (const auto& file : files)
    {
        // Anything that is neither a folder nor an existing file with a MIDI extension is dropped
        // without a message.
        if (!file.isDirectory() && !(file.existsAsFile() && hasMidiExtension (file)))
            continue;
        const auto& links = surface.grooveLinks();
        // Links are compared as exact files, so a folder inside a linked folder still counts as
        // fresh, while everything inside the user folder counts as present.
        if (std::find (links.begin(), links.end(), file) != links.end() || isInsideOrSame (file, user))
            present = true;
        else
            fresh.push_back (file);
    }
    auto* host = dialogHost();
    if (fresh.empty())
    {
        // Picks that were all of an unusable kind end here silently; the message needs at least
        // one that is already present.
        if (present)
            Dialog::showOverlay (
                host, makeMessageDialog ("Already added", "These grooves are already in User Grooves.", "OK"),
                [] (Dialog::Result) {}, {commandVeil, false});
        return;
    }

    std::size_t count = 0;
    // A folder counts for the MIDI files found below it, a file for one: a folder with 12 and two
    // single files make 14. Folders without any add nothing, so the sum can be 0 though something
    // was picked.
    for (const auto& file : fresh)
        count += file.isDirectory() ? midiFilesBelow (file, maxGrooveFileSize).size() : 1;
    if (count == 0)
    {
        const auto message = fresh.size() == 1
                                 ? quoteName (fresh[0].getFileName()) + " has no MIDI grooves in it."
                                 : juce::String ("None of these folders have MIDI grooves in them.");
        Dialog::showOverlay (host, makeMessageDialog ("No grooves found", message, "OK"),
                             [] (Dialog::Result) {}, {commandVeil, false});
        return;
    }

    // Read before the dialog opens, so a copy goes to the folder named in the question even if the
    // selection changes meanwhile.
    const auto subFolder = selectedUserSubfolder();
    const auto what =
        count == 1 ? juce::String ("this groove") : "these " + juce::String ((juce::int64)count) + " grooves";
    // Just the last part is shown: "Funk/Fills" reads "Fills". The copy itself uses the full
    // subfolder.
    const auto target = subFolder.empty() ? juce::String (utf8 (std::string (userGroovesRoot)))
                                          : utf8 (subFolder.substr (subFolder.find_last_of ('/') + 1));
    auto dialog = makeDialog ("Add Grooves",
                              "Do you want to copy " + what + " into " + quoteName (target) +
                                  ", or link to their current location?",
                              {{"Cancel", Dialog::ButtonSpec::cancel},
                               {"Link", Dialog::ButtonSpec::secondary},
                               {"Copy", Dialog::ButtonSpec::primary}});
    Dialog::showOverlay (
        host, std::move (dialog),
        [view = SafePointer<SkinView> (this), fresh, subFolder] (Dialog::Result result)
        {
            // An empty label is treated like Cancel: nothing is copied or linked.
            if (view == nullptr || result.label.isEmpty() || result.kind == Dialog::ButtonSpec::cancel)
                return;
            auto& surface = view->kitSurface();
            // The answer is told by its label, so this text must match the "Copy" button above;
            // any other label that gets here links.
            if (result.label == "Copy")
            {
                const auto destination =
                    std::string (userGroovesRoot) + (subFolder.empty() ? "" : "/" + subFolder);
                // The copy reports through a callback of its own, so the view has to be checked
                // once more inside it.
                surface.copyGrooves (
                    fresh,
                    [view, destination] (std::vector<juce::File> copied, juce::StringArray problems)
                    {
                        if (view == nullptr)
                            return;
                        // What was copied is revealed even if some files failed; the problems are
                        // listed afterwards.
                        view->revealAdded (destination, copied);
                        if (!problems.isEmpty())
                            view->showCopyProblems (problems);
                    },
                    subFolder);
                return;
            }
            // Linking leaves the files where they are and makes one call for each picked file or
            // folder, not for each groove inside.
            if (surface.addGrooveLink)
                for (const auto& file : fresh)
                    surface.addGrooveLink (file);
            view->revealAdded (std::string (linkedGroovesRoot), fresh);
        },
        {commandVeil, false});
}

void SkinView::showCopyProblems (const juce::StringArray& problems)
{
    constexpr int shownLines = 8;
    auto lines = problems;
    if (lines.size() > shownLines)
    {
        // Counted before the lines are removed, as the size changes then. With 11 problems, 8 are
        // shown, followed by "and 3 more".
        const int more = lines.size() - shownLines;
        lines.removeRange (shownLines, more);
        lines.add ("and " + juce::String (more) + " more");
    }
    Dialog::showOverlay (
        dialogHost(), makeMessageDialog ("Some grooves were not copied", lines.joinIntoString ("\n"), "OK"),
        [] (Dialog::Result) {}, {commandVeil, false});
}

void SkinView::revealAdded (const std::string& destinationId, const std::vector<juce::File>& added)
{
    // The library has changed, so the revision goes up before the browsers are asked to reveal the
    // target.
    ++surface.grooveRevision;
    auto target = destinationId;
    // A single folder is revealed itself: "Funk" added to a destination gives the destination's id
    // plus "/Funk". For one file, or several items, the destination is revealed.
    if (added.size() == 1 && added[0].isDirectory())
        target += "/" + added[0].getFileName().toStdString();
    for (const auto& item : items)
        if (auto* browser = dynamic_cast<FileBrowser*> (item->component.get()))
            browser->reveal (target);
}

void SkinView::confirmUnlink (const std::string& id)
{
    if (!surface.removeGrooveLink)
        return;
    std::optional<juce::File> link;
    // The id holds just the entry's name, so the linked file is found by building each link's id
    // in the same way. If none matches, there is nothing to remove and no question.
    for (const auto& entry : linkedGrooves (surface.grooveLinks()))
        if (std::string (linkedGroovesRoot) + "/" + entry.name == id)
            link = entry.file;
    if (!link)
        return;
    auto dialog =
        makeDialog ("Remove the link to " + quoteName (displayNameOf (id)) + "?", {},
                    {{"Cancel", Dialog::ButtonSpec::cancel}, {"Unlink", Dialog::ButtonSpec::primary}});
    // Takes the file found now along, so the answer removes that link without looking up the id
    // again.
    Dialog::showOverlay (dialogHost(), std::move (dialog),
                         [view = SafePointer<SkinView> (this), file = *link] (Dialog::Result result)
                         {
                             // The hook is tested again, as it may have been cleared while the
                             // dialog was open.
                             if (view != nullptr && result.kind == Dialog::ButtonSpec::primary &&
                                 view->kitSurface().removeGrooveLink)
                                 view->kitSurface().removeGrooveLink (file);
                         },
                         {commandVeil, false});
}

void SkinView::confirmDelete (const std::string& id)
{
    const auto path = surface.grooveFilePath (id);
    // An id without a file path cannot be trashed. The test for an absolute path comes first
    // because juce::File expects one.
    if (path.empty() || !juce::File::isAbsolutePath (utf8 (path)))
        return;
    const juce::File file (utf8 (path));
    // A file that is already gone needs no question.
    if (!file.exists())
        return;
    auto dialog = makeDialog (
        "Move " + quoteName (displayNameOf (id)) + " to Trash?", {},
        {{"Cancel", Dialog::ButtonSpec::cancel}, {"Move to Trash", Dialog::ButtonSpec::destructive}});
    Dialog::showOverlay (
        dialogHost(), std::move (dialog),
        [view = SafePointer<SkinView> (this), file] (Dialog::Result result)
        {
            // Moving takes the "Move to Trash" button, the one with the destructive kind; every
            // other answer leaves the file alone.
            if (view == nullptr || result.kind != Dialog::ButtonSpec::destructive)
                return;
            // The move can fail, and then a second dialog names the file. It asks for the host
            // anew, because this runs later than the first dialog was opened.
            if (!file.moveToTrash())
                Dialog::showOverlay (
                    view->dialogHost(),
                    makeMessageDialog ("Could not move to Trash",
                                       file.getFullPathName() + ": the Trash could not take it", "OK"),
                    [] (Dialog::Result) {}, {commandVeil, false});
            // Raised whether or not the move worked.
            ++view->kitSurface().grooveRevision;
        },
        {commandVeil, false});
}

// Called when a source map is set on a folder that has maps inside; nothing has been changed
// before the answer.
void SkinView::askSourceMapInside (const std::string& folderId, const std::string& mapId)
{
    auto dialog = makeDialog ("Use " + sourceMapLabel (mapId) + " for everything in " +
                                  quoteName (displayNameOf (folderId)) + "?",
                              {},
                              {{"Cancel", Dialog::ButtonSpec::cancel},
                               {"Only This Folder", Dialog::ButtonSpec::secondary},
                               {"Everything", Dialog::ButtonSpec::primary}});
    Dialog::showOverlay (dialogHost(), std::move (dialog),
                         [view = SafePointer<SkinView> (this), folderId, mapId] (Dialog::Result result)
                         {
                             // A negative index is treated like Cancel, and the maps stay as they
                             // are.
                             if (view == nullptr || result.index < 0 ||
                                 result.kind == Dialog::ButtonSpec::cancel)
                                 return;
                             // "Only This Folder" makes the same call as a folder without maps
                             // inside gets at once, while "Everything" uses the call that covers
                             // the inside too.
                             if (result.kind == Dialog::ButtonSpec::secondary)
                                 view->kitSurface().setSourceMap (folderId, mapId);
                             else if (result.kind == Dialog::ButtonSpec::primary)
                                 view->kitSurface().setSourceMapInside (folderId, mapId);
                             // Repaints the whole view, since no pointer to the browser that asked
                             // is kept here.
                             view->repaint();
                         },
                         {commandVeil, false});
}
} // namespace halvek::drums::skin
