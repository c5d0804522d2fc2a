// The measure cache file: its layout byte for byte, the damaged files that read as an empty cache,
// and the write through an exclusively created temporary file.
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
    std::vector<std::uint8_t> data;

    Bytes& text (const std::string& s)
    {
        data.insert (data.end(), s.begin(), s.end());
        return *this;
    }
    Bytes& u (std::uint64_t value, int width)
    {
        for (int i = 0; i < width; ++i)
            data.push_back ((std::uint8_t) (value >> (8 * i)));
        return *this;
    }
    Bytes& f64 (double value)
    {
        std::uint64_t raw;
        std::memcpy (&raw, &value, 8);
        return u (raw, 8);
    }
    Bytes& header (std::uint32_t count) { return text ("HKLC").u (3, 4).u (count, 4); }
    Bytes& entry (const std::string& name, std::uint64_t size, std::int64_t modified, double rate,
                  std::uint32_t frames, std::uint32_t channels, std::uint32_t bits, std::uint8_t floatFlag,
                  std::uint64_t offset)
    {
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
    // A plausible entry: 1000 mono 16-bit frames after a 44-byte header.
    Bytes& good (const std::string& name, std::uint32_t frames = 1000)
    {
        return entry (name, 2044, 1234567890123456789LL, 48000.0, frames, 1, 16, 0, 44);
    }
};

std::optional<MeasureCacheEntries> parse (const Bytes& b)
{
    return parseMeasureCache (b.data);
}

class MeasureCacheFileTest : public halvek::test::IsolatedTest
{
protected:
    std::string file (const std::string& name) const
    {
        return env.root().getChildFile (name).getFullPathName().toStdString();
    }

    void writeBytes (const std::string& path, const std::vector<std::uint8_t>& bytes)
    {
        std::ofstream out (path, std::ios::binary);
        out.write ((const char*)bytes.data(), (std::streamsize)bytes.size());
    }
};
} // namespace

TEST (MeasureCacheFormat, WritesTheLayoutByteForByteInNameOrder)
{
    MeasureCacheEntries entries;
    entries["b.wav"] = {8000, -7, 44100.0, 1200, 2, 24, 0, 68};
    entries["a.wav"] = {4096, 1700000000123456789LL, 96000.0, 1000, 1, 32, 1, 40};
    Bytes expected;
    expected.header (2)
        .entry ("a.wav", 4096, 1700000000123456789LL, 96000.0, 1000, 1, 32, 1, 40)
        .entry ("b.wav", 8000, -7, 44100.0, 1200, 2, 24, 0, 68);
    EXPECT_EQ (formatMeasureCache (entries), expected.data);
    EXPECT_EQ (expected.data.size(), 12u + 2 * (49 + 5));

    const auto back = parseMeasureCache (expected.data);
    ASSERT_TRUE (back.has_value());
    EXPECT_EQ (*back, entries);
}

TEST (MeasureCacheFormat, EdgeCasesOfTheReader)
{
    const std::string longest (65536, 'x');
    const std::string tooLong (65537, 'x');

    EXPECT_EQ (parse (Bytes().header (0)), MeasureCacheEntries{});

    auto shortLast = Bytes().header (2).good ("a").good ("b");
    shortLast.data.pop_back();
    EXPECT_FALSE (parse (shortLast).has_value()) << "a last entry one byte short damages the whole file";

    const auto accepted = parse (Bytes().header (1).good (longest));
    ASSERT_TRUE (accepted.has_value());
    EXPECT_EQ (accepted->count (longest), 1u);
    EXPECT_FALSE (parse (Bytes().header (1).good (tooLong)).has_value());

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
    EXPECT_TRUE (parse (Bytes().header (1).entry ("a", 8044, 0, 768000.0, 1000, 2, 32, 1, 44)).has_value());
}

TEST_F (MeasureCacheFileTest, ReadingADamagedOrMissingFileKeepsTheEntries)
{
    MeasureCache cache;
    cache.entries["kept"] = {2044, 1, 48000.0, 1000, 1, 16, 0, 44};
    const auto before = cache.entries;

    cache.path = file ("missing.cache");
    readMeasureCache (cache);
    EXPECT_EQ (cache.entries, before);

    cache.path = file ("damaged.cache");
    writeBytes (cache.path, Bytes().header (1).entry ("a", 10, 0, 48000, 0, 1, 16, 0, 44).data);
    readMeasureCache (cache);
    EXPECT_EQ (cache.entries, before);

    cache.path = env.root().getFullPathName().toStdString(); // a folder is no cache file
    readMeasureCache (cache);
    EXPECT_EQ (cache.entries, before);

    cache.path = file ("good.cache");
    writeBytes (cache.path, Bytes().header (1).good ("new").data);
    readMeasureCache (cache);
    ASSERT_EQ (cache.entries.size(), 1u);
    EXPECT_EQ (cache.entries.count ("new"), 1u);
    EXPECT_FALSE (cache.dirty);
}

TEST_F (MeasureCacheFileTest, WritesADirtyCacheOnceAndReadsItBack)
{
    MeasureCache cache;
    cache.path = file ("kit.cache");
    cache.entries["x.wav"] = {4044, 99, 44100.0, 1000, 2, 16, 0, 44};
    cache.dirty = true;
    ASSERT_TRUE (writeMeasureCache (cache));
    EXPECT_FALSE (cache.dirty);

    struct stat facts
    {
    };
    ASSERT_EQ (::stat (cache.path.c_str(), &facts), 0);
    EXPECT_EQ (facts.st_mode & 0777, 0600u);
    EXPECT_EQ (env.root().getNumberOfChildFiles (juce::File::findFiles), 1) << "no temporary file is left";

    MeasureCache again;
    again.path = cache.path;
    readMeasureCache (again);
    EXPECT_EQ (again.entries, cache.entries);

    // Nothing changed since: nothing is written, and the answer is still true.
    ::unlink (cache.path.c_str());
    EXPECT_TRUE (writeMeasureCache (cache));
    EXPECT_FALSE (juce::File (cache.path).exists());
}

TEST_F (MeasureCacheFileTest, AWriteIntoAMissingFolderFailsAndLeavesNothing)
{
    MeasureCache cache;
    cache.path = file ("absent/kit.cache");
    cache.entries["x.wav"] = {4044, 99, 44100.0, 1000, 2, 16, 0, 44};
    cache.dirty = true;
    EXPECT_FALSE (writeMeasureCache (cache));
    EXPECT_TRUE (cache.dirty);
    EXPECT_FALSE (env.root().getChildFile ("absent").exists());
}

TEST_F (MeasureCacheFileTest, AWriteReplacesALinkAtTheCachePathInsteadOfWritingThroughIt)
{
    const auto target = file ("elsewhere.txt");
    writeBytes (target, {'k', 'e', 'e', 'p'});
    MeasureCache cache;
    cache.path = file ("kit.cache");
    ASSERT_EQ (::symlink (target.c_str(), cache.path.c_str()), 0);
    cache.entries["x.wav"] = {4044, 99, 44100.0, 1000, 2, 16, 0, 44};
    cache.dirty = true;
    ASSERT_TRUE (writeMeasureCache (cache));
    EXPECT_EQ (juce::File (target).loadFileAsString(), "keep");
    EXPECT_FALSE (juce::File (cache.path).isSymbolicLink());
}
} // namespace halvek::drums
