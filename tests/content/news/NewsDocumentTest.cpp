// The news document as the client reads it: the JSON found in a page, the campaigns that pass the
// rules and the fields that fall back, and the campaign a product's menu shows at a moment.
#include "content/news/NewsDocument.h"

#include <gtest/gtest.h>

using namespace halvek::drums::promo;

namespace
{
juce::Time at (const char* iso)
{
    return juce::Time::fromISO8601 (iso);
}

Campaign campaign (const char* id, int priority, const char* start = nullptr, const char* end = nullptr,
                   const char* product = "kiru-drums-full")
{
    Campaign c;
    c.id = id;
    c.priority = priority;
    c.products.add (product);
    if (start != nullptr)
        c.start = at (start);
    if (end != nullptr)
        c.end = at (end);
    return c;
}
} // namespace

TEST (NewsDocument, TheJsonIsTakenFromBetweenTheMarkersOrFromABareBody)
{
    const juce::String json = R"({"version": 1, "campaigns": []})";
    struct Case
    {
        juce::String text;
        std::optional<juce::String> found;
    };
    const Case cases[] = {
        {"<html><p>{ignored}</p><!-- HALVEK_NEWS_BEGIN -->  x " + json +
             " y <!-- HALVEK_NEWS_END --> {}</html>",
         json},
        {"HALVEK_NEWS_BEGIN" + json, json},
        {"  \n" + json + "\n ", json},
        {R"({"version": 2, "campaigns": []})", std::nullopt},
        {R"({"version": "1", "campaigns": []})", R"({"version": "1", "campaigns": []})"},
        {R"({"version": 1, "campaigns": {}})", std::nullopt},
        {R"({"version": 1})", std::nullopt},
        {"HALVEK_NEWS_BEGIN no object HALVEK_NEWS_END", std::nullopt},
        {"<html>" + json + "</html>", std::nullopt},
        {"[[[[[[[[[[" + juce::String::repeatedString ("[", 200000), std::nullopt},
    };
    for (const auto& c : cases)
        EXPECT_EQ (extractNews (c.text), c.found) << c.text.substring (0, 80);
}

TEST (NewsDocument, CampaignsNeedAnIdAndAnHttpsPageOrRowAndTheRestFallsBackQuietly)
{
    const auto campaigns = parseCampaigns (R"({"version": 1, "campaigns": [
        {"id": "page", "title": "Spring", "url": "https://halvek.example/spring"},
        {"id": "row", "menu": {"text": "New kit", "url": "https://halvek.example/kit", "dot": true}},
        {"id": "plain", "title": "T", "url": "http://halvek.example/", "menu": {"text": "M", "url": "http://halvek.example/"}},
        {"title": "no id", "url": "https://halvek.example/"},
        {"id": "upper", "title": "T", "url": "HTTPS://halvek.example/"},
        {"id": 42, "title": "Numbers", "url": "https://halvek.example/", "priority": "7", "products": ["a", 3],
         "colors": {"from": " #FF0000 ", "to": "#abc", "accent": "00ff00"}, "start": "2030-01-01T00:00:00Z",
         "end": 5, "menu": {"dot": "yes"}},
        {"id": "times", "title": "T", "url": "https://halvek.example/", "priority": 2.9, "start": "", "end": "nonsense"}
    ]})");
    ASSERT_EQ (campaigns.size(), 4u);
    EXPECT_EQ (campaigns[0].id, "page");
    EXPECT_EQ (campaigns[1].id, "row");
    EXPECT_TRUE (campaigns[1].dot);
    EXPECT_EQ (campaigns[1].menuText, "New kit");

    const auto& numbers = campaigns[2];
    EXPECT_EQ (numbers.id, "42");
    EXPECT_EQ (numbers.priority, 7);
    EXPECT_EQ (numbers.products, juce::StringArray ({"a", "3"}));
    EXPECT_EQ (numbers.from, juce::Colour (0xffff0000));
    EXPECT_EQ (numbers.to, juce::Colour (0xffb8333b)) << "the short form keeps the default";
    EXPECT_EQ (numbers.accent, juce::Colour (0xffe2a93b)) << "no number sign keeps the default";
    ASSERT_TRUE (numbers.start.has_value());
    EXPECT_EQ (*numbers.start, at ("2030-01-01T00:00:00Z"));
    EXPECT_FALSE (numbers.end.has_value()) << "a number is not a time";
    EXPECT_TRUE (numbers.dot);

    const auto& times = campaigns[3];
    EXPECT_EQ (times.priority, 2) << "numbers are truncated";
    EXPECT_FALSE (times.start.has_value());
    EXPECT_FALSE (times.end.has_value());

    EXPECT_TRUE (
        parseCampaigns (R"({"version": 2, "campaigns": [{"id": "a", "title": "T", "url": "https://x/"}]})")
            .empty());
    EXPECT_TRUE (parseCampaigns ("not json").empty());
}

