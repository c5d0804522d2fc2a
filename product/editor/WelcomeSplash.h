// The welcome splash: a dark veil over the whole editor with a card that plays the looping welcome
// movie. In the welcome mode it greets a user with no usable kit yet; in the preparing mode it
// shows the loading status of a kit never measured before and offers "Continue" and "Don't show
// next time" once the kit is ready. The editor's tick drives it; it fades out when closed and
// then asks the editor to remove it. The card's soft shadow is rendered on a short-lived thread.
#pragma once

#include "editor/movie/FrameMovie.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <mutex>
#include <thread>

namespace kiru
{
// "welcome.hmovie" in the product's shared support folder, computed once per process.
juce::File welcomeMovieFile();

class KiruSplash : public juce::Component
{
public:
    enum class Mode
    {
        Welcome = 0,
        Preparing = 1
    };

    class Message : public juce::Component
    {
    public:
        Message();
        float cornerRadius = 0.0f;
        float scale = 1.0f;
        float captionFade = 0.0f;
        juce::String caption{"Real drums, recorded for you. Play them from any keyboard."};
        void paint (juce::Graphics&) override;
        void resized() override;

    private:
        juce::Image layer (bool withCaption);
        juce::Rectangle<float> captionBox() const;
        juce::Image captionLayer, plainLayer;
    };

    class ContinueButton : public juce::Button
    {
    public:
        ContinueButton();
        void paintButton (juce::Graphics&, bool highlighted, bool down) override;
    };

    class DontShowBox : public juce::Button
    {
    public:
        DontShowBox();
        void paintButton (juce::Graphics&, bool highlighted, bool down) override;
    };

    class CloseButton : public juce::Button
    {
    public:
        CloseButton();
        void paintButton (juce::Graphics&, bool highlighted, bool down) override;
    };

    KiruSplash (Mode mode, const juce::File& movieFile);
    ~KiruSplash() override;

    std::function<void()> onDismissed;
    std::function<void (bool)> onDontShowChanged;
    std::function<void (juce::Graphics&)> paintOverVeil;

    void startMovie();
    // The per-tick update: fades, the status line and its progress bar.
    void setStatus (const juce::String& text, float progress);
    // Continue, close or Escape: once.
    void close();

    Mode mode() const { return splashMode; }
    bool isClosing() const { return closing; }
    bool movieHasStarted() const { return movieStarted; }
    bool ready = false;
    halvek::FrameMovie& movieView() { return *movie; }
    // Why the movie cannot play ("not found", "could not be read" or what its reader found);
    // empty when it can.
    juce::String movieProblem() const;
    juce::Button& continueControl() { return continueButton; }
    juce::Button& dontShowControl() { return dontShowBox; }
    juce::Button& closeControl() { return closeButton; }
    const juce::String& status() const { return statusText; }
    float shownProgress() const { return progress; }
    juce::Rectangle<int> card() const { return cardBounds; }
    const juce::Image& shadow() const { return shadowImage; }

    void paint (juce::Graphics&) override;
    void resized() override;
    bool keyPressed (const juce::KeyPress&) override;

private:
    class Arrived : public juce::AsyncUpdater
    {
    public:
        std::function<void()> callback;
        void handleAsyncUpdate() override
        {
            if (callback)
                callback();
        }
    };

    void startShadow();
    void takeShadow();
    void fadeIn (juce::Component& part, float step);

    Mode splashMode;
    std::unique_ptr<juce::MemoryMappedFile> movieFile;
    juce::String fileProblem;
    std::unique_ptr<halvek::FrameMovie> movie;
    Message message;
    ContinueButton continueButton;
    DontShowBox dontShowBox;
    CloseButton closeButton;
    bool closing = false, movieStarted = false;
    float fade = 1.0f;
    juce::Rectangle<int> cardBounds, titleBounds;

    juce::Image shadowImage;
    int shadowToken = 0;
    std::mutex shadowMutex;
    juce::Image pendingShadow;
    int pendingToken = -1;
    Arrived shadowArrived;
    std::thread shadowThread;

    juce::String statusText;
    float progress = -1.0f;
    float statusAlpha = 0.0f;
};
} // namespace kiru
