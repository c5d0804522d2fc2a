// News in the product menu, through the product's editor and a news service on 127.0.0.1: the
// current campaign (a timed one before an open one of higher priority) shows as the menu's news row
// with its dot and lights the header's menu button until the menu has shown it; its row opens the
// campaign's address through xdg-open; the cache gives the next start its campaign offline; and
// an empty HALVEK_PROMO_URL switches news off, leaving the maker's site in the row.
#include "content/news/NewsItem.h"
#include "content/news/PromoClient.h"
#include "product/header/HeaderControls.h"
#include "tests/product/editor/KiruEditorFixture.h"
#include "tests/support/net/TestServers.h"

namespace
{
using halvek::test::FaultServer;

juce::var answer (std::initializer_list<std::pair<const char*, juce::var>> fields)
{
    auto* object = new juce::DynamicObject();
    for (const auto& [name, value] : fields)
        object->setProperty (name, value);
    return juce::var (object);
}

const char* const newsDocument = R"({"version": 1, "campaigns": [
    {"id": "evergreen", "priority": 10, "products": ["kiru-drums-full"],
     "menu": {"text": "Open campaign", "url": "https://halvek.example/open", "dot": true}},
    {"id": "summer-2000", "priority": 0, "products": ["kiru-drums-full"], "start": "2000-06-01T00:00:00Z",
     "menu": {"text": "A summer of grooves: forty new patterns for TeskGroove", "url": "https://halvek.example/summer",
              "dot": true}}
]})";

class KiruNewsTest : public halvek::drums::testing::KiruEditorFixture
{
protected:
    void SetUp() override
    {
        KiruEditorFixture::SetUp();
        auto* paths = new juce::DynamicObject();
        paths->setProperty ("/news", juce::Array<juce::var>{answer ({{"body", newsDocument}})});
        server = std::make_unique<FaultServer> (juce::var (paths), true);
        ASSERT_TRUE (server->isRunning()) << server->problem();
        ::setenv ("HALVEK_PROMO_URL", server->url ("news").toRawUTF8(), 1);

        // A stand-in xdg-open first on PATH records the address it is given.
        const auto bin = env.root().getChildFile ("bin");
        ASSERT_TRUE (bin.createDirectory());
        const auto opener = bin.getChildFile ("xdg-open");
        ASSERT_TRUE (opener.replaceWithText (
            "#!/bin/sh\nprintf '%s\\n' \"$1\" >> '" + opened.getFullPathName() + "'\n", false, false, "\n"));
        ASSERT_TRUE (opener.setExecutePermission (true));
        path = juce::String (std::getenv ("PATH"));
        ::setenv ("PATH", (bin.getFullPathName() + ":" + path).toRawUTF8(), 1);
    }
    void TearDown() override
    {
        KiruEditorFixture::TearDown();
        ::setenv ("PATH", path.toRawUTF8(), 1);
    }

    bool menuDot()
    {
        editor->timerCallback();
        return dynamic_cast<kiru::IconButton&> (byTestId ("header.settings")).attention;
    }

    // Opens the menu by its button; the news row of the open menu (null when the menu shows none).
    // Opens the header's menu and finds the row. A menu of a window without the keyboard focus
    // hides again at once, so the focus is waited for first; a click that a loaded display did not
    // deliver is given once more, only after its menu has had time to show.
    NewsItem* openMenuRow (const juce::String& text)
    {
        halvek::test::runMessageLoopUntil (
            [&]
            {
                editor->getPeer()->grabFocus();
                return editor->getPeer()->isFocused();
            },
            std::chrono::seconds (10));
        NewsItem* row = nullptr;
        const auto shown = [&]
        {
            auto& desktop = juce::Desktop::getInstance();
            for (int i = 0; i < desktop.getNumComponents() && row == nullptr; ++i)
                if (auto* window = desktop.getComponent (i); window != nullptr && window->isVisible())
                    row = findRow (*window, text);
            return row != nullptr;
        };
        clickOn (byTestId ("header.settings"));
        if (!halvek::test::runMessageLoopUntil (shown, std::chrono::seconds (8)) &&
            halvek::e2e::openMenuEntries().empty())
        {
            clickOn (byTestId ("header.settings"));
            halvek::test::runMessageLoopUntil (shown, std::chrono::seconds (10));
        }
        return row;
    }
    static NewsItem* findRow (juce::Component& root, const juce::String& text)
    {
        if (auto* item = dynamic_cast<NewsItem*> (&root); item != nullptr && item->text == text)
            return item;
        for (auto* child : root.getChildren())
            if (auto* found = findRow (*child, text))
                return found;
        return nullptr;
    }
    void closeMenu()
    {
        juce::PopupMenu::dismissAllActiveMenus();
        halvek::test::runMessageLoopUntil ([] { return halvek::e2e::openMenuEntries().empty(); });
        halvek::test::runMessageLoopFor (std::chrono::milliseconds (700)); // past the menu's reopen guard
    }
    juce::String openedAddresses()
    {
        halvek::test::runMessageLoopUntil ([&] { return opened.existsAsFile(); }, std::chrono::seconds (3));
        juce::Thread::sleep (100);
        return opened.loadFileAsString();
    }

