// The factory grooves in the program: every groove is a MIDI file the groove reader accepts, with
// the product's drum notes and a fill per style, each plays notes of its own and starts at the
// tempo its name gives; the stamp is FNV-1a of the archive's bytes; the
// installation restores missing and emptied grooves and never touches the user's files.
#include "grooves/library/GrooveContentKey.h"
#include "grooves/midi/ReadMidiFile.h"
#include "product/grooves/GroovePack.h"
#include "tests/support/TestEnvironment.h"

#include <gtest/gtest.h>

#include <set>

namespace kiru
{
namespace
{
// FNV-1a of the bytes, with the product's start value, computed here.
juce::String expectedStamp()
{
    // Unsigned arithmetic wraps modulo 2^64, which the hash relies on. The XOR comes before the
    // multiplication; the other order would be FNV-1 and give another stamp.
    std::uint64_t h = 0x14650fb0739d0383ull;
    for (auto b : grooveArchive())
        h = (h ^ b) * 0x100000001b3ull;
    // Room for the 16 hex digits of a 64-bit value and the closing zero. The format does not pad,
    // so a hash with leading zero digits gives a shorter stamp.
    char text[17];
    std::snprintf (text, sizeof text, "%llx", (unsigned long long)h);
    return text;
}

// Unpacks the archive with JUCE's zip reader, giving the tests contents to compare the product's
// functions against. The keys are paths below "grooves/", and the map keeps them sorted, so the
// first and last groove are the same on every call.
std::map<juce::String, juce::MemoryBlock> archiveGrooves()
{
    // The stream reads the archive's bytes in place (false: no copy), so they must outlive it; the
    // zip file owns the stream and deletes it (true).
    juce::ZipFile zip (new juce::MemoryInputStream (grooveArchive().data(), grooveArchive().size(), false), true);
    std::map<juce::String, juce::MemoryBlock> grooves;
    for (int i = 0; i < zip.getNumEntries(); ++i)
    {
        const auto name = zip.getEntry (i)->filename;
        if (!name.startsWith ("grooves/"))
            continue;
        std::unique_ptr<juce::InputStream> in (zip.createStreamForEntry (i));
        juce::MemoryBlock bytes;
        in->readIntoMemoryBlock (bytes);
        // 8 is the length of "grooves/": "grooves/Rock/x.mid" is stored as "Rock/x.mid".
        grooves[name.substring (8)] = bytes;
    }
    return grooves;
}

TEST (GroovePack, EveryGrooveIsAReadableDrumFileAndEveryStyleHasAFill)
{
    const auto grooves = archiveGrooves();
    // Without a lower limit an empty archive would pass, as the loop below would check nothing.
    ASSERT_GE (grooves.size(), 10u);
    std::set<juce::String> styles, styleFills;
    for (const auto& [path, bytes] : grooves)
    {
        std::string error;
        // The size is given explicitly because MIDI data contains zero bytes, at which a plain C
        // string would end.
        const auto midi = halvek::drums::parseMidiFile (std::string_view ((const char*)bytes.getData(), bytes.getSize()), &error);
        ASSERT_TRUE (midi.has_value()) << path << ": " << error;
        EXPECT_EQ (midi->ticksPerQuarter, 480) << path;
        int notes = 0;
        // The upper half of the status byte is the message and the lower half the channel: 0x99 is
        // a note-on (0x90) on channel 9, counted from zero. A note-on with velocity 0 means
        // note-off in MIDI, so it is not counted as a note.
        for (const auto& e : midi->events)
            if ((e.status & 0xf0) == 0x90 && e.data2 > 0)
            {
                ++notes;
                EXPECT_EQ (e.status & 0x0f, 9) << path; // the drum channel
                EXPECT_TRUE (e.data1 >= 35 && e.data1 <= 59) << path << " note " << (int)e.data1;
            }
        EXPECT_GT (notes, 8) << path;
        const auto style = path.upToFirstOccurrenceOf ("/", false, false);
        styles.insert (style);
        if (path.endsWith (" Fill.mid"))
            styleFills.insert (style);
        EXPECT_EQ (readBuiltInGroove (path), bytes) << path;
    }
    EXPECT_GE (styles.size(), 4u);
    // Fills are collected under the same style names, so the sets are equal only if no style lacks
    // one.
    EXPECT_EQ (styleFills, styles);
    EXPECT_EQ (readBuiltInGroove ("Nothing/There.mid").getSize(), 0u);
}

TEST (GroovePack, EveryGroovePlaysNotesOfItsOwnAndStartsAtTheTempoItsNameGives)
{
    // The browser lists grooves that play the same notes once: every factory groove must show.
    std::map<std::uint64_t, juce::String> byNotes;
    for (const auto& [path, bytes] : archiveGrooves())
    {
        const std::string_view view ((const char*)bytes.getData(), bytes.getSize());
        const auto key = halvek::drums::midiContentKey (view);
        ASSERT_NE (key, 0u) << path;
        // An existing key is left as it is: fresh is then false and other points to the earlier
        // groove, which the message names.
        const auto [other, fresh] = byNotes.emplace (key, path);
        EXPECT_TRUE (fresh) << path << " plays the notes of " << other->second;

        // "Rock 120 Groove": the number after the style is the file's own tempo.
        const auto style = path.upToFirstOccurrenceOf ("/", false, false);
        // For "Rock/Rock 120 Groove.mid" the text behind "/Rock " is "120 Groove.mid", whose
        // leading number reads as 120. A name without a number there gives 0 and stops at the next
        // check.
        const auto bpm = path.fromFirstOccurrenceOf ("/" + style + " ", false, false).getDoubleValue();
        ASSERT_GT (bpm, 0.0) << path;
        const auto midi = halvek::drums::parseMidiFile (view, nullptr);
        ASSERT_TRUE (midi.has_value()) << path;
        // MIDI stores a tempo as whole microseconds per quarter note, so some tempos come back
        // slightly off: 140 is stored as 428571, which reads as about 140.0001.
        EXPECT_NEAR (midi->tempoBpm, bpm, 0.01) << path;
    }
}

TEST (GroovePack, StampIsFnvOfTheArchiveBytesInLowercaseHex)
{
    EXPECT_EQ (groovePackStamp(), expectedStamp());
    const std::uint8_t a[] = {'a'};
    // One step by hand: (start ^ 'a') * prime modulo 2^64.
    EXPECT_EQ (groovePackHash (a), (0x14650fb0739d0383ull ^ 0x61ull) * 0x100000001b3ull);
}

class GroovePackInstall : public halvek::test::IsolatedTest
{
protected:
    juce::File pack() const { return env.root().getChildFile ("pack"); }
};

TEST_F (GroovePackInstall, RefreshStampsAFreshFolderAndRestoresMissingAndEmptyGrooves)
{
    const auto grooves = archiveGrooves();
    ASSERT_TRUE (refreshGroovePack (pack()));
    EXPECT_EQ (pack().getChildFile (".pack").loadFileAsString(), expectedStamp());
    for (const auto& [path, bytes] : grooves)
    {
        juce::MemoryBlock written;
        ASSERT_TRUE (pack().getChildFile (path).loadFileAsData (written)) << path;
        EXPECT_EQ (written, bytes) << path;
    }

    // Three different files, taken from the start and the end of the sorted map: one to delete,
    // one to empty, one to overwrite.
    const auto first = pack().getChildFile (grooves.begin()->first);
    const auto second = pack().getChildFile (std::next (grooves.begin())->first);
    const auto changed = pack().getChildFile (std::prev (grooves.end())->first);
    ASSERT_TRUE (first.deleteFile());
    ASSERT_TRUE (second.replaceWithText (""));
    ASSERT_TRUE (changed.replaceWithText ("the user's own"));
    // This file is empty too, but its path is not in the archive, so the refresh has nothing to
    // restore it from.
    ASSERT_TRUE (pack().getChildFile ("Mine/mine.mid").create().wasOk());

    // The stamp is already the current one here, so missing and empty grooves must be found
    // without a change of stamp.
    EXPECT_TRUE (refreshGroovePack (pack()));
    EXPECT_EQ (first.getSize(), (juce::int64)grooves.begin()->second.getSize());
    EXPECT_EQ (second.getSize(), (juce::int64)std::next (grooves.begin())->second.getSize());
    EXPECT_EQ (changed.loadFileAsString(), "the user's own");
    EXPECT_TRUE (pack().getChildFile ("Mine/mine.mid").existsAsFile());

    // The reinstall puts the changed groove back; the user's own file stays.
    EXPECT_EQ (reinstallGroovePack (pack()), 1);
    // The size is enough to tell the two apart: the replacement text has 14 bytes, as many as a
    // MIDI header alone, and every groove holds more than 8 notes.
    EXPECT_EQ (changed.getSize(), (juce::int64)std::prev (grooves.end())->second.getSize());
    EXPECT_TRUE (pack().getChildFile ("Mine/mine.mid").existsAsFile());
}

TEST_F (GroovePackInstall, AnotherStampWithEveryGroovePresentRewritesOnlyTheStamp)
{
    ASSERT_TRUE (refreshGroovePack (pack()));
    ASSERT_TRUE (pack().getChildFile (".pack").replaceWithText ("0123"));
    // With every groove in place nothing is written, although the stamp in the folder is a foreign
    // one.
    EXPECT_EQ (installGroovePack (pack(), false).written, 0);
    EXPECT_TRUE (refreshGroovePack (pack()));
    EXPECT_EQ (pack().getChildFile (".pack").loadFileAsString(), expectedStamp());
}

TEST_F (GroovePackInstall, OldLayoutsMoveIntoThePackAndTheUserFolder)
{
    // Here the pack's styles lie directly in "Grooves" and the user's folder beside it. Afterwards
    // both are subfolders of "Grooves", and the old user folder is gone rather than copied.
    const auto shared = env.root().getChildFile ("shared");
    ASSERT_TRUE (shared.getChildFile ("Grooves/Rock/a.mid").create().wasOk());
    ASSERT_TRUE (shared.getChildFile ("User Grooves/mine.mid").create().wasOk());
    reorganiseGrooveFolders (shared);
    EXPECT_TRUE (shared.getChildFile ("Grooves/Kiru Grooves/Rock/a.mid").existsAsFile());
    EXPECT_TRUE (shared.getChildFile ("Grooves/User Grooves/mine.mid").existsAsFile());
    EXPECT_FALSE (shared.getChildFile ("User Grooves").exists());

    // In this layout "Pack", which holds a ".complete" file, and the ".part-" leftover are
    // removed, the hidden file stays where it is, and "Mine" moves to the user's folder with its
    // subpath kept.
    const auto old = env.root().getChildFile ("old");
    const auto user = env.root().getChildFile ("user");
    ASSERT_TRUE (old.getChildFile ("Pack/.complete").create().wasOk());
    ASSERT_TRUE (old.getChildFile ("x.part-3").create().wasOk());
    ASSERT_TRUE (old.getChildFile (".hidden").create().wasOk());
    ASSERT_TRUE (old.getChildFile ("Mine/b.mid").create().wasOk());
    adoptLegacyGrooves (old, user);
    EXPECT_FALSE (old.getChildFile ("Pack").exists());
    EXPECT_FALSE (old.getChildFile ("x.part-3").exists());
    EXPECT_TRUE (old.getChildFile (".hidden").exists());
    EXPECT_TRUE (user.getChildFile ("Mine/b.mid").existsAsFile());
}
} // namespace
} // namespace kiru
