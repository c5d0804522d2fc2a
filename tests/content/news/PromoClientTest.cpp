// The news client against real servers on 127.0.0.1: a campaign fetched over https and over
// loopback http reaches the menu and the cache; the cache serves the next start offline (also when
// it was written uncompressed); a later document replaces the campaigns (an empty list empties them,
// a document of another version changes nothing); an answer over 1 MiB and addresses the client
// may not fetch are refused; and the client stops within a second even in the middle of a request.
#include "content/news/PromoClient.h"

#include "tests/support/MessageLoop.h"
#include "tests/support/TestEnvironment.h"
#include "tests/support/net/TestServers.h"

#include <gtest/gtest.h>

using namespace halvek::drums::promo;
using halvek::test::FaultServer;

namespace
{
juce::var answer (std::initializer_list<std::pair<const char*, juce::var>> fields)
{
    auto* object = new juce::DynamicObject();
    for (const auto& [name, value] : fields)
        object->setProperty (name, value);
    return juce::var (object);
}

juce::var plan (const char* path, juce::Array<juce::var> answers)
{
    auto* object = new juce::DynamicObject();
    object->setProperty (path, answers);
    return juce::var (object);
}

juce::String document (const juce::String& campaigns)
{
    return R"({"version": 1, "note": "kept", "campaigns": [)" + campaigns + "]}";
}

juce::String rowCampaign (const char* id, const char* text, const char* url = "https://halvek.example/news")
{
    return juce::String (R"({"id": ")") + id + R"(", "products": ["kiru-drums-full"], "menu": {"text": ")" +
           text + R"(", "url": ")" + url + R"(", "dot": true}})";
}

bool eventually (const std::function<bool()>& condition, int seconds = 10)
{
    const auto end = juce::Time::getMillisecondCounter() + (juce::uint32)seconds * 1000;
    while (juce::Time::getMillisecondCounter() < end)
    {
        if (condition())
            return true;
        juce::Thread::sleep (20);
    }
    return condition();
}

class PromoClientTest : public ::testing::Test
{
protected:
    Client::Options options (const juce::String& url,
                             juce::RelativeTime interval = juce::RelativeTime::hours (6))
    {
        return {"kiru-drums", juce::URL (url), cache, interval};
    }
    std::optional<Campaign> menu (const Client& client)
    {
        return client.menu ("kiru-drums-full", juce::Time::getCurrentTime());
    }

    halvek::test::TestEnvironment environment;
    juce::File cache = environment.cacheFolder().getChildFile ("news.dat");
    const juce::String offline = "http://127.0.0.1:9/news";
};

TEST_F (PromoClientTest, ACampaignFetchedOverHttpsReachesTheMenuAndACompressedCache)
{
    halvek::test::TrustTestAuthority trust;
    const auto folder = environment.root().getChildFile ("site");
    ASSERT_TRUE (folder.createDirectory());
    const auto page = "<html>HALVEK_NEWS_BEGIN" + document (rowCampaign ("spring", "Spring sale")) +
                      "HALVEK_NEWS_END</html>";
    ASSERT_TRUE (folder.getChildFile ("news").replaceWithText (page));
    halvek::test::NginxServer server (folder);
    ASSERT_TRUE (server.isRunning()) << server.problem();

    Client client (options (server.url ("news")));
    ASSERT_TRUE (eventually ([&] { return menu (client).has_value(); }));
    EXPECT_EQ (menu (client)->menuText, "Spring sale");
    EXPECT_TRUE (menu (client)->dot);
    ASSERT_TRUE (eventually ([&] { return cache.existsAsFile(); }));

    juce::MemoryBlock stored;
    ASSERT_TRUE (cache.loadFileAsData (stored));
    ASSERT_GE (stored.getSize(), 2u);
    EXPECT_EQ ((std::uint8_t)stored[0], 0x78) << "a zlib header";
    EXPECT_EQ ((std::uint8_t)stored[1], 0xda) << "compression level 9";
    EXPECT_EQ (readCacheBytes (stored), document (rowCampaign ("spring", "Spring sale")))
        << "the extracted document, not the page";
}

TEST_F (PromoClientTest, TheCacheServesTheNextStartOfflineWithItsFileTime)
{
    FaultServer server (
        plan ("/news", {answer ({{"body", document (rowCampaign ("cached", "From the cache"))}})}), true);
    ASSERT_TRUE (server.isRunning()) << server.problem();
    {
        Client online (options (server.url ("news")));
        ASSERT_TRUE (eventually ([&] { return cache.existsAsFile(); }));
    }
    const auto written = juce::Time::fromISO8601 ("2029-03-04T05:06:07Z");
    ASSERT_TRUE (cache.setLastModificationTime (written));
    Client offlineStart (options (offline));
    ASSERT_TRUE (eventually ([&] { return menu (offlineStart).has_value(); }));
    EXPECT_EQ (menu (offlineStart)->id, "cached");
    ASSERT_TRUE (offlineStart.documentTime().has_value());
    EXPECT_EQ (offlineStart.documentTime()->toMilliseconds() / 1000, written.toMilliseconds() / 1000);
}

