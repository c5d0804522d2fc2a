// The note-label preset writer.
#include "skin/menus/NoteLabelExport.h"

#include "core/platform/SafeFileWrite.h"

#include <algorithm>
#include <array>
#include <initializer_list>

namespace halvek::drums::skin
{
namespace
{
struct PresetBytes
{
    juce::MemoryOutputStream out;

    void bytes (std::initializer_list<int> values)
    {
        for (const int v : values)
            out.writeByte ((char)v);
    }
    void zeros (int count)
    {
        for (int i = 0; i < count; ++i)
            out.writeByte (0);
    }
    // The preset mixes byte orders: the outer block lengths are little-endian, while block 0's
    // length, the label count and the text lengths are big-endian.
    void le32 (std::uint32_t v) { out.writeInt ((int)v); }
    void be32 (std::uint32_t v) { out.writeIntBigEndian ((int)v); }
};
} // namespace

NoteLabels mapNoteLabels (const KitSurface& surface)
{
    NoteLabels labels;
    const auto* kit = surface.currentKit();
    if (kit == nullptr)
        return labels;
    // Marks notes that already have a label, so the first entry on a note names it and an entry
    // with the same note in both slots adds one label.
    std::array<bool, 128> named{};
    for (const auto& entry : surface.drumMaps.entries())
    {
        // An entry whose id the kit lacks, or whose trigger has no name, is labelled with its id.
        const auto trigger = std::find_if (kit->triggers.begin(), kit->triggers.end(),
                                           [&] (const auto& t) { return t.id == entry.id; });
        const auto& name =
            trigger != kit->triggers.end() && !trigger->name.empty() ? trigger->name : entry.id;
        for (const int note : {entry.note1, entry.note2})
            if (note >= 0 && note < 128 && !named[(std::size_t)note])
            {
                named[(std::size_t)note] = true;
                labels.emplace_back (note, name);
            }
    }
    return labels;
}

juce::File noteLabelsFolder()
{
    return juce::File::getSpecialLocation (juce::File::userDocumentsDirectory)
        .getChildFile ("Pro Tools")
        .getChildFile ("Pro Tools Presets")
        .getChildFile ("MIDI Custom Settings")
        .getChildFile ("Note Labels");
}

// All lengths are written ahead of their contents, so the size of the records is worked out first.
// The sort puts the labels in note order; they may arrive in any order.
juce::MemoryBlock noteLabelPreset (const NoteLabels& labels)
{
    auto sorted = labels;
    std::stable_sort (sorted.begin(), sorted.end(),
                      [] (const auto& a, const auto& b) { return a.first < b.first; });
    std::uint32_t textBytes = 0;
    for (const auto& [note, label] : sorted)
        textBytes += (std::uint32_t)label.size();
    const auto n = (std::uint32_t)sorted.size();
    // A record is one note byte, four length bytes and the text: "Kick" and "Snare" make 5 * 2 + 9
    // = 19 bytes.
    const std::uint32_t records = 5 * n + textBytes;

    PresetBytes p;
    p.bytes ({0x03});
    p.out.write ("0010111100101011", 16);
    p.bytes ({0x00, 0x00, 0x5A, 0x01, 0x00});
    p.le32 (4);
    p.le32 (95 + records); // block 3's length plus 30
    p.bytes ({0x5A, 0x01, 0x00});
    p.le32 (58 + records); // block 2
    p.bytes ({0x02, 0x45, 0x0A, 0x00});
    p.le32 (50 + records); // block 1
    p.bytes ({0x5A, 0x00, 0x02});
    // Counts all bytes after this field up to the single 0x20 below: 2 + 4 + records + 17 + 19 +
    // 1. Each enclosing block adds its own header, 7 bytes for block 1 and 8 for block 2, so a
    // change to the fixed bytes in between must be carried into all four lengths.
    p.be32 (43 + records); // block 0
    p.bytes ({0x48, 0x47});
    p.be32 (n);
    for (const auto& [note, label] : sorted)
    {
        p.bytes ({std::clamp (note, 0, 127)});
        // The length is in bytes, not characters, to match what is written next and what textBytes
        // summed.
        p.be32 ((std::uint32_t)label.size());
        p.out.write (label.data(), label.size());
    }
    p.bytes ({0x5A, 0x00, 0x01, 0x00, 0x00, 0x00, 0x1E, 0x48, 0x49, 0x5A, 0x00, 0x00, 0x00, 0x00, 0x00, 0x14,
              0x10});
    p.zeros (19);
    p.bytes ({0x20});
    p.bytes ({0x5A, 0x02, 0x00, 0x28, 0x00, 0x00, 0x00, 0x02, 0x00, 0x01, 0x00, 0x00, 0x00,
              0x01, 0x00, 0x00, 0x00, 0x02, 0x45, 0xFF, 0xFF, 0xFF, 0xFF, 0x00, 0x00, 0x00,
              0x00, 0x00, 0x01, 0x00, 0x00, 0x00, 0x01, 0x04, 0x00, 0x01, 0x00, 0x1E});
    p.zeros (9);
    return p.out.getMemoryBlock();
}

juce::String writeNoteLabels (const juce::File& folder, const std::string& kitName,
                              const std::string& mapName, const NoteLabels& labels, juce::File& written)
{
    // Checked before the disk is touched, so an empty map creates neither folder nor file.
    if (labels.empty())
        return "This map has no drums on any keys yet.";
    if (const auto made = folder.createDirectory(); made.failed())
        return made.getErrorMessage();
    auto name = juce::String (kitName);
    if (!mapName.empty())
        name << " - " << juce::String (mapName);
    // The extension is added after the name is made legal, so shortening a long name can't cut it
    // off.
    const auto file = folder.getChildFile (juce::File::createLegalFileName (name) + ".ptpreset");
    const auto bytes = noteLabelPreset (labels);
    if (const auto saved = platform::replaceFileSafely (file, bytes.getData(), bytes.getSize());
        saved.failed())
        return "The file couldn't be saved.\n\n" + saved.getErrorMessage();
    // Set only after the write succeeded; on failure the caller's value is left alone.
    written = file;
    return {};
}
} // namespace halvek::drums::skin
