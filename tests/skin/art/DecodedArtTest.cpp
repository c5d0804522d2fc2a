// Decoding skin art: frames cut and stacked, one decode attempt per entry until released,
// oversized claims refused before decoding, and art read from a packed kit container.
#include "skin/art/DecodedArt.h"

#include "kit/container/KitContainerWriter.h"
#include "skin/art/ArtDecoding.h"
#include "skin/art/ImageDecoder.h"
#include "skin/art/ImageHeader.h"
#include "skin/model/SkinReader.h"
#include "tests/skin/art/ArtFiles.h"
#include "tests/support/TestEnvironment.h"

#include <gtest/gtest.h>

namespace halvek::drums::skin
{
namespace
{
// Builds an entry with a DecodedArt of its own, so two calls for one file share no decoding.
// Copies of the returned Art do share it, because they carry the same shared pointer.
Art entryFor (const juce::File& file, int frames = 1, bool horizontal = false)
{
    return Art { file, frames, horizontal, std::make_shared<DecodedArt>() };
}

// One row of the table below: the source strip, how it is to be cut, and the size the stacked
// result must have.
struct StackCase
{
    const char* name;
    int width, height, frames;
    bool horizontal;
    juce::Image::PixelFormat format;
    int expectedWidth, expectedHeight; // 0 for a null answer
    // True when the answer must use the source's own pixel data, not a copy of it.
    bool shared;
};

TEST (StackFrames, FramesAreCutAndStackedAsTheTableSays)
{
    // Whole-number division sets the sizes: 100 columns in 3 frames give 33 each and leave one
    // over, and the three 10-row frames stack to 33 x 30. 31 rows in 3 frames give 10 each, so 30
    // are kept. 4 columns cannot hold 5 frames, which gives a null image.
    const std::vector<StackCase> cases {
        { "horizontal drops the last column", 100, 10, 3, true, juce::Image::ARGB, 33, 30, false },
        { "vertical drops the bottom rows", 10, 31, 3, false, juce::Image::ARGB, 10, 30, false },
        { "exact vertical ARGB is shared", 10, 30, 3, false, juce::Image::ARGB, 10, 30, true },
        { "zero frames count as one", 8, 9, 0, false, juce::Image::ARGB, 8, 9, true },
        { "RGB is converted", 10, 30, 3, false, juce::Image::RGB, 10, 30, false },
        { "more frames than columns", 4, 10, 5, true, juce::Image::ARGB, 0, 0, false },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        // The gradient gives neighbouring pixels different colours, so a frame cut one column or
        // row off shows up in the pixel comparison.
        const auto source = test::gradientStrip (c.width, c.height, c.format);
        const auto stacked = stackFrames (source, c.frames, c.horizontal);
        if (c.expectedWidth == 0)
        {
            EXPECT_FALSE (stacked.isValid());
            continue;
        }
        ASSERT_TRUE (stacked.isValid());
        EXPECT_EQ (stacked.getFormat(), juce::Image::ARGB);
        EXPECT_EQ (stacked.getWidth(), c.expectedWidth);
        EXPECT_EQ (stacked.getHeight(), c.expectedHeight);
        EXPECT_EQ (stacked.getPixelData() == source.getPixelData(), c.shared);
        // Follows the rule that zero frames count as one, and keeps the division on the next line
        // from dividing by zero.
        const int frames = std::max (1, c.frames);
        const int frameHeight = c.expectedHeight / frames;
        // Row 2, column 5 of the last frame comes from where that frame lies in the source.
        const int sx = c.horizontal ? (frames - 1) * c.expectedWidth + 5 : 5;
        // With 100 x 10 in 3 horizontal frames, the stacked pixel (5, 22) must come from the
        // source's (2 * 33 + 5, 2) = (71, 2). For vertical strips both places are the same.
        const int sy = c.horizontal ? 2 : (frames - 1) * frameHeight + 2;
        EXPECT_EQ (stacked.getPixelAt (5, (frames - 1) * frameHeight + 2), source.getPixelAt (sx, sy));
    }
    // A null source gives a null answer even though the frame count is valid.
    EXPECT_FALSE (stackFrames ({}, 2, false).isValid());
}

class DecodedArtFiles : public test::IsolatedTest
{
protected:
    // This is only a path. Each test writes the bytes it needs there before it asks for the art.
    juce::File file = env.root().getChildFile ("strip.png");
};

// Takes one entry through its states: not decoded, held, released, failed, released again and
// decoded. The file is changed underneath it to show when it is read.
TEST_F (DecodedArtFiles, AnEntryDecodesOnceUntilReleased)
{
    test::writeBytes (file, test::pngBytes (test::gradientStrip (16, 48)));
    Skin skin;
    skin.images["strip"] = entryFor (file, 3);
    const auto& art = skin.images["strip"];
    EXPECT_FALSE (DecodedArt::isDecoded (art));
    const auto first = DecodedArt::image (art);
    ASSERT_TRUE (first.isValid());
    EXPECT_EQ (first.getWidth(), 16);
    EXPECT_EQ (first.getHeight(), 48);
    EXPECT_EQ (first.getPixelAt (3, 20), test::gradientStrip (16, 48).getPixelAt (3, 20));
    EXPECT_TRUE (DecodedArt::isDecoded (art));

    // With the good file gone, a second decode would fail, so getting the same pixel data back
    // proves that the held image was used.
    test::writeBytes (file, "not an image");
    // The copy shares the entry's DecodedArt and so finds the image decoded through the original.
    const auto copyOfEntry = art;
    EXPECT_EQ (DecodedArt::image (copyOfEntry).getPixelData(), first.getPixelData());

    // The set names the art to keep, so this call must leave the strip alone, while the empty set
    // below releases it.
    releaseUnusedArt (skin, { "strip" });
    EXPECT_TRUE (DecodedArt::isDecoded (art));
    releaseUnusedArt (skin, {});
    EXPECT_FALSE (DecodedArt::isDecoded (art));
    // The release dropped the image, so this call reads the file again and meets the bytes that
    // are no image.
    EXPECT_FALSE (DecodedArt::image (art).isValid());

    test::writeBytes (file, test::pngBytes (test::gradientStrip (16, 48)));
    EXPECT_FALSE (DecodedArt::image (art).isValid()); // a failed decode is not retried
    // Releasing also forgets a failed attempt, which is what lets the repaired file be decoded.
    releaseUnusedArt (skin, {});
    EXPECT_TRUE (DecodedArt::image (art).isValid());
}

// Most of these fixtures are headers without pixel data, so an allowed answer shows that only the
// claimed size was judged, not whether the image can be decoded.
TEST_F (DecodedArtFiles, ImagesClaimingHugeSizesAreRefusedBeforeDecoding)
{
    struct Case
    {
        const char* name;
        std::string bytes;
        bool allowed;
    };
    // 100000 x 100000 is 10,000,000,000 pixels, more than 32 bits can count, so a product taken in
    // 32 bits could wrap to a size that looks acceptable. Literals that need an exact length, such
    // as the GIF header with its zero bytes, pass it explicitly.
    const std::vector<Case> cases {
        { "real png", test::pngBytes (test::gradientStrip (16, 48)), true },
        { "png claiming 100000 x 100000", test::pngHeaderClaiming (100000, 100000), false },
        { "png claiming 30000 x 30000", test::pngHeaderClaiming (30000, 30000), false },
        { "png claiming 0 x 10", test::pngHeaderClaiming (0, 10), false },
        { "jpeg claiming 60000 x 60000", test::jpegHeaderClaiming (60000, 60000), false },
        { "jpeg claiming 64 x 32", test::jpegHeaderClaiming (64, 32), true },
        { "gif, a format not read", std::string ("GIF89a\x10\x00\x10\x00", 10), false },
        { "unknown bytes", "BM not a format we read", false },
        { "truncated png", std::string ("\x89PNG\r\n\x1a\n", 8), false },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        EXPECT_EQ (imageSizeAllowed (c.bytes), c.allowed);
    }
    // A JPEG frame header stores the height before the width. Unequal sides show that the two are
    // not swapped.
    const auto jpeg = readImageSize (test::jpegHeaderClaiming (64, 32));
    ASSERT_TRUE (jpeg.has_value());
    EXPECT_EQ (jpeg->width, 64);
    EXPECT_EQ (jpeg->height, 32);

    test::writeBytes (file, test::pngHeaderClaiming (100000, 100000));
    EXPECT_FALSE (DecodedArt::image (entryFor (file)).isValid());
}

TEST (ImageDecoder, DecodesPngAndJpegAndFailsCleanlyOnDamagedBytes)
{
    // The image is not cleared, since the loop sets every pixel. Alpha runs from 40 to 40 + 30 * 5
    // = 190, so no pixel is opaque.
    juce::Image translucent (juce::Image::ARGB, 6, 4, false, juce::SoftwareImageType());
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 6; ++x)
            translucent.setPixelAt (x, y, juce::Colour (static_cast<juce::uint8> (40 * x), static_cast<juce::uint8> (60 * y), 200,
                                                        static_cast<juce::uint8> (40 + 30 * x)));
    const auto png = test::pngBytes (translucent);
    const auto decoded = decodeImageBytes (png);
    ASSERT_TRUE (decoded.isValid());
    EXPECT_EQ (decoded.getFormat(), juce::Image::ARGB);
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 6; ++x)
        {
            const auto expected = translucent.getPixelAt (x, y), got = decoded.getPixelAt (x, y);
            EXPECT_EQ (got.getAlpha(), expected.getAlpha());
            // ARGB pixels are held premultiplied in 8 bits, which loses colour levels at low
            // alpha. Blue 200 at alpha 40 is stored as about 31 and comes back as about 198. Alpha
            // itself is not scaled and must match exactly.
            EXPECT_NEAR (got.getRed(), expected.getRed(), 3);
            EXPECT_NEAR (got.getBlue(), expected.getBlue(), 3);
        }

