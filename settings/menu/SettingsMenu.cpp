// The folders and settings menu: its assembly, the folder lists' edits, the choosers, locating and
// copying missing samples, and "Settings..." and "About...".
#include "settings/menu/SettingsMenu.h"

#include "editor/bars/DrumHeader.h"
#include "editor/menu/MenuAutomation.h"
#include "editor/menu/MenuShow.h"
#include "host/kits/MissingSamplesText.h"
#include "processor/drum/DrumProcessor.h"
#include "settings/about/AboutPanel.h"
#include "settings/card/SettingsHost.h"
#include "settings/engine/EngineSettings.h"

namespace halvek::drums
{
namespace
{
// A separator, unless the menu is empty or already ends with one.
void addSeparator (juce::PopupMenu& menu)
{
    bool any = false, endsWithSeparator = false;
    // The flag is overwritten at each item, so after the walk it tells about the last one. The
    // iterator does not enter submenus, whose items do not matter here.
    for (juce::PopupMenu::MenuItemIterator items (menu); items.next();)
    {
        any = true;
        endsWithSeparator = items.getItem().isSeparator;
    }
    if (any && !endsWithSeparator)
        menu.addSeparator();
}

// Every pickable row of the menu, depth first, for UI automation.
void recordEntries (const juce::PopupMenu& menu, const juce::String& prefix,
                    std::vector<e2e::MenuEntry>& entries)
{
    for (juce::PopupMenu::MenuItemIterator items (menu); items.next();)
    {
        const auto& item = items.getItem();
        // A submenu makes no entry of its own; its text becomes part of the path, as in "Kit
        // folders/Add kit folder...".
        if (item.subMenu != nullptr)
            recordEntries (*item.subMenu, prefix + item.text + "/", entries);
        else if (!item.isSeparator && !item.isSectionHeader)
            entries.push_back ({prefix + item.text, item.action, item.isEnabled});
    }
}

juce::StringArray lines (const juce::String& text)
{
    return juce::StringArray::fromLines (text);
}

bool namesFolder (const juce::String& line, const juce::File& folder)
{
    // The check comes first because juce::File expects an absolute path; a relative line matches
    // no folder.
    return juce::File::isAbsolutePath (line) && juce::File (line) == folder;
}

const juce::String missingMark (" (missing)");
} // namespace

SettingsMenu::SettingsMenu (DrumProcessor& p) : processor (p) {}

SettingsMenu::~SettingsMenu() = default;

// A folder list is one text with a path on each line. Trimming first keeps a trailing line break
// from leaving an empty line before the new path, and a blank list becomes just the path.
juce::String SettingsMenu::appendFolder (const juce::String& text, const juce::String& path)
{
    const auto trimmed = text.trim();
    return trimmed.isEmpty() ? path : trimmed + "\n" + path;
}

// Lines are compared as files, not as text, so "/Kits/" and "/Kits" name the same folder. Every
// matching line goes; the others are kept trimmed and blank lines are dropped.
juce::String SettingsMenu::withoutKitFolder (const juce::String& text, const juce::File& folder)
{
    juce::StringArray kept;
    for (const auto& line : lines (text))
        if (const auto t = line.trim(); t.isNotEmpty() && !namesFolder (t, folder))
            kept.add (t);
    return kept.joinIntoString ("\n");
}

// Matches as text, so a line that is no absolute path can be removed too. The entry must come
// trimmed, because it is compared with trimmed lines.
juce::String SettingsMenu::withoutSampleFolder (const juce::String& text, const juce::String& entry)
{
    juce::StringArray kept;
    for (const auto& line : lines (text))
        if (const auto t = line.trim(); t.isNotEmpty() && t != entry)
            kept.add (t);
    return kept.joinIntoString ("\n");
}

// The action runs later, perhaps after this object is gone, which the weak reference covers. The
// field is captured by plain reference and has to outlive both the menu and the chooser. It is
// read only once a folder is chosen, so edits made in the meantime are kept.
void SettingsMenu::addFolderAppender (juce::PopupMenu& menu, const juce::String& item,
                                      const juce::String& title, Field<juce::String>& lines)
{
    juce::WeakReference<SettingsMenu> self (this);
    menu.addItem (item,
                  [self, title, &lines]
                  {
                      if (self != nullptr)
                          self->chooseFolder (
                              title, [&lines] (const juce::File& f)
                              { lines.set (appendFolder (lines.get(), f.getFullPathName()), {}); });
                  });
}

void SettingsMenu::addKitFolders (juce::PopupMenu& menu)
{
    // A rescan only when the folders' listing changed, so a folder gone since reads " (missing)".
    processor.refreshKitList();
    auto& state = processor.state_;
    const auto& list = processor.kitList_;
    const auto isMissing = [&list] (const juce::File& folder)
    {
        return std::find (list.missingFolders.begin(), list.missingFolders.end(), folder) !=
               list.missingFolders.end();
    };
    // The first listed folder is taken as the library; with an empty list the product's own kits
    // folder stands in.
    const auto library = !list.folders.empty() ? list.folders.front() : processor.product_.kitsFolder;
    juce::WeakReference<SettingsMenu> self (this);

    juce::PopupMenu folders;
    // Disabled and without effect: the row only shows where the library is.
    folders.addItem ("Library: " + library.getFullPathName() +
                         (isMissing (library) ? missingMark : juce::String()),
                     false, false, [] {});
    folders.addItem ("Choose library folder...",
                     [self, &state]
                     {
                         if (self != nullptr)
                             self->chooseFolder ("Choose the kit library folder",
                                                 [&state] (const juce::File& f)
                                                 { state.libraryFolder.set (f.getFullPathName(), {}); });
                     });
    addSeparator (folders);
    // Starts at 1, since folder 0 is the library shown above and gets no "Remove".
    for (std::size_t i = 1; i < list.folders.size(); ++i)
    {
        // A copy, because the kit list may be refreshed before the action runs, and a reference
        // into it could then dangle.
        const auto folder = list.folders[i];
        juce::PopupMenu entry;
        entry.addItem ("Remove", [&state, folder]
                       { state.kitFolders.set (withoutKitFolder (state.kitFolders.get(), folder), {}); });
        folders.addSubMenu (folder.getFullPathName() + (isMissing (folder) ? missingMark : juce::String()),
                            entry);
    }
    addFolderAppender (folders, "Add kit folder...", "Add a kit folder", state.kitFolders);
    menu.addSubMenu ("Kit folders", folders);
}

void SettingsMenu::addSampleFolders (juce::PopupMenu& menu)
{
    auto& state = processor.state_;
    juce::WeakReference<SettingsMenu> self (this);
    juce::PopupMenu folders;
    for (const auto& line : lines (state.sampleFolders.get()))
    {
        const auto entry = line.trim();
        if (entry.isEmpty())
            continue;
        // The order matters: a relative line reads as missing without a juce::File being made from
        // it.
        const bool missing = !juce::File::isAbsolutePath (entry) || !juce::File (entry).isDirectory();
        juce::PopupMenu sub;
        sub.addItem ("Remove",
                     [&state, entry] {
                         state.sampleFolders.set (withoutSampleFolder (state.sampleFolders.get(), entry), {});
                     });
        folders.addSubMenu (entry + (missing ? missingMark : juce::String()), sub);
    }
    addFolderAppender (folders, "Add sample folder...", "Add a sample folder", state.sampleFolders);

    const auto name = juce::String (processor.kitHost_.publishedMissing().displayName);
    if (name.isNotEmpty())
    {
        addSeparator (folders);
        folders.addItem ("Locate samples for " + name + "...",
                         [self, name]
                         {
                             if (self != nullptr)
                                 self->locateSamples (name);
                         });
    }
    if (const auto* kit = processor.kitHost_.current(); kit != nullptr && !kit->missingFiles.empty())
    {
        addSeparator (folders);
        folders.addItem ("Copy missing samples list (" + juce::String ((int)kit->missingFiles.size()) + ")",
                         [self]
                         {
                             if (self != nullptr)
                                 self->copyMissingSamples();
                         });
    }
    menu.addSubMenu ("Sample folders", folders);
}

// Assembles the menu in the order it is shown: the header's view items, the folder submenus, the
// header's product items, "Settings..." and "About...", then the processor's items. Several parts
// are optional, and addSeparator keeps an absent one from leaving a separator at the top or two in
// a row.
juce::PopupMenu SettingsMenu::build (juce::Component& anchor, const DrumHeader& header, Options options)
{
    juce::PopupMenu menu;
    if (header.addViewMenuItems)
        header.addViewMenuItems (menu);
    addSeparator (menu);
    if (options.kitFolders)
        addKitFolders (menu);
    if (options.sampleFolders)
        addSampleFolders (menu);
    if (header.addProductMenuItems)
        header.addProductMenuItems (menu);

    // The anchor may be deleted while the menu is open, so the actions test this pointer before
    // use; the processor is captured as a plain pointer and must outlive the menu.
    juce::Component::SafePointer<juce::Component> origin (&anchor);
    auto* drums = &processor;
    addSeparator (menu);
    menu.addItem ("Settings...",
                  [origin, drums]
                  {
                      if (origin != nullptr)
                          showEngineSettings (*origin, *drums);
                  });
    menu.addItem ("About...",
                  [origin, drums]
                  {
                      if (origin == nullptr)
                          return;
                      auto* host = settingsHostFor (*origin);
                      // The processor gets the first chance to show an about page; the general
                      // panel follows only when it answers false.
                      if (!drums->showAbout (host))
                          showAbout (host, drums, {});
                  });
    // This list is dropped on return: show records the finished menu itself, the processor's items
    // included.
    std::vector<e2e::MenuEntry> productEntries;
    processor.addMenuItems (menu, productEntries);
    return menu;
}

void SettingsMenu::show (juce::Component& anchor, const DrumHeader& header, Options options)
{
    auto menu = build (anchor, header, options);
    auto& entries = e2e::openMenuEntries();
    entries.clear();
    // Has to come before showMenu, into which the menu is moved.
    recordEntries (menu, {}, entries);
    // The items' own actions do the work; the menu's result only ends the automation records.
    detail::showMenu (std::move (menu), &anchor, false, [] (int) { e2e::openMenuEntries().clear(); });
}

void SettingsMenu::showEngineSettings (juce::Component& origin, DrumProcessor& processor)
{
    showEngineSettingsCard (origin, processor);
}

// Asks for a file or folder on behalf of the other methods. When answerChooser is set, it takes
// the request and no dialog opens. A cancelled dialog calls chosen with an empty juce::File, so
// the callbacks passed in must test for that.
void SettingsMenu::choose (const juce::String& title, const juce::String& patterns, bool foldersOnly,
                           std::function<void (const juce::File&)> chosen)
{
    if (answerChooser)
    {
        answerChooser (title, patterns, foldersOnly, std::move (chosen));
        return;
    }
    // Kept in a member because the dialog runs asynchronously and needs its FileChooser alive
    // until it answers; a new request replaces the earlier chooser.
    chooser = std::make_unique<juce::FileChooser> (title, juce::File(), patterns, true, false, nullptr);
    // Directories can be selected in both modes, so a request for a file may be answered with a
    // folder.
    const int flags = juce::FileBrowserComponent::openMode |
                      (foldersOnly ? juce::FileBrowserComponent::canSelectDirectories
                                   : juce::FileBrowserComponent::canSelectFiles |
                                         juce::FileBrowserComponent::canSelectDirectories);
    chooser->launchAsync (flags, [chosen = std::move (chosen)] (const juce::FileChooser& c)
                          { chosen (c.getResult()); });
}

// Passes on only a folder that exists and can be read, so chosen need not check again. Cancelling
// ends silently, while an unusable choice is reported through refuse.
void SettingsMenu::chooseFolder (const juce::String& title, std::function<void (const juce::File&)> chosen)
{
    juce::WeakReference<SettingsMenu> self (this);
    choose (title, {}, true,
            [self, chosen = std::move (chosen)] (const juce::File& folder)
            {
                if (folder == juce::File() || self == nullptr)
                    return;
                if (!folder.isDirectory() || !folder.hasReadAccess())
                {
                    self->refuse (folder);
                    return;
                }
                chosen (folder);
            });
}

void SettingsMenu::refuse (const juce::File& folder)
{
    // Both kinds of refusal arrive here, so the folder is tested once more to pick the matching
    // words.
    const bool exists = folder.isDirectory();
    processor.notices_.report ({1, "folder-choice", exists ? "Can't read that folder" : "Folder not found",
                                folder.getFullPathName() + ": " +
                                    (exists ? "this folder cannot be read, so it was not added."
                                            : "there is no folder here, so nothing was changed."),
                                0});
}

void SettingsMenu::locateSamples (const juce::String& name)
{
    juce::WeakReference<SettingsMenu> self (this);
    choose ("Locate the samples for " + name, "*.hsamples", false,
            [self, name] (const juce::File& file)
            {
                if (file == juce::File() || self == nullptr)
                    return;
                // The processor judges whether the file holds the wanted samples; the name serves
                // only the texts and stays the one shown when the menu was built.
                if (!self->processor.locateSamples (file.getFullPathName()))
                    self->processor.notices_.report (
                        {1, "locate-samples", "Not the right samples",
                         file.getFileName() + " does not hold the samples for " + name, 1});
            });
}

// Looks up the current kit at the click, since the one counted in the menu may have been replaced;
// with no kit loaded the clipboard is left as it was.
void SettingsMenu::copyMissingSamples()
{
    if (const auto* kit = processor.kitHost_.current())
        juce::SystemClipboard::copyTextToClipboard (missingSamplesList (kit->missingFiles, 1000000));
}
} // namespace halvek::drums
