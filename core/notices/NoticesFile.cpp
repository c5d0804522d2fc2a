// Reading and writing the once-ever notice keys.
#include "core/notices/NoticesFile.h"

#include "core/files/FileFacts.h"
#include "core/platform/FileLock.h"
#include "core/platform/SafeFileWrite.h"
#include "core/platform/XmlTreeFile.h"

namespace halvek
{
namespace
{
const juce::Identifier rootType ("HALVEK_NOTICES");
const juce::Identifier shownType ("SHOWN");
const juce::Identifier keyProperty ("key");
} // namespace

NoticesFile::NoticesFile (juce::File fileIn) : file (std::move (fileIn)) {}

void NoticesFile::rememberStamp()
{
    const auto facts = drums::FileFacts::readFromDisk (file);
    cachedModified = facts.modified;
    cachedSize = facts.size;
}

void NoticesFile::reloadIfChanged()
{
    const auto facts = drums::FileFacts::readFromDisk (file);
    if (facts.modified == cachedModified && facts.size == cachedSize)
        return;
    reload();
}

void NoticesFile::reload()
{
    rememberStamp();
    tree = juce::ValueTree (rootType);
    if (! file.existsAsFile())
        return;
    if (const auto parsed = platform::readXmlTreeFile (file, maxFileBytes); parsed.isValid())
        tree = parsed;
    else
        platform::keepUnreadableFile (file); // the next key written replaces the file
}

bool NoticesFile::contains (const juce::String& key)
{
    if (! isPersistent())
        return false;
    reloadIfChanged();
    return tree.getChildWithProperty (keyProperty, key).isValid();
}

void NoticesFile::add (const juce::String& key)
{
    if (! isPersistent())
        return;

    const platform::FileLock lock (file);
    // Under the lock the file is read whatever its stamp says: another process may have written
    // it within the stamp's resolution.
    if (lock.isLocked())
        reload();
    else
        reloadIfChanged();
    if (tree.getChildWithProperty (keyProperty, key).isValid())
        return;

    tree.appendChild (juce::ValueTree (shownType, { { keyProperty, key } }), nullptr);
    if (! lock.isLocked())
        return; // another writer holds the file; the key is remembered in memory only

    file.getParentDirectory().createDirectory();
    if (auto xml = tree.createXml();
        xml != nullptr && platform::replaceFileSafely (file, xml->toString()).wasOk())
        rememberStamp();
}
} // namespace halvek
