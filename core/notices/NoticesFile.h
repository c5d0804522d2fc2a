// "notices.xml": the keys of notices that are shown once ever, shared by every instance and
// process of the product.
#pragma once

#include <juce_core/juce_core.h>
#include <juce_data_structures/juce_data_structures.h>

namespace halvek
{
class NoticesFile
{
public:
    // An empty path means no persistence: nothing is read or written.
    explicit NoticesFile (juce::File file);

    bool isPersistent() const { return file != juce::File(); }

    // Whether the key is remembered; the file is read again when it changed on disk.
    bool contains (const juce::String& key);

    // Remembers the key. The file is read again and rewritten under its file lock, so two
    // instances adding keys at the same time keep both. A failed write keeps the key in memory.
    void add (const juce::String& key);

    // Larger files are not read (they are not ours); they count as empty. A file that cannot be
    // read (too large, not UTF-8, not plain XML or nested too deep for JUCE's parser) is moved to
    // "notices.xml.bad" before a write can replace it, when it is a regular file.
    static constexpr juce::int64 maxFileBytes = 4 * 1024 * 1024;

private:
    void reloadIfChanged();
    void reload();
    void rememberStamp();

    const juce::File file;
    juce::ValueTree tree { "HALVEK_NOTICES" };
    juce::int64 cachedModified = -1;
    juce::int64 cachedSize = -1;
};
} // namespace halvek
