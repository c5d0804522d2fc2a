// The welcome splash of a first start of the standalone program (a fresh home, the welcome movie
// installed in the shared support folder): the welcome mode without kits, the preparing mode
// while the only kit loads for the first time, the movie advancing its frames, closing, and the
// cases in which no splash shows.
#include "host/kits/KitMeasuring.h"
#include "tests/editor/support/EditorChecks.h"
#include "tests/product/editor/KiruEditorFixture.h"

#include <thread>

namespace
{
// Holds every take of a kit back from its measuring threads while raised.
std::atomic<bool> measuringHeld{false};
void holdMeasuring()
{
    while (measuringHeld.load())
        std::this_thread::sleep_for (std::chrono::milliseconds (1));
}

// Lets the measuring go and removes the hold, also when a test stops early.
struct MeasuringHold
{
    MeasuringHold()
    {
        measuringHeld = true;
        halvek::drums::beforeMeasureTake = &holdMeasuring;
    }
    ~MeasuringHold() { release(); }
    void release()
    {
        measuringHeld = false;
        halvek::drums::beforeMeasureTake = nullptr;
    }
};

class KiruSplashTest : public halvek::drums::testing::KiruEditorFixture
{
protected:
    void SetUp() override
    {
        KiruEditorFixture::SetUp();
        const auto support = env.root().getChildFile ("share");
        const auto folder = support.getChildFile ("halvek/Kiru Vazez");
        ASSERT_TRUE (folder.createDirectory());
        ASSERT_TRUE (
            juce::File (HALVEK_WELCOME_MOVIE_PATH).copyFileTo (folder.getChildFile ("welcome.hmovie")));
        ::setenv ("XDG_DATA_DIRS", support.getFullPathName().toRawUTF8(), 1);
        KiruEditor::splashShown = false;
    }
    void TearDown() override
    {
        KiruEditorFixture::TearDown();
        ::unsetenv ("XDG_DATA_DIRS");
    }

    // The movie's clock runs two frames per step of its playback, the most a step may advance, so
    // that its seconds pass quickly.
    void speedUpMovie()
    {
        auto& movie = editor->splashComponent()->movieView();
        const double step = 2000.0 / movie.framesPerSecond();
        movieClock = juce::Time::getMillisecondCounterHiRes();
        movie.now = [this, step] { return movieClock += step; };
    }

    void saveSnapshot (juce::Component& c, const juce::String& name)
    {
        for (const float scale : {1.0f, 2.0f})
        {
            const auto shot = halvek::test::checkedSnapshot (c, scale);
            if (const auto folder = juce::SystemStats::getEnvironmentVariable ("HALVEK_SNAPSHOTS", {});
                folder.isNotEmpty())
            {
                juce::FileOutputStream out (
                    juce::File (folder).getChildFile (name + "@" + juce::String ((int)scale) + ".png"));
                out.setPosition (0);
                out.truncate();
                juce::PNGImageFormat().writeImageToStream (shot, out);
            }
        }
    }