TEST (NewsDocument, TheChosenCampaignIsTheBestTimedOneElseTheBestOpenOne)
{
    const auto now = at ("2030-06-01T12:00:00Z");
    struct Case
    {
        const char* name;
        std::vector<Campaign> campaigns;
        const char* product;
        const char* chosen; // nullptr: none
    };
    const Case cases[] = {
        {"a timed campaign of priority 0 beats an open one of priority 10",
         {campaign ("open", 10), campaign ("timed", 0, "2030-01-01T00:00:00Z")},
         "kiru-drums-full",
         "timed"},
        {"the higher priority wins within a group",
         {campaign ("low", 1), campaign ("high", 3)},
         "kiru-drums-full",
         "high"},
        {"with equal priorities the later start wins",
         {campaign ("early", 1, "2030-01-01T00:00:00Z"), campaign ("late", 1, "2030-05-01T00:00:00Z")},
         "kiru-drums-full",
         "late"},
        {"no start loses to any start",
         {campaign ("ends", 1, nullptr, "2031-01-01T00:00:00Z"),
          campaign ("starts", 1, "2020-01-01T00:00:00Z")},
         "kiru-drums-full",
         "starts"},
        {"equal starts: the smaller id",
         {campaign ("b", 0), campaign ("a", 0), campaign ("c", 0)},
         "kiru-drums-full",
         "a"},
        {"the end moment itself is outside",
         {campaign ("over", 0, nullptr, "2030-06-01T12:00:00Z")},
         "kiru-drums-full",
         nullptr},
        {"the start moment itself is inside",
         {campaign ("begun", 0, "2030-06-01T12:00:00Z")},
         "kiru-drums-full",
         "begun"},
        {"not begun yet", {campaign ("soon", 0, "2030-06-02T00:00:00Z")}, "kiru-drums-full", nullptr},
        {"another product",
         {campaign ("other", 0, nullptr, nullptr, "kiru-drums")},
         "kiru-drums-full",
         nullptr},
        {"products match case-sensitively", {campaign ("case", 0)}, "Kiru-Drums-Full", nullptr},
    };
    for (const auto& c : cases)
    {
        const auto chosen = chooseCampaign (c.campaigns, c.product, now, {});
        if (c.chosen == nullptr)
            EXPECT_FALSE (chosen.has_value()) << c.name;
        else
        {
            ASSERT_TRUE (chosen.has_value()) << c.name;
            EXPECT_EQ (chosen->id, c.chosen) << c.name;
        }
    }
    const std::vector<Campaign> two{campaign ("a", 5), campaign ("b", 0)};
    const auto filtered =
        chooseCampaign (two, "kiru-drums-full", now, [] (const Campaign& c) { return c.id != "a"; });
    ASSERT_TRUE (filtered.has_value());
    EXPECT_EQ (filtered->id, "b") << "the filter takes a campaign out before the choice";
}

TEST (NewsDocument, ColoursAreANumberSignAndSixHexDigits)
{
    const juce::Colour fallback (0xff0d0d0f);
    EXPECT_EQ (parseColour ("#FF0000", fallback), juce::Colour (0xffff0000));
    EXPECT_EQ (parseColour ("#00ff7f", fallback), juce::Colour (0xff00ff7f));
    for (const char* bad : {"FF0000", "#F00", "#FF00000", "#GG0000", "", "#ff 000"})
        EXPECT_EQ (parseColour (bad, fallback), fallback) << bad;
}
