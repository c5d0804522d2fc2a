// Save, the user file watch, revert, and the user preset file commands: save as, rename, delete and
// import. User paths are joined to "User Presets" as text; nothing outside it is written or moved.
#include "presets/PresetManager.h"

#include "presets/FileNameCoding.h"
#include "presets/PresetCapture.h"
#include "presets/PresetNames.h"

#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <unistd.h>

namespace halvek
{
namespace
{
// Moves from onto to unless to exists (then false with errno EEXIST). Falls back to a hard link
// and an unlink on file systems without the no-replace rename.
bool renameWithoutReplacing (const juce::File& from, const juce::File& to)
{
    const auto* a = from.getFullPathName().toRawUTF8();
    const auto* b = to.getFullPathName().toRawUTF8();
    if (::renameat2 (AT_FDCWD, a, AT_FDCWD, b, RENAME_NOREPLACE) == 0)
        return true;
    if (errno != EINVAL && errno != ENOSYS)
        return false;
    if (::link (a, b) != 0)
        return false;
    ::unlink (a);
    return true;
}

// Import gives up after " 100000": a folder that full is not a place to add presets to.
constexpr int maxImportNumber = 100000;

juce::String stemOf (const juce::File& file, const PresetSpec& spec)
{
    const auto name = file.getFileName();
    return name.endsWithIgnoreCase (spec.extension) ? name.dropLastCharacters (spec.extension.length())
                                                    : name;
}
} // namespace

void PresetManager::markSaved (PresetSlot& slot)
{
    // The slot's user file now holds the state; other slots on the same preset take it as saved.
    slot.origin = PresetSlot::user;
    slot.saved = captureStateTree (state);
    slot.savedSnapshots = sectionSnapshots();
    for (auto& other : slots)
        if (&other != &slot && other.origin == PresetSlot::user && other.id == slot.id)
            other.saved = slot.saved.createCopy();
    changed();
}

juce::File PresetManager::slotUserFile (const PresetSlot& slot) const
{
    if (slot.id.kind != PresetId::user || slot.id.path.isEmpty())
        return {};
    return userPresetFile (slot.id.path, spec);
}

bool PresetManager::canSave() const
{
    const auto& slot = activeSlot();
    if (slot.origin == PresetSlot::user)
        return isModified() && slotUserFile (slot).existsAsFile();
    return slot.origin == PresetSlot::orphan && slot.id.kind == PresetId::user;
}

juce::Result PresetManager::saveCurrent()
{
    if (!canSave())
        return juce::Result::fail ("Nothing to save");
    auto& slot = activeSlot();
    const auto file = slotUserFile (slot);
    if (file == juce::File())
        return juce::Result::fail ("Nothing to save");
    file.getParentDirectory().createDirectory();
    if (const auto written = writePresetFile (spec, file, presetStateForSave(), {}); written.failed())
        return written;

    markSaved (slot);
    return juce::Result::ok();
}

bool PresetManager::recheckUserFile()
{
    auto& slot = activeSlot();
    if (slot.origin != PresetSlot::user && slot.origin != PresetSlot::orphan)
        return false;
    const bool present = slotUserFile (slot).existsAsFile();
    if (slot.origin == PresetSlot::user && !present)
        slot.origin = PresetSlot::orphan;
    else if (slot.origin == PresetSlot::orphan && present)
        slot.origin = PresetSlot::user;
    else
        return false;
    changed();
    return true;
}

void PresetManager::revertToSaved()
{
    const auto& slot = activeSlot();
    if ((slot.origin == PresetSlot::user || slot.origin == PresetSlot::factory) &&
        load (slot.id) == PresetReadResult::ok)
        return;
    // The load may have changed slots through its callbacks: take the active one again.
    const auto saved = activeSlot().saved;
    if (saved.isValid() && state.applyPreset (saved))
        changed();
}

juce::Result PresetManager::saveAs (const juce::String& typedName, const juce::String& folder)
{
    if (const auto valid = validatePresetName (spec, typedName, folder); valid.failed())
        return valid;
    const auto file = presetFileForName (spec, typedName, folder);
    if (file == juce::File())
        return juce::Result::fail ("Couldn't create a file in " + userFolder().getFullPathName() +
                                   " (no write access?)");
    file.getParentDirectory().createDirectory();
    if (const auto written = writePresetFile (spec, file, presetStateForSave(), {}); written.failed())
        return written;

    auto& slot = activeSlot();
    slot.id = {PresetId::user, userPresetIdFor (spec, file)};
    slot.name = decodeFileName (stemOf (file, spec), true);
    markSaved (slot);
    return juce::Result::ok();
}

juce::Result PresetManager::rename (const juce::String& typedName)
{
    auto& slot = activeSlot();
    if (slot.origin != PresetSlot::user)
        return juce::Result::fail ("Only saved user presets can be renamed");
    const auto old = slotUserFile (slot);
    const auto folder = slot.id.path.containsChar ('/')
                            ? slot.id.path.upToLastOccurrenceOf ("/", false, false)
                            : juce::String();
    if (const auto valid = validatePresetName (spec, typedName, folder); valid.failed())
        return valid;
    if (old == juce::File())
        return juce::Result::fail ("Make sure the presets folder isn't locked.");

    const auto renamed = namedChild (old.getParentDirectory(),
                                     encodeFileName (cleanPresetName (typedName), false) + spec.extension);
    const auto shown = decodeFileName (stemOf (renamed, spec), true);
    if (renamed.getFullPathName() == old.getFullPathName())
        return juce::Result::ok();
    // A name that differs only in letter case is a real rename; isFreeFor lets it through on a file
    // system that ignores case, where the target is the very same file.
    if (renamed.exists() && !isFreeFor (old, renamed))
        return juce::Result::fail ("A preset named \"" + shown + "\" already exists");
    if (!renamed.isAChildOf (userFolder()) || !old.moveFileTo (renamed))
        return juce::Result::fail ("Make sure the presets folder isn't locked.");

    const auto before = slot.id;
    const PresetId after{PresetId::user, userPresetIdFor (spec, renamed)};
    for (auto& each : slots)
        if (each.origin == PresetSlot::user && each.id == before)
        {
            each.id = after;
            each.name = shown;
        }
    changed();
    return juce::Result::ok();
}

juce::Result PresetManager::deleteCurrent()
{
    auto& slot = activeSlot();
    if (slot.origin != PresetSlot::user)
        return juce::Result::fail ("Only saved user presets can be deleted");
    const auto file = slotUserFile (slot);
    // A folder in the file's place is not a preset file: deleteFile would remove it if empty.
    if (file == juce::File() || file.isDirectory() || (file.existsAsFile() && !file.deleteFile()))
        return juce::Result::fail ("Couldn't delete " + slot.name + " (no write access?)");
    slot.id = {PresetId::user, {}};
    slot.name = {};
    slot.origin = PresetSlot::none;
    changed();
    return juce::Result::ok();
}

juce::Result PresetManager::importFile (const juce::File& source)
{
    // The source is read as any preset is (a regular file, size capped, checked) before anything is
    // copied, so a refused file leaves nothing behind.
    if (const auto read = readPresetFile (spec, source); read.status != PresetReadResult::ok)
        return juce::Result::fail (presetStatusText (read.status));

    const auto folder = userFolder();
    folder.createDirectory();
    const auto base = importedPresetBaseName (stemOf (source, spec));
    const auto temporary = folder.getNonexistentChildFile (".import", ".tmp", false);
    if (!source.copyFileTo (temporary))
    {
        temporary.deleteFile();
        return juce::Result::fail ("Make sure the presets folder isn't locked.");
    }

    juce::File target;
    for (int n = 1;; ++n)
    {
        const auto candidate =
            namedChild (folder, (n == 1 ? base : base + " " + juce::String (n)) + spec.extension);
        if (candidate.exists() && n < maxImportNumber)
            continue;
        if (renameWithoutReplacing (temporary, candidate))
        {
            target = candidate;
            break;
        }
        if (errno != EEXIST || n >= maxImportNumber)
        {
            temporary.deleteFile();
            return juce::Result::fail ("Make sure the presets folder isn't locked.");
        }
    }

    if (const auto status = load ({PresetId::user, userPresetIdFor (spec, target)});
        status != PresetReadResult::ok)
    {
        target.deleteFile();
        return juce::Result::fail (presetStatusText (status));
    }
    return juce::Result::ok();
}
} // namespace halvek