    double movieClock = 0.0;
};

TEST_F (KiruSplashTest, AFirstStartWithoutKitsWelcomesWithTheMovieUntilContinueIsPressed)
{
    makeProcessor (true);
    openEditor();
    auto* splash = editor->splashComponent();
    ASSERT_NE (splash, nullptr) << "the first tick of the first editor decides to show it";
    EXPECT_EQ (splash->mode(), kiru::KiruSplash::Mode::Welcome);
    EXPECT_EQ (splash->getBounds(), editor->getLocalBounds()) << "it covers the whole editor";
    auto& movie = splash->movieView();
    ASSERT_TRUE (movie.isValid());
    EXPECT_TRUE (movie.isPlaying());
    EXPECT_EQ (areaOf (movie), editor->getLocalArea (splash, splash->card()));
    speedUpMovie();

    // The frames advance on the movie's clock; after its first wrap the continue button fades in.
    // A slow machine skips frames (at most two at a time), so the frames are counted over as many
    // loops as it takes to see most of them. Besides its own timer, the movie is stepped here as
    // the timer steps it, once a tick while its frames are counted and then a few times a tick: a
    // sanitized build paints the splash so slowly that its timer alone takes a minute to wrap.
    std::set<int> seen;
    ASSERT_TRUE (tickUntil (
        [&]
        {
            for (int step = seen.size() > 10u ? 4 : 1; step > 0; --step)
                movie.timerCallback();
            seen.insert (movie.shownIndex());
            return seen.size() > 10u && splash->continueControl().isVisible() &&
                   splash->continueControl().getAlpha() > 0.5f;
        },
        std::chrono::seconds (180)));
    EXPECT_GE (movie.loopCount(), 1);
    EXPECT_GT (seen.size(), 10u) << "the movie advanced through its frames";
    EXPECT_TRUE (movie.currentFrame().isValid());
    EXPECT_FALSE (splash->dontShowControl().isVisible()) << "the box is for the preparing mode";
    ASSERT_TRUE (halvek::test::runMessageLoopUntil ([&] { return splash->shadow().isValid(); }))
        << "the card's shadow arrives from its thread";
    EXPECT_TRUE (halvek::test::controlsOutsideParents (*splash).empty());
    saveSnapshot (*editor, "splash-welcome");

    EXPECT_EQ (editor->noticesPresenter(), nullptr) << "notices wait while the splash is up";
    clickOn (splash->continueControl());
    EXPECT_TRUE (splash->isClosing());
    ASSERT_TRUE (tickUntil ([&] { return editor->splashComponent() == nullptr; })) << "faded out and removed";

    // A second editor in the same process never shows it again.
    editor->removeFromDesktop();
    processor->editorBeingDeleted (editor.get());
    editor.reset();
    openEditor();
    EXPECT_EQ (editor->splashComponent(), nullptr);
}

TEST_F (KiruSplashTest, AKitLoadingForTheFirstTimeShowsItsProgressThenReadyAndTheDontShowBox)
{
    writeProductKit (KiruProcessor::groove);
    makeProcessor (true);
    processor->selectKit (KiruProcessor::groove);
    openEditor(); // before the kit has loaded: its first load is the one being prepared
    auto* splash = editor->splashComponent();
    ASSERT_NE (splash, nullptr);
    EXPECT_EQ (splash->mode(), kiru::KiruSplash::Mode::Preparing);

    juce::StringArray statuses;
    ASSERT_TRUE (tickUntil (
        [&]
        {
            statuses.addIfNotAlreadyThere (splash->status());
            return splash->status() == "Ready";
        },
        std::chrono::seconds (120)));
    EXPECT_TRUE (statuses.joinIntoString ("|").contains ("Loading")) << statuses.joinIntoString ("|");
    EXPECT_TRUE (halvek::drums::testing::kitSettled (*processor)) << "ready only once the kit is";
    ASSERT_TRUE (tickUntil ([&] { return splash->dontShowControl().getAlpha() >= 1.0f; }));
    EXPECT_TRUE (splash->continueControl().isVisible());
    EXPECT_NEAR (splash->shownProgress(), 1.0f, 0.01f);
    saveSnapshot (*editor, "splash-preparing");

    clickOn (splash->dontShowControl());
    EXPECT_FALSE (processor->state_.welcomeVideo.get()) << "the box stores its negation at once";
    clickOn (splash->dontShowControl());
    EXPECT_TRUE (processor->state_.welcomeVideo.get());
    clickOn (splash->dontShowControl());

    clickOn (splash->closeControl());
    ASSERT_TRUE (tickUntil ([&] { return editor->splashComponent() == nullptr; }));
    EXPECT_FALSE (processor->state_.welcomeVideo.get());
}

TEST_F (KiruSplashTest, TheSplashHoldsBackReadyWhileThePlayingKitIsStillBeingMeasured)
{
    MeasuringHold hold;
    writeProductKit (KiruProcessor::groove);
    makeProcessor (true);
    processor->selectKit (KiruProcessor::groove);
    openEditor();
    auto* splash = editor->splashComponent();
    ASSERT_NE (splash, nullptr);
    EXPECT_EQ (splash->mode(), kiru::KiruSplash::Mode::Preparing);

    // The kit is published and plays, but its takes wait to be measured: many more ticks than
    // the splash needs to call the kit ready pass without it doing so.
    ASSERT_TRUE (tickUntil (
        [&]
        {
            return processor->kitHost_.status.load() == halvek::drums::KitHost::kitLoaded &&
                   splash->movieHasStarted();
        },
        std::chrono::seconds (120)));
    EXPECT_TRUE (editor->isKitBusy());
    // A sanitized build draws the movie slowly: the count matters here, not the time it takes.
    int ticks = 0;
    ASSERT_TRUE (tickUntil ([&] { return ++ticks >= 60; }, std::chrono::seconds (120)));
    EXPECT_FALSE (splash->ready);
    EXPECT_NE (splash->status(), "Ready");

    hold.release();
    ASSERT_TRUE (tickUntil ([&] { return splash->status() == "Ready"; }, std::chrono::seconds (120)));
    EXPECT_FALSE (editor->isKitBusy());
}

TEST_F (KiruSplashTest, NoSplashWithoutTheMovieOrWithWelcomeVideoOffOrInAPluginHost)
{
    // Switched off by the user.
    makeProcessor (true);
    processor->state_.welcomeVideo.set (false, {});
    openEditor();
    EXPECT_TRUE (editor->splashDecisionTaken());
    EXPECT_EQ (editor->splashComponent(), nullptr);
    TearDown();

    // Under a host whose plug-in format is not known.
    makeProcessor (false);
    openEditor();
    EXPECT_EQ (editor->splashComponent(), nullptr);
    TearDown();

    // A damaged movie file.
    const auto movie = env.root().getChildFile ("share/halvek/Kiru Vazez/welcome.hmovie");
    ASSERT_TRUE (movie.replaceWithText ("HMV1 but not much more"));
    makeProcessor (true);
    openEditor();
    EXPECT_EQ (editor->splashComponent(), nullptr);
    EXPECT_FALSE (KiruEditor::splashShown.load()) << "a later editor may still show one";
}
} // namespace