    const auto opaque = test::gradientStrip (16, 8);
    const auto jpeg = decodeImageBytes (test::jpegBytes (opaque));
    ASSERT_TRUE (jpeg.isValid());
    EXPECT_EQ (jpeg.getWidth(), 16);
    EXPECT_EQ (jpeg.getHeight(), 8);
    EXPECT_EQ (jpeg.getPixelAt (5, 5).getAlpha(), 255);
    // JPEG is lossy, hence the wider tolerance around the gradient's blue.
    EXPECT_NEAR (jpeg.getPixelAt (5, 5).getBlue(), 7, 12);

    // Damaged files decode or fail; they never take the process down.
    auto damaged = png;
    // The signature and header chunk fill the first 33 bytes and stay whole, as does the 12-byte
    // end chunk, so the size check passes and the damage reaches the decoder.
    for (std::size_t i = 45; i < damaged.size() - 12; i += 3)
        damaged[i] = static_cast<char> (damaged[i] ^ 0x5a);
    (void) decodeImageBytes (damaged);
    (void) decodeImageBytes (test::pngWithBadChunk (png));
    (void) decodeImageBytes (png.substr (0, png.size() / 2));
    const auto jpegText = test::jpegBytes (opaque);
    (void) decodeImageBytes (jpegText.substr (0, jpegText.size() / 2));
    auto jpegDamaged = jpegText;
    // Leaves the start of the file and the two-byte end marker as they were.
    for (std::size_t i = 30; i < jpegDamaged.size() - 2; i += 5)
        jpegDamaged[i] = static_cast<char> (jpegDamaged[i] ^ 0xa5);
    (void) decodeImageBytes (jpegDamaged);
    EXPECT_FALSE (decodeImageBytes (test::pngHeaderClaiming (100000, 100000)).isValid());
}

