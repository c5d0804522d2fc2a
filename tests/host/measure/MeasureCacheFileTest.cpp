// The measure cache file: its layout byte for byte, the damaged files that read as an empty cache,
// the header check that tells an earlier run's measuring, and the write through an exclusively
// created temporary file.
#include "host/measure/MeasureCacheFile.h"

#include "tests/support/TestEnvironment.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cstring>
#include <fstream>

namespace halvek::drums
{
namespace
{
// Little-endian bytes written independently of the code under test.
struct Bytes
{
    // Every helper appends here and returns the same object, so a chain of calls reads in file
    // order.
    std::vector<std::uint8_t> data;

    Bytes& text (const std::string& s)
    {
        data.insert (data.end(), s.begin(), s.end());
        return *this;
    }
    Bytes& u (std::uint64_t value, int width)
    {
        // Low byte first: u (3, 4) appends 3, 0, 0, 0. Bits above the given width are dropped.
        for (int i = 0; i < width; ++i)
            data.push_back ((std::uint8_t) (value >> (8 * i)));
        return *this;
    }
    Bytes& f64 (double value)
    {
        std::uint64_t raw;
        // Copies the bit pattern. A numeric conversion would lose the fraction, and the bits of a
        // NaN have to reach the file for the damage cases.
        std::memcpy (&raw, &value, 8);
        return u (raw, 8);
    }
    // 12 bytes: the tag, version 3 and the count. The count is not tied to the entries appended
    // afterwards, which lets a case announce more than it holds.
    Bytes& header (std::uint32_t count) { return text ("HKLC").u (3, 4).u (count, 4); }
    Bytes& entry (const std::string& name, std::uint64_t size, std::int64_t modified, double rate,
                  std::uint32_t frames, std::uint32_t channels, std::uint32_t bits, std::uint8_t floatFlag,
                  std::uint64_t offset)
    {
        // The fixed fields take 4 + 8 + 8 + 8 + 4 + 4 + 4 + 1 + 8 = 49 bytes, and the name comes
        // on top.
        return u (name.size(), 4)
            .text (name)
            .u (size, 8)
            .u ((std::uint64_t)modified, 8)
            .f64 (rate)
            .u (frames, 4)
            .u (channels, 4)
            .u (bits, 4)
            .u (floatFlag, 1)
            .u (offset, 8);
    }
    Bytes& f32 (float value)
    {
        std::uint32_t raw;
        std::memcpy (&raw, &value, 4);
        return u (raw, 4);
    }
    // The natural section's head and one piece's head (its cells follow).
    Bytes& naturals (std::uint32_t count) { return text ("NATL").u (count, 4); }
    Bytes& natural (const std::string& name, std::uint64_t fingerprint, double fundamental,
                    std::uint32_t cells)
    {
        // 24 bytes plus the name. As with the header, the cell count is written as given, whether
        // or not that many cells follow.
        return u (name.size(), 4).text (name).u (fingerprint, 8).f64 (fundamental).u (cells, 4);
    }
    // A cell whose three bands have `levels` level bytes each, the band's index plus 1 in each.
    Bytes& cell (std::int32_t length, std::uint8_t hasBand, float duration, std::uint8_t thirdUsed,
                 std::uint8_t levels = 11)
    {
        // 10 bytes come before the bands. Each band then adds a float, a level count and its
        // levels, so the default 11 levels make a cell of 10 + 3 * 16 = 58 bytes.
        u ((std::uint32_t)length, 4).u (hasBand, 1).f32 (duration).u (thirdUsed, 1);
        for (int b = 0; b < 3; ++b)
        {
            // The bands get 0.5, 0.25 and 0.5 / 3. naturalCell has to use the same values, since
            // the comparison is byte for byte.
            f32 (0.5f / (float)(b + 1)).u (levels, 1);
            for (int i = 0; i < levels; ++i)
                u ((std::uint64_t) (b + 1), 1);
        }
        return *this;
    }
    // A plausible entry: 1000 mono 16-bit frames after a 44-byte header.
    Bytes& good (const std::string& name, std::uint32_t frames = 1000)
    {
        // 44 + 1000 * 2 = 2044, so the default frames fill the stated file size exactly. More
        // frames than that would make the entry implausible, fewer would not.
        return entry (name, 2044, 1234567890123456789LL, 48000.0, frames, 1, 16, 0, 44);
    }
};

std::optional<MeasureCacheEntries> parse (const Bytes& b)
{
    // Leaves out the natural analyses argument, so the cases built on this look at the entries
    // alone.
    return parseMeasureCache (b.data);
}

class MeasureCacheFileTest : public halvek::test::IsolatedTest
{
protected:
    std::string file (const std::string& name) const
    {
        // Gives a path under the test's own root without creating anything there.
        return env.root().getChildFile (name).getFullPathName().toStdString();
    }

