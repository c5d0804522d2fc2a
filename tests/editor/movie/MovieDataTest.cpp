// The ".hmovie" reader on good and damaged bytes: which movies are valid, why the others are not,
// and how far the frame index reaches when records are cut short.
#include "editor/movie/MovieData.h"
#include "tests/editor/movie/MovieBytes.h"

#include <gtest/gtest.h>

namespace
{
using namespace halvek::testing;

// One damaged movie. The name labels failures in the trace, since all cases share the same checks.
struct Damaged
{
    const char* name;
    std::string bytes;
    const char* problem; // part of the reader's reason
};

TEST (MovieData, DamagedHeadersGiveAnInvalidMovieAndSayWhy)
{
    // The header is 20 bytes: the magic and four 32-bit numbers. A frame needs at least the 4
    // bytes of its length, so three frames need 12, while the one record "x" supplies 4 + 1 = 5.
    const Damaged cases[] = {
        {"empty", "", "shorter than the 20-byte header (0 bytes)"},
        {"19 bytes", movieHeader (1, 12, 16, 9).substr (0, 19), "shorter than the 20-byte header (19 bytes)"},
        {"wrong magic", movieHeader (1, 12, 16, 9, "HMV2") + frameRecord ("x"), "no HMV1 magic"},
        {"no frames", movieHeader (0, 12, 16, 9), "no frames"},
        {"zero width", movieHeader (1, 12, 0, 9) + frameRecord ("x"), "picture size 0 x 9"},
        {"negative height", movieHeader (1, 12, 16, -9) + frameRecord ("x"), "picture size 16 x -9"},
        {"count beyond the bytes", movieHeader (3, 12, 16, 9) + frameRecord ("x"), "promises 3 frames but only 5 bytes"},
        {"huge count", movieHeader (0xffffffffu, 12, 16, 9), "promises 4294967295 frames but only 0 bytes"},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        halvek::MovieData movie (c.bytes.data(), c.bytes.size());
        EXPECT_FALSE (movie.isValid());
        // A substring is enough, so the full reason may say more than the table does.
        EXPECT_NE (movie.problem().find (c.problem), std::string::npos) << movie.problem();
        EXPECT_EQ (movie.frame (0).data, nullptr) << "an invalid movie has no frames";
    }
}

TEST (MovieData, AHeaderPromisingMoreFramesThanTheBytesCanHoldCountsNone)
{
    // Two records of 4 + 2 bytes make 12, but six lengths alone need 24. The count is refused as a
    // whole, even though the first two records are intact.
    const auto bytes = movieHeader (6, 12, 16, 9) + frameRecord ("ab") + frameRecord ("cd");
    halvek::MovieData movie (bytes.data(), bytes.size());
    EXPECT_EQ (movie.frameCount(), 0u);
    EXPECT_FALSE (movie.isValid());
}

TEST (MovieData, RecordsAreFoundInOrderAndACutRecordEndsTheIndex)
{
    // Three frames promised: two whole records, then one that states more bytes than remain.
    const auto bytes = movieHeader (3, 0, 16, 9) + frameRecord ("first") + frameRecord ("second!") + frameRecord ("cut", 50);
    halvek::MovieData movie (bytes.data(), bytes.size());
    ASSERT_TRUE (movie.isValid()) << movie.problem();
    EXPECT_EQ (movie.framesPerSecond(), 1u) << "0 frames per second plays at 1";
    const auto second = movie.frame (1);
    ASSERT_NE (second.data, nullptr);
    // The bytes run straight on into the next record with no terminator, so the string is built
    // with the stated size.
    EXPECT_EQ (std::string ((const char*) second.data, second.size), "second!");
    EXPECT_EQ (movie.indexedFrames(), 2u) << "the index grows only as far as asked";
    EXPECT_FALSE (movie.endReached());

    EXPECT_EQ (movie.frame (2).data, nullptr);
    EXPECT_TRUE (movie.endReached());
    EXPECT_EQ (movie.endProblem(), "frame 2 claims 50 bytes but only 3 are left");
    const auto first = movie.frame (0);
    EXPECT_EQ (std::string ((const char*) first.data, first.size), "first") << "earlier frames stay readable";
}

TEST (MovieData, MissingRecordsAfterTheLastAreReported)
{
    // Two frames promised (8 bytes of lengths fit), one record present.
    const auto bytes = movieHeader (2, 12, 16, 9) + frameRecord ("abcd");
    halvek::MovieData movie (bytes.data(), bytes.size());
    ASSERT_TRUE (movie.isValid());
    EXPECT_NE (movie.frame (0).data, nullptr);
    EXPECT_EQ (movie.frame (1).data, nullptr);
    EXPECT_EQ (movie.endProblem(), "frame 1 of 2 is missing: the data ends at byte 28");
}
} // namespace