// The arguments are entries, then cores. 20 entries on 8 cores get 7 workers, a single entry gets
// 1, and a single core gets none.
TEST (ArtDecoding, WorkerCountIsOneBelowTheCoresAndNoMoreThanTheEntries)
{
    EXPECT_EQ (artDecodeWorkers (1, 8), 1);
    EXPECT_EQ (artDecodeWorkers (20, 8), 7);
    EXPECT_EQ (artDecodeWorkers (5, 1), 0);
    EXPECT_EQ (artDecodeWorkers (0, 8), 0);
}

TEST_F (DecodedArtFiles, ASkinAndItsArtLoadFromAPackedKitContainer)
{
    sampler::KitContainerWriter writer;
    writer.addEntry ("skin/skin.json", R"({"format":"halvek-skin","canvas":[100,50],"pages":[{"id":"main"}],
        "include":["parts/more.json"],"images":{"strip":{"file":"art/strip.png","frames":2}}})");
    // The path is taken from the included file's own folder: skin/parts/../art/strip.png is the
    // same strip that skin.json names.
    writer.addEntry ("skin/parts/more.json", R"({"images":{"other":{"file":"../art/strip.png"}}})");
    writer.addEntry ("skin/art/strip.png", test::pngBytes (test::gradientStrip (8, 20)));
    const auto kit = env.root().getChildFile ("kit.hkit");
    ASSERT_TRUE (sampler::writeBytesToFile (kit.getFullPathName().toStdString(), writer.toKitFile()));

    // The kit file is addressed as if it were a folder, and the loader finds the entries inside
    // it.
    const auto result = loadSkin (kit.getChildFile ("skin/skin.json"));
    EXPECT_TRUE (result.messages.empty()) << (result.messages.empty() ? "" : result.messages[0]);
    ASSERT_TRUE (result.skin.images.contains ("strip"));
    ASSERT_TRUE (result.skin.images.contains ("other"));
    const auto image = DecodedArt::image (result.skin.images.at ("strip"));
    ASSERT_TRUE (image.isValid());
    EXPECT_EQ (image.getWidth(), 8);
    EXPECT_EQ (image.getHeight(), 20);

    // From skin/, two steps up leave the kit itself. The image is reported in one message that
    // quotes the path as it was written.
    const auto escaping = parseSkin (R"({"format":"halvek-skin","canvas":[1,1],"pages":[{"id":"p"}],
        "images":{"x":{"file":"../../elsewhere.hkit/a.png"}}})",
                                     kit.getChildFile ("skin"));
    ASSERT_EQ (escaping.messages.size(), 1u);
    EXPECT_EQ (escaping.messages[0], "images.x: path leaves the skin folder: ../../elsewhere.hkit/a.png");
}
} // namespace
} // namespace halvek::drums::skin
