// The frame movie over real image frames: frames follow the file's rate on the movie's clock,
// looping wraps and counts, playback without looping ends once, a resize re-decodes at the new
// size, and damaged data paints nothing. Decoding happens on the movie's own thread.
#include "editor/movie/FrameMovie.h"
#include "tests/editor/movie/MovieBytes.h"
#include "tests/support/MessageLoop.h"

#include <gtest/gtest.h>

namespace
{
using namespace halvek::testing;

// Frame i is filled with its own colour: red i × 40.
juce::Colour colourOf (int i)
{
    return juce::Colour ((juce::uint8) (i * 40), 30, 60);
}

std::string pngFrame (int i, int w, int h)
{
    juce::Image image (juce::Image::RGB, w, h, true);
    juce::Graphics (image).fillAll (colourOf (i));
    juce::MemoryOutputStream out;
    juce::PNGImageFormat().writeImageToStream (image, out);
    return {(const char*) out.getData(), out.getDataSize()};
}

std::string movieBytes (int frames, std::uint32_t fps)
{
    std::vector<std::string> images;
    for (int i = 0; i < frames; ++i)
        images.push_back (pngFrame (i, 32, 18));
    return movieOf (images, fps, 32, 18);
}

class FrameMovieTest : public ::testing::Test
{
protected:
    void make (const std::string& data)
    {
        bytes = data;
        movie = std::make_unique<halvek::FrameMovie> (bytes.data(), bytes.size());
        movie->now = [this] { return clock; };
        movie->setSize (32, 18);
    }
    // Advances the clock by whole 60 Hz ticks while the movie plays, ticking it as its timer
    // would, and lets the decoded frames arrive.
    void play (int ticks)
    {
        for (int i = 0; i < ticks && movie->isPlaying(); ++i)
        {
            clock += 1000.0 / 60.0;
            movie->timerCallback();
        }
        settle();
    }
    void settle()
    {
        halvek::test::runMessageLoopUntil ([&] { return movie->shownIndex() == wantedIndex(); }, std::chrono::seconds (5));
    }
    int wantedIndex() const { return juce::jmin (movie->frameCount() - 1, (int) (movie->framesPerSecond() * movie->elapsedMs() / 1000.0)); }
    juce::Colour centre()
    {
        return movie->currentFrame().isValid() ? movie->currentFrame().getPixelAt (16, 9) : juce::Colours::transparentBlack;
    }

    std::string bytes;
    double clock = 1000.0;
    std::unique_ptr<halvek::FrameMovie> movie;
};

TEST_F (FrameMovieTest, FramesFollowTheFilesRateAndLoopingWrapsWithinTheMovie)
{
    make (movieBytes (4, 10)); // 100 ms per frame, 400 ms per loop
    ASSERT_TRUE (movie->isValid());
    movie->looping = true;
    movie->playFromStart();
    settle();
    EXPECT_EQ (movie->shownIndex(), 0);
    EXPECT_EQ (centre(), colourOf (0));

    play (15); // 250 ms in
    EXPECT_EQ (movie->shownIndex(), 2);
    EXPECT_EQ (centre(), colourOf (2)) << "the decoded frame is the one the clock asks for";

    play (12); // 450 ms: wrapped once, 50 ms into the second pass
    EXPECT_EQ (movie->loopCount(), 1);
    EXPECT_NEAR (movie->elapsedMs(), 450.0 - 400.0, 1e-6) << "the wrap keeps the position within the movie";
    EXPECT_EQ (movie->shownIndex(), 0);
    EXPECT_TRUE (movie->isPlaying());
}

TEST_F (FrameMovieTest, WithoutLoopingThePastTheLastFrameStopsAndReportsOnce)
{
    make (movieBytes (3, 0)); // 0 frames per second plays at 1
    EXPECT_EQ (movie->framesPerSecond(), 1.0);
    int finished = 0;
    movie->onFinished = [&] { ++finished; };
    movie->playFromStart();
    for (int i = 0; i < 5 * 60; ++i)
        play (1);
    EXPECT_EQ (finished, 1);
    EXPECT_FALSE (movie->isPlaying());
    EXPECT_EQ (centre(), colourOf (2)) << "the last frame stays on screen";
}

TEST_F (FrameMovieTest, AStallSkipsAtMostTwoFrames)
{
    make (movieBytes (8, 10));
    movie->looping = true;
    movie->playFromStart();
    clock += 5000.0;
    movie->timerCallback();
    EXPECT_NEAR (movie->elapsedMs(), 200.0, 1e-6) << "one tick after a 5 s stall moves two frame durations";
}

TEST_F (FrameMovieTest, PaintingAtAnotherSizeDecodesTheFramesAtThatSize)
{
    make (movieBytes (4, 10));
    movie->looping = true;
    movie->playFromStart();
    settle();
    EXPECT_EQ (movie->currentFrame().getWidth(), 32) << "unscaled before the first paint";

    movie->setSize (64, 40);
    movie->createComponentSnapshot (movie->getLocalBounds(), true, 2.0f); // 128 x 80 device pixels
    play (6);
    ASSERT_TRUE (halvek::test::runMessageLoopUntil ([&] { return movie->currentFrame().getWidth() == 128; }));
    EXPECT_EQ (movie->currentFrame().getHeight(), 80);
    EXPECT_EQ (movie->currentFrame().getPixelAt (64, 40), colourOf (1)) << "scaled to cover, the same picture";
}

TEST_F (FrameMovieTest, DamagedDataPaintsNothing)
{
    make (movieHeader (2, 12, 32, 18, "HMV0") + frameRecord (pngFrame (0, 32, 18)));
    EXPECT_FALSE (movie->isValid());
    movie->playFromStart();
    EXPECT_FALSE (movie->isPlaying());
    const auto image = movie->createComponentSnapshot (movie->getLocalBounds());
    EXPECT_EQ (image.getPixelAt (16, 9).getAlpha(), 0) << "nothing painted";

    // A valid header whose second record is not an image and whose third is cut short: the first
    // frame stays on screen and the owner is told once where the data ended.
    make (movieHeader (3, 10, 32, 18) + frameRecord (pngFrame (0, 32, 18)) + frameRecord ("not an image")
          + frameRecord ("cut", 99));
    std::vector<std::string> problems;
    movie->onProblem = [&] (const std::string& p) { problems.push_back (p); };
    movie->looping = true;
    movie->playFromStart();
    settle();
    play (40);
    halvek::test::runMessageLoopFor (std::chrono::milliseconds (50));
    EXPECT_EQ (centre(), colourOf (0));
    EXPECT_EQ (problems, std::vector<std::string> ({"frame 2 claims 99 bytes but only 3 are left"}));
}
} // namespace
