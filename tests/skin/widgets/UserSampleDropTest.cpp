// A WAV file dropped on a drop zone over a playing kit with two user pieces: the user-sample
// lines written through the setting, the same file dropped again reloading it, a piece the kit
// lacks ignored, and the lines applied to the surface when no setting writer is installed.
#include "grooves/surface/KitSurface.h"
#include "skin/widgets/UserSampleDrop.h"
#include "tests/host/kits/KitHostFixture.h"

#include <filesystem>

namespace halvek::drums::testing
{
// Calls skin::setUserSample on a surface over a loaded kit and follows the sample from the
// setting's lines to the playing piece. The fixture writes a kit with two added user pieces and
// two WAV files, then loads it through the host. If storeUserSamples is installed, the lines go to
// that writer, which here records them and hands them back with setUserSamples; otherwise the
// surface takes them itself. Samples load in jobs, so the tests wait for jobsDone before they read
// what is loaded.
class UserSampleDropTest : public KitHostTest
{
protected:
    void SetUp() override
    {
        KitHostTest::SetUp();
        namespace fs = std::filesystem;
        const fs::path root = env.root().getFullPathName().toStdString();
        auto document = sampler::testing::RenderKit::document();
        // pad is added before blank, and this order decides the order of the lines in the setting.
        document["pieces"].push_back (sampler::testing::pieceJson ("pad", "user", { { "p_close", "close" } }, {}));
        document["pieces"].push_back (sampler::testing::pieceJson ("blank", "user", { { "b_close", "close" } }, {}));
        const auto kit = (root / "users.json").string();
        sampler::testing::writeTextFile (kit, document.dump (2));
        sampler::testing::WavSpec spec;
        spec.rate = sampler::testing::RenderKit::rate;
        for (auto* name : { "one.wav", "two.wav" })
        {
            wavs.push_back ((root / name).string());
            sampler::testing::writeWav (wavs.back(), { std::vector<float> (400, 0.5f) }, spec);
        }
        surface = std::make_unique<KitSurface>();
        surface->attachKitHost (host.get());
        host->load (kit, sampler::testing::RenderKit::rate);
        // The kit must be in place before a test starts, since index reads the host's current kit
        // without a null check.
        ASSERT_TRUE (settled());
        ASSERT_NE (host->current(), nullptr);
    }

    void TearDown() override
    {
        // The surface was given a plain pointer to the host, so it goes before the base class
        // tears the host down.
        surface.reset();
        KitHostTest::TearDown();
    }

    // Polls the surface on each round and asks for both conditions, because a request can still be
    // queued when no job is running.
    bool jobsDone()
    {
        return pollUntil (
            [this]
            {
                surface->poll();
                return surface->runningJob() == nullptr && surface->queuedRequests().empty();
            });
    }

    // The piece's place in the playing kit.
    std::size_t index (const std::string& id) const
    {
        const auto& pieces = host->current()->kit.pieces;
        for (std::size_t i = 0; i < pieces.size(); ++i)
            if (pieces[i].id == id)
                return i;
        // An unknown id throws, so the test fails at once instead of looking at another piece's
        // slot.
        throw std::runtime_error ("no piece " + id);
    }

    std::unique_ptr<KitSurface> surface;
    std::vector<std::string> wavs;
    std::vector<std::string> stored;
};

TEST_F (UserSampleDropTest, ADropWritesOneLinePerUserPieceWithASampleThroughTheSetting)
{
    surface->storeUserSamples = [this] (const std::string& text)
    {
        stored.push_back (text);
        // The surface has to get the text back: setUserSample is handed nothing else from which it
        // could learn pad's line when blank is dropped next.
        surface->setUserSamples (text);
    };
    skin::setUserSample (*surface, "pad", wavs[0]);
    ASSERT_EQ (stored.size(), 1u);
    EXPECT_EQ (stored[0], "pad=" + wavs[0] + "\n") << "blank has no sample: no line";
    ASSERT_TRUE (jobsDone());

    skin::setUserSample (*surface, "blank", wavs[1]);
    ASSERT_EQ (stored.size(), 2u);
    EXPECT_EQ (stored[1], "pad=" + wavs[0] + "\nblank=" + wavs[1] + "\n") << "kit order";
    ASSERT_TRUE (jobsDone());
    EXPECT_EQ (surface->userSamples().loaded[index ("blank")], wavs[1]);
}

TEST_F (UserSampleDropTest, TheSameFileDroppedAgainReloadsWithoutRewritingTheSetting)
{
    surface->storeUserSamples = [this] (const std::string& text)
    {
        stored.push_back (text);
        surface->setUserSamples (text);
    };
    skin::setUserSample (*surface, "pad", wavs[0]);
    ASSERT_TRUE (jobsDone());
    // Read only after the first load is done, so a higher revision can come only from the second
    // drop.
    const auto revision = surface->revision;
    skin::setUserSample (*surface, "pad", wavs[0]);
    // The lines would be the same as before, so the writer is not called again and only the sample
    // is reloaded.
    EXPECT_EQ (stored.size(), 1u);
    ASSERT_TRUE (jobsDone());
    EXPECT_GT (surface->revision, revision) << "the piece was loaded again";
    EXPECT_EQ (surface->userSamples().loaded[index ("pad")], wavs[0]);
}

TEST_F (UserSampleDropTest, APieceTheKitLacksIsIgnoredAndWithoutAWriterTheSurfaceTakesTheLines)
{
    skin::setUserSample (*surface, "cowbell", wavs[0]);
    // Checked without polling first, so a request made by mistake would still be visible as a job
    // or in the queue.
    EXPECT_EQ (surface->runningJob(), nullptr);
    EXPECT_TRUE (surface->queuedRequests().empty());
    skin::setUserSample (*surface, "pad", wavs[1]);
    // The request is recorded during the call itself, while the loaded path follows only when the
    // job has finished.
    EXPECT_EQ (surface->userSamples().requested[index ("pad")], wavs[1]);
    ASSERT_TRUE (jobsDone());
    EXPECT_EQ (surface->userSamples().loaded[index ("pad")], wavs[1]);
}
} // namespace halvek::drums::testing