    void writeBytes (const std::string& path, const std::vector<std::uint8_t>& bytes)
    {
        // Opening for output truncates, so a path can be written again with a shorter case and
        // keep no bytes of the one before.
        std::ofstream out (path, std::ios::binary);
        out.write ((const char*)bytes.data(), (std::streamsize)bytes.size());
    }
};
} // namespace

TEST (MeasureCacheFormat, WritesTheLayoutByteForByteInNameOrder)
{
    MeasureCacheEntries entries;
    // Put in before "a.wav" although the file must list it second. The negative time checks that
    // the signed value survives the unsigned 8 bytes it is stored in.
    entries["b.wav"] = {8000, -7, 44100.0, 1200, 2, 24, 0, 68};
    entries["a.wav"] = {4096, 1700000000123456789LL, 96000.0, 1000, 1, 32, 1, 40};
    Bytes expected;
    expected.header (2)
        .entry ("a.wav", 4096, 1700000000123456789LL, 96000.0, 1000, 1, 32, 1, 40)
        .entry ("b.wav", 8000, -7, 44100.0, 1200, 2, 24, 0, 68);
    EXPECT_EQ (formatMeasureCache (entries), expected.data);
    // 12 + 2 * 54 = 120 bytes. This checks the helper's own layout, so that a field missing from
    // both sides would not go unnoticed.
    EXPECT_EQ (expected.data.size(), 12u + 2 * (49 + 5));

    const auto back = parseMeasureCache (expected.data);
    ASSERT_TRUE (back.has_value());
    EXPECT_EQ (*back, entries);
}

MeasureCache::NaturalCell naturalCell (std::int32_t length, std::uint8_t band, float duration)
{
    // The one band argument fills both flags, so a cell made with 1 here matches Bytes::cell with
    // 1 in both places. The third value is computed as 0.5f / 3.0f, as there, to get the same
    // bits.
    MeasureCache::NaturalCell cell{length, band, duration, band, {0.5f, 0.25f, 0.5f / 3.0f}, {}};
    // 11 levels of b + 1 match the default of Bytes::cell. Change both together.
    for (std::size_t b = 0; b < 3; ++b)
        cell.levels[b].assign (11, (std::uint8_t) (b + 1));
    return cell;
}

TEST (MeasureCacheFormat, NaturalAnalysesFollowTheEntriesAndReadBack)
{
    MeasureCacheEntries entries;
    entries["a.wav"] = {4096, 1700000000123456789LL, 96000.0, 1000, 1, 32, 1, 40};
    MeasureCacheNaturals naturals;
    // Added before "kick/std" but expected after it, since the analyses are written in name order
    // too. The fingerprint has its top bit set, so a signed or 32-bit path through the code would
    // show.
    naturals["tom/std"] = {0xfedcba9876543210ull, 110.25, {naturalCell (24000, 1, 0.5f)}};
    naturals["kick/std"] = {7, 0.0, {naturalCell (100, 0, 0.25f), naturalCell (0, 0, 0.0f)}};
    Bytes expected;
    expected.header (1)
        .entry ("a.wav", 4096, 1700000000123456789LL, 96000.0, 1000, 1, 32, 1, 40)
        .naturals (2)
        .natural ("kick/std", 7, 0.0, 2)
        .cell (100, 0, 0.25f, 0)
        .cell (0, 0, 0.0f, 0)
        .natural ("tom/std", 0xfedcba9876543210ull, 110.25, 1)
        .cell (24000, 1, 0.5f, 1);
    EXPECT_EQ (formatMeasureCache (entries, naturals), expected.data);

    MeasureCacheNaturals back;
    const auto backEntries = parseMeasureCache (expected.data, &back);
    ASSERT_TRUE (backEntries.has_value());
    EXPECT_EQ (*backEntries, entries);
    EXPECT_EQ (back, naturals);

    // Without natural analyses the file ends after the entries, as files written before them do;
    // such a file reads with none, and a reader that asks for none reads the entries of either.
    const auto plain =
        Bytes().header (1).entry ("a.wav", 4096, 1700000000123456789LL, 96000.0, 1000, 1, 32, 1, 40);
    EXPECT_EQ (formatMeasureCache (entries), plain.data);
    // Starts out filled to show that the reader empties the caller's map when the file has no
    // natural section, instead of leaving old analyses in it.
    MeasureCacheNaturals none{{"left", {}}};
    ASSERT_TRUE (parseMeasureCache (plain.data, &none).has_value());
    EXPECT_TRUE (none.empty());
    // The section is present here but not asked for, and the entries read the same.
    EXPECT_EQ (parseMeasureCache (expected.data), entries);
}

TEST (MeasureCacheFormat, ADamagedNaturalSectionIsDroppedAndTheEntriesStand)
{
    // Makes a new buffer for each row, because the helpers change the object they are called on.
    const auto entries = [] { return Bytes().header (1).good ("a.wav"); };
    struct Case
    {
        const char* what;
        Bytes bytes;
    };
    // Each row follows one sound entry with a faulty section. Whatever the fault, the section is
    // dropped as a whole: in "count beyond the bytes left" the first of the two announced pieces
    // is complete, yet it is not kept.
    const Case cases[] = {
        {"another tag", entries().text ("NATX").u (0, 4)},
        {"a tag cut short", entries().text ("NAT")},
        {"no count", entries().text ("NATL")},
        {"count beyond the bytes left", entries().naturals (2).natural ("k", 1, 0.0, 0)},
        {"cells beyond the bytes left", entries().naturals (1).natural ("k", 1, 0.0, 1000)},
        {"a cell cut short",
         [&]
         {
             // Takes away the last level byte of the third band, so the cell breaks off at its
             // very end.
             auto b = entries().naturals (1).natural ("k", 1, 0.0, 1).cell (10, 0, 0.1f, 0);
             b.data.pop_back();
             return b;
         }()},
        {"a name too long", entries().naturals (1).u (65537, 4)},
        {"a negative length", entries().naturals (1).natural ("k", 1, 0.0, 1).cell (-1, 0, 0.1f, 0)},
        {"band flag 2", entries().naturals (1).natural ("k", 1, 0.0, 1).cell (10, 2, 0.1f, 0)},
        {"third-used flag 2", entries().naturals (1).natural ("k", 1, 0.0, 1).cell (10, 0, 0.1f, 2)},
        {"duration not a number",
         entries().naturals (1).natural ("k", 1, 0.0, 1).cell (10, 0, std::nanf (""), 0)},
        {"a negative duration", entries().naturals (1).natural ("k", 1, 0.0, 1).cell (10, 0, -1.0f, 0)},
        {"65 level bytes", entries().naturals (1).natural ("k", 1, 0.0, 1).cell (10, 0, 0.1f, 0, 65)},
        {"fundamental not a number", entries().naturals (1).natural ("k", 1, std::nan (""), 0)},
        {"a negative fundamental", entries().naturals (1).natural ("k", 1, -5.0, 0)},
    };
    for (const auto& c : cases)
    {
        // The old content must go here too: a damaged section gives an empty map, not the previous
        // one.
        MeasureCacheNaturals naturals{{"left", {}}};
        const auto read = parseMeasureCache (c.bytes.data, &naturals);
        ASSERT_TRUE (read.has_value()) << c.what;
        EXPECT_EQ (read->count ("a.wav"), 1u) << c.what;
        EXPECT_TRUE (naturals.empty()) << c.what;
    }
    // The other side of the "65 level bytes" row: the same cell with 64 per band is accepted,
    // which shows that the row fails for its level count.
    MeasureCacheNaturals most;
    ASSERT_TRUE (parseMeasureCache (
        entries().naturals (1).natural ("k", 1, 0.0, 1).cell (10, 0, 0.1f, 0, 64).data, &most));
    ASSERT_EQ (most.count ("k"), 1u) << "64 level bytes are the most a band may have";
    EXPECT_EQ (most.at ("k").cells.at (0).levels[2].size(), 64u);
}

TEST (MeasureCacheFormat, EdgeCasesOfTheReader)
{
    // 65536 bytes is the longest name accepted, and one more damages the file.
    const std::string longest (65536, 'x');
    const std::string tooLong (65537, 'x');

    // No entries is a valid result and differs from the missing value that a damaged file gives.
    EXPECT_EQ (parse (Bytes().header (0)), MeasureCacheEntries{});

    auto shortLast = Bytes().header (2).good ("a").good ("b");
    // Cuts into the last field of "b". The complete entry "a" is not returned either, so a caller
    // gets all the entries or none.
    shortLast.data.pop_back();
    EXPECT_FALSE (parse (shortLast).has_value()) << "a last entry one byte short damages the whole file";

    const auto accepted = parse (Bytes().header (1).good (longest));
    ASSERT_TRUE (accepted.has_value());
    EXPECT_EQ (accepted->count (longest), 1u);
    EXPECT_FALSE (parse (Bytes().header (1).good (tooLong)).has_value());

    // A repeated name is not damage. Both entries are counted in the header, but the result holds
    // one, with the 20 frames of the second.
    const auto twice = parse (Bytes().header (2).good ("same", 10).good ("same", 20));
    ASSERT_TRUE (twice.has_value());
    ASSERT_EQ (twice->size(), 1u);
    EXPECT_EQ (twice->at ("same").frames, 20) << "the later entry wins";
}

TEST (MeasureCacheFormat, FilesNoWavCouldHaveAreDamaged)
{
    struct Case
    {
        const char* what;
        Bytes bytes;
    };
    // The entry rows keep the other fields plausible, so that the named one causes the refusal.
    // "data past the file size" needs 44 + 1000 * 2 = 2044 bytes in a file of 2043. The row with
    // 0x80000000 frames states the largest possible file size, so the size check cannot be what
    // refuses it.
    const Case cases[] = {
        {"wrong magic", Bytes().text ("HKLD").u (3, 4).u (0, 4)},
        {"wrong version", Bytes().text ("HKLC").u (2, 4).u (0, 4)},
        {"no count", Bytes().text ("HKLC").u (3, 4)},
        {"count beyond the bytes left", Bytes().header (3).good ("a").good ("b")},
        {"huge count", Bytes().header (0xffffffffu).good ("a")},
        {"3 channels", Bytes().header (1).entry ("a", 100000, 0, 48000, 10, 3, 16, 0, 44)},
        {"0 channels", Bytes().header (1).entry ("a", 100000, 0, 48000, 10, 0, 16, 0, 44)},
        {"8 bits", Bytes().header (1).entry ("a", 100000, 0, 48000, 10, 1, 8, 0, 44)},
        {"20 bits", Bytes().header (1).entry ("a", 100000, 0, 48000, 10, 1, 20, 0, 44)},
        {"24-bit float", Bytes().header (1).entry ("a", 100000, 0, 48000, 10, 1, 24, 1, 44)},
        {"float flag 2", Bytes().header (1).entry ("a", 100000, 0, 48000, 10, 1, 32, 2, 44)},
        {"rate below 1 kHz", Bytes().header (1).entry ("a", 100000, 0, 999.9, 10, 1, 16, 0, 44)},
        {"rate above 768 kHz", Bytes().header (1).entry ("a", 100000, 0, 768000.5, 10, 1, 16, 0, 44)},
        {"rate not a number", Bytes().header (1).entry ("a", 100000, 0, std::nan (""), 10, 1, 16, 0, 44)},
        {"0 frames", Bytes().header (1).entry ("a", 100000, 0, 48000, 0, 1, 16, 0, 44)},
        {"data past the file size", Bytes().header (1).entry ("a", 2043, 0, 48000, 1000, 1, 16, 0, 44)},
        {"offset past the file size", Bytes().header (1).entry ("a", 100, 0, 48000, 1, 1, 16, 0, 101)},
        {"frames beyond 32-bit signed",
         Bytes().header (1).entry ("a", ~0ull, 0, 48000, 0x80000000u, 1, 16, 0, 44)},
    };
    for (const auto& c : cases)
        EXPECT_FALSE (parse (c.bytes).has_value()) << c.what;

    // The boundaries themselves are plausible.
    EXPECT_TRUE (parse (Bytes().header (1).entry ("a", 2044, 0, 1000.0, 1000, 1, 16, 0, 44)).has_value());
    // 44 + 1000 * 2 * 4 = 8044: data that ends exactly at the file size is accepted, as are the
    // rates of exactly 1000 and 768000.
    EXPECT_TRUE (parse (Bytes().header (1).entry ("a", 8044, 0, 768000.0, 1000, 2, 32, 1, 44)).has_value());
}

TEST_F (MeasureCacheFileTest, ReadingADamagedOrMissingFileKeepsTheEntries)
{
    MeasureCache cache;
    cache.entries["kept"] = {2044, 1, 48000.0, 1000, 1, 16, 0, 44};
    // Every failed read below is compared with this copy, since readMeasureCache reports nothing
    // in these calls and the entries are the evidence.
    const auto before = cache.entries;

    cache.path = file ("missing.cache");
    readMeasureCache (cache);
    EXPECT_EQ (cache.entries, before);

    cache.path = file ("damaged.cache");
    // The header is whole, but the entry has 0 frames, so the file is refused while its entries
    // are parsed.
    writeBytes (cache.path, Bytes().header (1).entry ("a", 10, 0, 48000, 0, 1, 16, 0, 44).data);
    readMeasureCache (cache);
    EXPECT_EQ (cache.entries, before);

    cache.path = env.root().getFullPathName().toStdString(); // a folder is no cache file
    readMeasureCache (cache);
    EXPECT_EQ (cache.entries, before);

    cache.path = file ("good.cache");
    writeBytes (cache.path, Bytes().header (1).good ("new").data);
    readMeasureCache (cache);
    // A successful read replaces the entries and does not merge them: "kept" is gone.
    ASSERT_EQ (cache.entries.size(), 1u);
    EXPECT_EQ (cache.entries.count ("new"), 1u);
    // What was just read equals the file, so a following writeMeasureCache has nothing to do.
    EXPECT_FALSE (cache.dirty);
}

TEST_F (MeasureCacheFileTest, AFileWithAWholeHeaderTellsThatAnEarlierMeasuringWroteIt)
{
    struct Case
    {
        const char* what;
        std::vector<std::uint8_t> bytes;
        bool holds;
    };
    auto wrongVersion = Bytes().header (1).good ("a").data;
    // Byte 4 is the low byte of the version, right after the four tag bytes.
    wrongVersion[4] = 2;
    // The answer rests on the header and on whether the file can hold the announced count. A count
    // of 0 still gives true, despite the function's name. In "a count its size cannot hold" 50
    // bytes follow the header, while three entries take at least 3 * 49 = 147.
    const Case cases[] = {
        {"one entry", Bytes().header (1).good ("a").data, true},
        {"two entries and natural analyses", Bytes().header (2).good ("a").good ("b").naturals (0).data,
         true},
        // A kit of packed samples records no file entries.
        {"natural analyses only", Bytes().header (0).naturals (1).natural ("k", 1, 0.0, 0).data, true},
        {"no entries", Bytes().header (0).data, true},
        {"another magic", Bytes().text ("HKLX").u (3, 4).u (1, 4).good ("a").data, false},
        {"another version", wrongVersion, false},
        {"a count its size cannot hold", Bytes().header (3).good ("a").data, false},
        {"the header cut short", Bytes().text ("HKLC").u (3, 4).data, false},
        {"empty", {}, false},
    };
    for (const auto& c : cases)
    {
        const auto path = file ("case.cache");
        writeBytes (path, c.bytes);
        EXPECT_EQ (measureCacheHoldsEntries (path), c.holds) << c.what;
    }
    EXPECT_FALSE (measureCacheHoldsEntries (file ("missing.cache")));
    EXPECT_FALSE (measureCacheHoldsEntries (env.root().getFullPathName().toStdString())) << "a folder";
}

TEST_F (MeasureCacheFileTest, WritesADirtyCacheOnceAndReadsItBack)
{
    MeasureCache cache;
    cache.path = file ("kit.cache");
    cache.entries["x.wav"] = {4044, 99, 44100.0, 1000, 2, 16, 0, 44};
    // Has to be set by hand after changing the entries directly; writeMeasureCache skips a cache
    // that is not dirty.
    cache.dirty = true;
    ASSERT_TRUE (writeMeasureCache (cache));
    EXPECT_FALSE (cache.dirty);

    // The word struct is needed because stat is also the name of the function called below. The
    // braces zero the variable.
    struct stat facts
    {
    };
    ASSERT_EQ (::stat (cache.path.c_str(), &facts), 0);
    // Reading and writing for the owner, nothing for group and others.
    EXPECT_EQ (facts.st_mode & 0777, 0600u);
    // The one file is the cache itself.
    EXPECT_EQ (env.root().getNumberOfChildFiles (juce::File::findFiles), 1) << "no temporary file is left";

    MeasureCache again;
    again.path = cache.path;
    readMeasureCache (again);
    EXPECT_EQ (again.entries, cache.entries);
    EXPECT_TRUE (again.naturals.empty());

    // Natural analyses go with the entries and come back with them.
    cache.naturals["snare/std"] = {99, 0.0, {naturalCell (480, 0, 0.01f)}};
    // The first write cleared the flag, so without this the new analyses would not reach the file.
    cache.dirty = true;
    ASSERT_TRUE (writeMeasureCache (cache));
    readMeasureCache (again);
    EXPECT_EQ (again.entries, cache.entries);
    EXPECT_EQ (again.naturals, cache.naturals);

    // Nothing changed since: nothing is written, and the answer is still true.
    ::unlink (cache.path.c_str());
    // With the file removed, a write would bring it back, so its absence afterwards proves that
    // none took place.
    EXPECT_TRUE (writeMeasureCache (cache));
    EXPECT_FALSE (juce::File (cache.path).exists());
}

TEST_F (MeasureCacheFileTest, AWriteIntoAMissingFolderFailsAndLeavesNothing)
{
    MeasureCache cache;
    cache.path = file ("absent/kit.cache");
    cache.entries["x.wav"] = {4044, 99, 44100.0, 1000, 2, 16, 0, 44};
    cache.dirty = true;
    // The folder is not created on the way, and the cache stays dirty, so a later call tries
    // again.
    EXPECT_FALSE (writeMeasureCache (cache));
    EXPECT_TRUE (cache.dirty);
    EXPECT_FALSE (env.root().getChildFile ("absent").exists());
}

TEST_F (MeasureCacheFileTest, AWriteReplacesALinkAtTheCachePathInsteadOfWritingThroughIt)
{
    const auto target = file ("elsewhere.txt");
    // Known content, so that a write going through the link would show up as a change here.
    writeBytes (target, {'k', 'e', 'e', 'p'});
    MeasureCache cache;
    cache.path = file ("kit.cache");
    ASSERT_EQ (::symlink (target.c_str(), cache.path.c_str()), 0);
    cache.entries["x.wav"] = {4044, 99, 44100.0, 1000, 2, 16, 0, 44};
    cache.dirty = true;
    // The link itself gives way to a regular file at the cache path, and the file it pointed to
    // keeps its bytes.
    ASSERT_TRUE (writeMeasureCache (cache));
    EXPECT_EQ (juce::File (target).loadFileAsString(), "keep");
    EXPECT_FALSE (juce::File (cache.path).isSymbolicLink());
}
} // namespace halvek::drums