    std::unique_ptr<FaultServer> server;
    juce::File opened = env.root().getChildFile ("opened.txt");
    juce::String path;
    const juce::String summer = "A summer of grooves: forty new patterns for TeskGroove";
};

TEST_F (KiruNewsTest, TheCampaignShowsWithItsDotUntilTheMenuHasShownItAndItsRowOpensItsAddress)
{
    openOverSettledKit();
    ASSERT_TRUE (tickUntil ([&] { return processor->newsCampaign().has_value(); }));
    EXPECT_EQ (processor->newsCampaign()->id, "summer-2000") << "a timed campaign beats an open one";
    EXPECT_TRUE (menuDot());

    const auto shortened = KiruProcessor::moreFromLabel (summer);
    EXPECT_EQ (shortened, summer.substring (0, 20).trimEnd() + juce::String::charToString (0x2026) +
                              summer.substring (summer.length() - 19).trimStart());
    auto* row = openMenuRow (shortened);
    ASSERT_NE (row, nullptr) << "the news row shows the campaign's text, shortened in the middle";
    EXPECT_TRUE (row->dot);
    EXPECT_FALSE (menuDot()) << "seen in the menu, the dot goes";
    closeMenu();

    row = openMenuRow (shortened);
    ASSERT_NE (row, nullptr);
    EXPECT_FALSE (row->dot);
    std::function<void()> action;
    for (const auto& entry : halvek::e2e::openMenuEntries())
        if (entry.path == shortened)
            action = entry.action;
    closeMenu();
    ASSERT_TRUE (action);
    action();
    EXPECT_EQ (openedAddresses(), "https://halvek.example/summer\n");
}

TEST_F (KiruNewsTest, TheCacheGivesTheNextStartItsCampaignOffline)
{
    makeProcessor();
    ASSERT_TRUE (halvek::drums::testing::tickProcessorUntil (
        *processor, [&] { return processor->newsCampaign().has_value(); }, std::chrono::seconds (10)));
    ASSERT_TRUE (halvek::test::runMessageLoopUntil (
        [&]
        { return juce::File (processor->kitHost_.cacheFolder()).getChildFile ("news.dat").existsAsFile(); }));
    processor.reset();
    ::setenv ("HALVEK_PROMO_URL", "http://127.0.0.1:9/news", 1);
    makeProcessor();
    ASSERT_TRUE (halvek::drums::testing::tickProcessorUntil (
        *processor, [&] { return processor->newsCampaign().has_value(); }, std::chrono::seconds (5)));
    EXPECT_EQ (processor->newsCampaign()->id, "summer-2000");
}

TEST_F (KiruNewsTest, AnEmptyAddressSwitchesNewsOffAndTheRowLeadsToTheMakersSite)
{
    ::setenv ("HALVEK_PROMO_URL", "", 1);
    openOverSettledKit();
    EXPECT_EQ (processor->newsClient(), nullptr);
    EXPECT_FALSE (KiruProcessor::newsAddress().has_value());
    auto* row = openMenuRow ("More from Halvek");
    ASSERT_NE (row, nullptr);
    EXPECT_FALSE (row->dot);
    std::function<void()> action;
    for (const auto& entry : halvek::e2e::openMenuEntries())
        if (entry.path == "More from Halvek")
            action = entry.action;
    closeMenu();
    ASSERT_TRUE (action);
    action();
    EXPECT_EQ (openedAddresses(), juce::String (KiruProcessor::makerSite) + "\n");
    EXPECT_TRUE (server->requests().empty());
}

TEST (KiruNewsAddress, WithoutTheVariableTheMakersNewsPageForThisProductAndVersion)
{
    const auto saved = std::getenv ("HALVEK_PROMO_URL") != nullptr
                           ? juce::String (std::getenv ("HALVEK_PROMO_URL"))
                           : juce::String();
    ::unsetenv ("HALVEK_PROMO_URL");
    const auto address = KiruProcessor::newsAddress();
    ::setenv ("HALVEK_PROMO_URL", saved.toRawUTF8(), 1);
    ASSERT_TRUE (address.has_value());
    EXPECT_TRUE (address->toString (false).startsWith ("https://")) << address->toString (true);
    EXPECT_TRUE (address->toString (false).endsWith ("/data/news")) << address->toString (true);
    EXPECT_EQ (address->getParameterNames(), juce::StringArray ({"product", "version", "country"}));
    EXPECT_EQ (address->getParameterValues(), juce::StringArray ({"kiru-drums", "1.2.1", "US"}));
}
} // namespace
