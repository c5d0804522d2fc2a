// Plays a ".hmovie" in a component with rounded corners. One decoder thread per movie keeps the
// frame on screen and the next three decoded and scaled to the component's device pixels; the
// message thread only picks finished frames and paints them. An invalid movie paints nothing and
// starts no thread.
#pragma once

#include "editor/movie/MovieData.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <array>
#include <condition_variable>
#include <functional>
#include <map>
#include <mutex>
#include <thread>

namespace halvek
{
class FrameMovie : public juce::Component, private juce::Timer, private juce::AsyncUpdater
{
public:
    // The bytes are not owned: the owner keeps them alive as long as the movie.
    FrameMovie (const void* data, std::size_t size);
    ~FrameMovie() override;

    float cornerRadius = 0.0f;
    bool looping = false;
    std::function<void()> onFinished;
    // Told once, on the message thread, when the frame records end before the frame count.
    std::function<void (const std::string&)> onProblem;

    bool isValid() const { return movie.isValid(); }
    // Why the movie cannot play (empty when it can).
    const std::string& problem() const { return movie.problem(); }
    int frameCount() const { return (int) movie.frameCount(); }
    double framesPerSecond() const { return fps; }
    int width() const { return movie.width(); }
    int height() const { return movie.height(); }
    double elapsedMs() const { return elapsed; }
    int loopCount() const { return loops; }
    int shownIndex() const { return shown; }
    bool isPlaying() const { return isTimerRunning(); }
    const juce::Image& currentFrame() const { return currentImage; }

    // Frame 0 on screen, clock at 0, not playing.
    void rewind();
    // From frame 0, ticking at 60 Hz (valid movies only).
    void playFromStart();
    void stop();

    // The clock for the playback (milliseconds); tests install their own.
    std::function<double()> now = [] { return juce::Time::getMillisecondCounterHiRes(); };
    // One step of playback, as the timer runs it.
    void timerCallback() override;

    void paint (juce::Graphics&) override;

private:
    void handleAsyncUpdate() override;
    void show (int index);
    void decodeLoop();
    std::array<int, 4> upcoming (int wanted, bool loop) const;
    juce::Image decode (int index, juce::Point<int> size);

    MovieData movie; // its frame index belongs to the decoder thread
    double fps = 24.0;
    double elapsed = 0.0, lastTick = 0.0;
    int loops = 0;
    int shown = -1, pending = -1;
    juce::Image currentImage;

    std::mutex mutex;
    int wantedIndex = 0;
    bool decoderLooping = false;
    bool stopRequested = false;
    juce::Point<int> targetSize;
    std::map<int, juce::Image> cache;
    std::string foundProblem; // set once by the decoder, taken by the message thread
    bool problemTold = false;
    std::condition_variable wake;
    std::thread decoder;
};
} // namespace halvek
