// The note-label preset: its bytes against the layout worked out by hand, and the file it writes.
#include "skin/menus/NoteLabelExport.h"

#include <gtest/gtest.h>

namespace halvek::drums::skin
{
namespace
{
// Reads four bytes, lowest first. There is no bounds check, so the caller must know that at + 4
// lies within the block.
std::uint32_t le32At (const juce::MemoryBlock& b, std::size_t at)
{
    const auto* p = static_cast<const std::uint8_t*> (b.getData()) + at;
    // Each byte is widened before shifting; as a plain int, a top byte of 0x80 or more would shift
    // into the sign bit.
    return (std::uint32_t)p[0] | (std::uint32_t)p[1] << 8 | (std::uint32_t)p[2] << 16 |
           (std::uint32_t)p[3] << 24;
}

// Same read with the highest byte first, because the preset mixes both byte orders.
std::uint32_t be32At (const juce::MemoryBlock& b, std::size_t at)
{
    const auto* p = static_cast<const std::uint8_t*> (b.getData()) + at;
    return (std::uint32_t)p[3] | (std::uint32_t)p[2] << 8 | (std::uint32_t)p[1] << 16 |
           (std::uint32_t)p[0] << 24;
}

std::string bytesAt (const juce::MemoryBlock& b, std::size_t at, std::size_t n)
{
    return std::string (static_cast<const char*> (b.getData()) + at, n);
}

TEST (NoteLabelExport, TwoLabelsGiveTheLengthsAndRecordsOfTheWorkedExample)
{
    // Given out of order: the records come in note order.
    const auto b = noteLabelPreset ({{38, "Snare"}, {36, "Kick"}});
    // Fatal on mismatch, since the reads below index up to byte 160 unchecked. The total is 142
    // fixed bytes plus records of 9 and 10.
    ASSERT_EQ (b.getSize(), 161u);
    EXPECT_EQ (b[0], 0x03);
    EXPECT_EQ (bytesAt (b, 1, 16), "0010111100101011");
    EXPECT_EQ (le32At (b, 22), 4u);
    EXPECT_EQ (le32At (b, 26), 114u);
    // The nested lengths at 33, 41 and 48 each count from just after their own four bytes to the
    // end of block 0: 37 + 77, 45 + 69 and 52 + 62 all give 114.
    EXPECT_EQ (le32At (b, 33), 77u);
    EXPECT_EQ (le32At (b, 41), 69u);
    EXPECT_EQ (be32At (b, 48), 62u);
    EXPECT_EQ (bytesAt (b, 52, 2), "HG");
    EXPECT_EQ (be32At (b, 54), 2u);
    // A record is a note byte, a big-endian text length and the text, so "Kick" takes 1 + 4 + 4
    // bytes and the next record starts at 67.
    EXPECT_EQ (b[58], 36);
    EXPECT_EQ (be32At (b, 59), 4u);
    EXPECT_EQ (bytesAt (b, 63, 4), "Kick");
    EXPECT_EQ (b[67], 38);
    EXPECT_EQ (be32At (b, 68), 5u);
    EXPECT_EQ (bytesAt (b, 72, 5), "Snare");
    // Block 0 ends 37 bytes later with 0x20; the trailer starts 0x5A 0x02 and ends in nine zeros.
    EXPECT_EQ (b[77], 0x5A);
    EXPECT_EQ ((std::uint8_t)b[113], 0x20);
    EXPECT_EQ ((std::uint8_t)b[114], 0x5A);
    EXPECT_EQ ((std::uint8_t)b[115], 0x02);
    EXPECT_EQ ((std::uint8_t)b[151], 0x1E);
    for (std::size_t i = 152; i < 161; ++i)
        EXPECT_EQ (b[i], 0) << i;
}

TEST (NoteLabelExport, LengthsCountUtf8BytesAndTheFileIsNamedForKitAndMap)
{
    const std::string label = "Caj\xc3\xb3n"; // five characters, six bytes
    const auto b = noteLabelPreset ({{40, label}});
    EXPECT_EQ (b.getSize(), 142u + 5u + 6u);
    EXPECT_EQ (be32At (b, 59), 6u);

    // Neither directory exists yet, so the first write has to create them.
    const auto folder = juce::File::createTempFile ("labels").getChildFile ("Note Labels");
    struct Case
    {
        std::string kit, map, file;
    };
    // The last case cleans down to the first one's name, so it also covers writing over an
    // existing file.
    for (const auto& c :
         {Case{"Studio", "Rock", "Studio - Rock.ptpreset"}, Case{"Studio", "", "Studio.ptpreset"},
          Case{"Stu/dio", "Ro:ck", "Studio - Rock.ptpreset"}})
    {
        juce::File written;
        EXPECT_EQ (writeNoteLabels (folder, c.kit, c.map, {{36, "Kick"}}, written), "");
        EXPECT_EQ (written.getFileName(), juce::String (c.file));
        juce::MemoryBlock back;
        ASSERT_TRUE (written.loadFileAsData (back));
        EXPECT_EQ (back, noteLabelPreset ({{36, "Kick"}}));
    }
    juce::File none;
    // A map without labels returns a message and leaves no file behind.
    EXPECT_EQ (writeNoteLabels (folder, "Empty", "", {}, none), "This map has no drums on any keys yet.");
    EXPECT_FALSE (folder.getChildFile ("Empty.ptpreset").exists());
    folder.getParentDirectory().deleteRecursively();
}
} // namespace
} // namespace halvek::drums::skin
