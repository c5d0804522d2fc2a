// Kits served for the download tests: the kit-file tests' source kit packed and cut into parts
// with a format-2 catalogue beside them, served by nginx or the fault server on 127.0.0.1, and a
// download service over a kits folder of the test's own, pumped as the product's tick would.
#pragma once

#include "KitFixture.h"

#include "content/downloads/KitDownloads.h"
#include "content/downloads/KitFileQueries.h"
#include "content/downloads/RoutableAddress.h"
#include "tests/support/net/TestServers.h"

#include <chrono>
#include <thread>

namespace halvek::drums::content::test
{
// The answers of the fault server, as JSON.
inline juce::var object (std::initializer_list<std::pair<const char*, juce::var>> fields)
{
    auto* made = new juce::DynamicObject();
    for (const auto& [name, value] : fields)
        made->setProperty (name, value);
    return juce::var (made);
}

class DownloadTest : public KitFileTest
{
protected:
    halvek::test::TrustTestAuthority trust;
    juce::File served = env.root().getChildFile ("served");
    juce::File catalogueFile = served.getChildFile ("content-v26.json");
    CutKit kit;

    void SetUp() override
    {
        KitFileTest::SetUp();
        publish (sourceKit (0));
    }

    // Cuts the kit into parts of at most partSize bytes under served/parts and writes the
    // catalogue entry "Fixture" for it (replacing an earlier one).
    void publish (const SourceKit& source, std::uint64_t partSize = 30000, const std::string& label = {})
    {
        const auto packed = writeKit (
            "source-" + juce::String (juce::Random::getSystemRandom().nextInt()).toStdString() + ".hkit",
            source, nullptr);
        CutOptions options;
        options.name = "Fixture";
        options.partSize = partSize;
        options.label = label;
        kit = cutKit (packed, served.getChildFile ("parts"), options);
        const auto text = catalogueWithEntry (readCatalogueFile (catalogueFile), options, kit);
        ASSERT_TRUE (catalogueFile.replaceWithText (juce::String::fromUTF8 (text.data(), (int)text.size()),
                                                    false, false, "\n"));
    }

    juce::File partFile (size_t index) const
    {
        return served.getChildFile ("parts").getChildFile (juce::String (kit.parts[index].id) + ".hpart");
    }
    juce::String partPath (size_t index) const
    {
        return "/parts/" + juce::String (kit.parts[index].id) + ".hpart";
    }

    // The fault server's plan: the catalogue and every part served whole, with the given answers
    // in place of a part's.
    juce::var plan (std::map<size_t, juce::Array<juce::var>> partAnswers = {})
    {
        auto* paths = new juce::DynamicObject();
        paths->setProperty ("/content-v26.json",
                            juce::Array<juce::var>{object ({{"file", catalogueFile.getFullPathName()}})});
        for (size_t i = 0; i < kit.parts.size(); ++i)
        {
            const auto found = partAnswers.find (i);
            paths->setProperty (partPath (i), found != partAnswers.end()
                                                  ? found->second
                                                  : juce::Array<juce::var>{
                                                        object ({{"file", partFile (i).getFullPathName()}})});
        }
        return juce::var (paths);
    }

    juce::File kitsFolder() const { return env.kitsFolder(); }
    juce::File installed() const { return kitsFolder().getChildFile ("Fixture.hkit"); }

    std::shared_ptr<kiru::KitDownloads> downloadsFor (const juce::String& catalogueUrl)
    {
        auto made = std::make_shared<kiru::KitDownloads> (juce::URL (catalogueUrl), kitsFolder(), key, 26);
        made->downloadTiming = {3000, 2, 20};
        const auto until = std::chrono::steady_clock::now() + std::chrono::seconds (20);
        while (made->listState() == kiru::KitDownloads::fetching && std::chrono::steady_clock::now() < until)
            std::this_thread::sleep_for (std::chrono::milliseconds (10));
        return made;
    }

    // Pumps as the product's tick does until the kit's state is one of the wanted ones.
    static int pumpUntil (kiru::KitDownloads& downloads, std::initializer_list<int> states,
                          std::chrono::seconds limit = std::chrono::seconds (45),
                          const std::function<bool()>& also = {}, const juce::String& kitName = "Fixture")
    {
        const auto until = std::chrono::steady_clock::now() + limit;
        for (;;)
        {
            downloads.pump();
            const auto state = downloads.progress (kitName).state;
            if (std::find (states.begin(), states.end(), state) != states.end() && (!also || also()))
                return state;
            if (std::chrono::steady_clock::now() > until)
                return -1;
            std::this_thread::sleep_for (std::chrono::milliseconds (10));
        }
    }

    // Downloads the kit as published now through the server to its end, as the product's tick
    // would, and checks that it was installed.
    std::shared_ptr<kiru::KitDownloads> installThrough (const juce::String& catalogueUrl)
    {
        auto downloads = downloadsFor (catalogueUrl);
        EXPECT_EQ (downloads->startDownload ("Fixture"), "");
        EXPECT_EQ (pumpUntil (*downloads, {stateFinished, stateFailed}), stateFinished)
            << downloads->progress ("Fixture").message;
        return downloads;
    }

    static int requestsFor (const halvek::test::FaultServer& server, const juce::String& path)
    {
        int count = 0;
        for (const auto& request : server.requests())
            count += request.path == path ? 1 : 0;
        return count;
    }

    void expectInstalledKitIs (const SourceKit& source)
    {
        const auto path = installed().getFullPathName().toStdString();
        EXPECT_EQ (decodeKitFile (path), source.expected());
        EXPECT_EQ (fileText (path, "kit"), kitDescription);
    }
};
} // namespace halvek::drums::content::test