TEST_F (PromoClientTest, ACacheWrittenAsPlainTextIsReadAtStart)
{
    ASSERT_TRUE (cache.replaceWithText (document (rowCampaign ("plain", "Plain cache"))));
    Client client (options (offline));
    ASSERT_TRUE (eventually ([&] { return menu (client).has_value(); }));
    EXPECT_EQ (menu (client)->id, "plain");
}

TEST_F (PromoClientTest, ALaterDocumentReplacesTheCampaignsAndAnotherVersionChangesNothing)
{
    const auto otherVersion = answer ({{"body", R"({"version": 2, "campaigns": []})"}});
    const auto errorPage = answer ({{"status", 500}, {"body", document ("")}});
    FaultServer server (plan ("/news", {answer ({{"body", document (rowCampaign ("first", "First"))}}),
                                        otherVersion, errorPage, otherVersion, errorPage, otherVersion,
                                        answer ({{"body", document ("")}})}),
                        true);
    ASSERT_TRUE (server.isRunning()) << server.problem();
    Client client (options (server.url ("news"), juce::RelativeTime::milliseconds (150)));
    ASSERT_TRUE (eventually ([&] { return server.requests().size() >= 3; }));
    EXPECT_TRUE (menu (client).has_value()) << "version 2 and an error page leave the campaigns";
    ASSERT_TRUE (eventually ([&] { return !menu (client).has_value(); })) << "an empty list empties the menu";
    const auto cached = [&]
    {
        juce::MemoryBlock bytes;
        cache.loadFileAsData (bytes);
        return readCacheBytes (bytes);
    };
    EXPECT_TRUE (eventually ([&] { return cached() == document (""); }))
        << "the cache holds the empty document";
}

TEST_F (PromoClientTest, AnAnswerOverOneMebibyteAndAPlainHttpCampaignAreRefused)
{
    const auto big = environment.root().getChildFile ("big.json");
    const auto padded = document (rowCampaign ("big", "Too big")).dropLastCharacters (1) + ", \"pad\": \"" +
                        juce::String::repeatedString ("x", 3 * 1024 * 1024) + "\"}";
    ASSERT_TRUE (big.replaceWithText (padded));
    FaultServer server (plan ("/news", {answer ({{"file", big.getFullPathName()}})}), true);
    ASSERT_TRUE (server.isRunning()) << server.problem();
    {
        Client client (options (server.url ("news")));
        ASSERT_TRUE (eventually ([&] { return !server.requests().empty(); }));
        juce::Thread::sleep (500);
        EXPECT_FALSE (menu (client).has_value());
    }
    EXPECT_FALSE (cache.exists()) << "a refused answer never reaches the cache";

    FaultServer plain (
        plan ("/news",
              {answer ({{"body", document (rowCampaign ("plain", "Plain", "http://halvek.example/"))}})}),
        true);
    Client client (options (plain.url ("news")));
    ASSERT_TRUE (eventually ([&] { return client.documentTime().has_value(); }));
    EXPECT_FALSE (menu (client).has_value()) << "a campaign whose links are plain http is dropped";
}

TEST_F (PromoClientTest, OnlyHttpsAndLoopbackHttpAddressesAreFetched)
{
    struct Case
    {
        const char* url;
        bool allowed;
    };
    const Case cases[] = {
        {"https://news.halvek.example/data/news?product=kiru-drums", true},
        {"http://localhost:8123/news", true},
        {"http://127.0.0.1/news", true},
        {"http://news.halvek.example/news", false},
        {"http://127.0.0.2/news", false},
        {"ftp://127.0.0.1/news", false},
        {"news.halvek.example/news", false},
    };
    for (const auto& c : cases)
        EXPECT_EQ (Client::urlAllowed (juce::URL (c.url)), c.allowed) << c.url;

    FaultServer server (plan ("/news", {answer ({{"body", document (rowCampaign ("x", "X"))}})}), true);
    ASSERT_TRUE (cache.replaceWithText (document (rowCampaign ("cached", "Cached"))));
    Client client (options ("ftp://127.0.0.1:" + juce::String (server.portNumber()) + "/news"));
    ASSERT_TRUE (eventually ([&] { return menu (client).has_value(); })) << "the cache is still applied";
    juce::Thread::sleep (300);
    EXPECT_TRUE (server.requests().empty()) << "a refused address is never fetched";
}

TEST_F (PromoClientTest, TheClientStopsWithinASecondInTheMiddleOfARequest)
{
    const auto body = environment.root().getChildFile ("slow.json");
    ASSERT_TRUE (body.replaceWithText (document (rowCampaign ("slow", "Slow"))));
    FaultServer server (
        plan ("/news", {answer ({{"file", body.getFullPathName()}, {"cutAfter", 10}, {"stallSeconds", 30}})}),
        true);
    ASSERT_TRUE (server.isRunning()) << server.problem();
    auto client = std::make_unique<Client> (options (server.url ("news")));
    ASSERT_TRUE (eventually ([&] { return !server.requests().empty(); }));
    juce::Thread::sleep (200);
    const auto before = juce::Time::getMillisecondCounterHiRes();
    client = nullptr;
    EXPECT_LT (juce::Time::getMillisecondCounterHiRes() - before, 1000.0);
}
} // namespace
