// Reading the news document and choosing a campaign.
#include "content/news/NewsDocument.h"

#include <nlohmann/json.hpp>

#include <cstdint>
#include <limits>

namespace halvek::drums::promo
{
namespace
{
using Json = nlohmann::json;

constexpr const char* beginMarker = "HALVEK_NEWS_BEGIN";
constexpr const char* endMarker = "HALVEK_NEWS_END";

std::optional<Json> parse (const juce::String& text)
{
    // The parser builds nested values without recursion, so a deeply nested answer cannot
    // exhaust the stack; a parse error gives nothing.
    auto json = Json::parse (text.toStdString(), nullptr, false);
    if (json.is_discarded())
        return std::nullopt;
    return json;
}

// Gives null when the value is not an object or lacks the key, so lookups can be chained: a "menu"
// that is a plain text yields null for "text" instead of throwing. The pointer is into the
// document and is valid only while that lives.
const Json* member (const Json& object, const char* key)
{
    if (!object.is_object())
        return nullptr;
    const auto found = object.find (key);
    return found != object.end() ? &*found : nullptr;
}

// A value's text: strings as they are, numbers in decimal, true and false as 1 and 0; anything
// else, or no value, is empty.
juce::String textOf (const Json* value)
{
    if (value == nullptr)
        return {};
    if (value->is_string())
        return juce::String::fromUTF8 (value->get_ref<const std::string&>().c_str());
    if (value->is_number_integer())
        return juce::String (value->get<std::int64_t>());
    if (value->is_number_unsigned())
        return juce::String (value->get<std::uint64_t>());
    if (value->is_number_float())
        return juce::String (value->get<double>());
    if (value->is_boolean())
        return value->get<bool>() ? "1" : "0";
    return {};
}

// A value as an integer: numbers truncated, a numeric text read as a number, true as 1; else 0.
int integerOf (const Json* value)
{
    if (value == nullptr)
        return 0;
    if (value->is_number())
    {
        const double d = value->get<double>();
        // Casting a double outside int's range is undefined, so such numbers give 0 instead. The
        // limits themselves are excluded: 2147483646 passes and 2147483647 gives 0, while -2.7
        // becomes -2.
        if (!(d > (double)std::numeric_limits<int>::min() && d < (double)std::numeric_limits<int>::max()))
            return 0;
        return (int)d;
    }
    if (value->is_boolean())
        return value->get<bool>() ? 1 : 0;
    if (value->is_string())
        return textOf (value).getIntValue();
    return 0;
}

// A value as a switch: true, a number other than 0, or a text that reads as one, "true" or "yes".
bool flagOf (const Json* value)
{
    if (value == nullptr)
        return false;
    if (value->is_boolean())
        return value->get<bool>();
    if (value->is_number())
        return value->get<double>() != 0.0;
    if (value->is_string())
    {
        const auto text = textOf (value).trim();
        return text.getIntValue() != 0 || text.equalsIgnoreCase ("true") || text.equalsIgnoreCase ("yes");
    }
    return false;
}

// integerOf makes the version check lenient: 1, "1", true and 1.9 all count as version 1. An empty
// campaigns list is still a document.
bool isDocument (const Json& json)
{
    const auto* campaigns = member (json, "campaigns");
    return json.is_object() && integerOf (member (json, "version")) == 1 && campaigns != nullptr &&
           campaigns->is_array();
}

std::optional<juce::Time> timeOf (const Json* value)
{
    if (value == nullptr || !value->is_string())
        return std::nullopt;
    return parseTime (textOf (value));
}

// A campaign without a start sorts before any dated one, so at equal priority it loses to a
// campaign that has a start.
std::int64_t startKey (const Campaign& c)
{
    return c.start ? c.start->toMilliseconds() : std::numeric_limits<std::int64_t>::min();
}

// Whether a candidate replaces the best of its group so far.
bool beats (const Campaign& candidate, const Campaign& best)
{
    if (candidate.priority != best.priority)
        return candidate.priority > best.priority;
    if (startKey (candidate) != startKey (best))
        return startKey (candidate) > startKey (best);
    // Compares the UTF-8 bytes, so "b10" comes before "b9". Equal ids give false, and the campaign
    // met first stays.
    return candidate.id.toStdString() < best.id.toStdString();
}
} // namespace

std::optional<juce::String> extractNews (const juce::String& text)
{
    juce::String candidate;
    if (text.contains (beginMarker))
    {
        auto inside = text.fromFirstOccurrenceOf (beginMarker, false, false);
        if (inside.contains (endMarker))
            inside = inside.upToFirstOccurrenceOf (endMarker, false, false);
        const int open = inside.indexOfChar ('{');
        const int close = inside.lastIndexOfChar ('}');
        // Cuts away whatever the page puts between the markers and the JSON. In x{"a":1}y, open is
        // 1 and close is 7, and substring excludes its end, hence close + 1. Without braces
        // candidate stays empty, which does not parse, so the result is nothing.
        if (open >= 0 && close >= open)
            candidate = inside.substring (open, close + 1);
    }
    else
        candidate = text.trim();
    const auto json = parse (candidate);
    if (!json || !isDocument (*json))
        return std::nullopt;
    return candidate;
}

std::optional<juce::Time> parseTime (const juce::String& text)
{
    if (text.isEmpty())
        return std::nullopt;
    const auto time = juce::Time::fromISO8601 (text);
    // fromISO8601 answers time 0 for text it cannot read, so that value stands for a failure here;
    // the first instant of 1970 UTC is lost with it.
    if (time.toMilliseconds() == 0)
        return std::nullopt;
    return time;
}

juce::Colour parseColour (const juce::String& text, juce::Colour fallback)
{
    const auto trimmed = text.trim();
    if (trimmed.length() != 7 || !trimmed.startsWithChar ('#') ||
        !trimmed.substring (1).containsOnly ("0123456789abcdefABCDEF"))
        return fallback;
    // For "#b8333b" the digits give 0x00b8333b, and the or adds full opacity: 0xffb8333b.
    return juce::Colour (0xff000000u | (juce::uint32)trimmed.substring (1).getHexValue32());
}

std::vector<Campaign> parseCampaigns (const juce::String& text)
{
    std::vector<Campaign> campaigns;
    const auto json = parse (text);
    if (!json || !isDocument (*json))
        return campaigns;
    // An element that is not an object makes each lookup null, so its id is empty and it is
    // skipped below.
    for (const auto& element : (*json)["campaigns"])
    {
        Campaign c;
        c.id = textOf (member (element, "id"));
        c.title = textOf (member (element, "title"));
        c.url = textOf (member (element, "url"));
        const auto* menu = member (element, "menu");
        c.menuText = textOf (menu != nullptr ? member (*menu, "text") : nullptr);
        c.menuUrl = textOf (menu != nullptr ? member (*menu, "url") : nullptr);
        c.dot = flagOf (menu != nullptr ? member (*menu, "dot") : nullptr);
        // A campaign is kept when it can fill either place: a title with an https url, or a menu
        // text with an https menu url. The prefix test is case-sensitive.
        const bool page = c.title.isNotEmpty() && c.url.startsWith ("https://");
        const bool row = c.menuText.isNotEmpty() && c.menuUrl.startsWith ("https://");
        if (c.id.isEmpty() || !(page || row))
            continue;
        c.badge = textOf (member (element, "badge"));
        c.subtitle = textOf (member (element, "subtitle"));
        c.cta = textOf (member (element, "cta"));
        // A missing or malformed list leaves products empty, and chooseCampaign then never picks
        // the campaign.
        if (const auto* products = member (element, "products"); products != nullptr && products->is_array())
            for (const auto& product : *products)
                c.products.add (textOf (&product));
        c.start = timeOf (member (element, "start"));
        c.end = timeOf (member (element, "end"));
        c.priority = integerOf (member (element, "priority"));
        if (const auto* colours = member (element, "colors"))
        {
            c.from = parseColour (textOf (member (*colours, "from")), c.from);
            c.to = parseColour (textOf (member (*colours, "to")), c.to);
            c.accent = parseColour (textOf (member (*colours, "accent")), c.accent);
        }
        campaigns.push_back (std::move (c));
    }
    return campaigns;
}

std::optional<Campaign> chooseCampaign (const std::vector<Campaign>& campaigns, const juce::String& product,
                                        juce::Time now, const std::function<bool (const Campaign&)>& filter)
{
    const Campaign* timed = nullptr;
    const Campaign* open = nullptr;
    for (const auto& c : campaigns)
    {
        // The start is included and the end is not: a campaign ending at 12:00 is gone at exactly
        // 12:00, so back-to-back campaigns do not overlap.
        if (!c.products.contains (product) || (c.start && now < *c.start) || (c.end && !(now < *c.end)))
            continue;
        if (filter && !filter (c))
            continue;
        // A reference to the pointer, so the comparison below updates the right group. Either a
        // start or an end makes a campaign timed.
        auto*& best = (c.start || c.end) ? timed : open;
        if (best == nullptr || beats (c, *best))
            best = &c;
    }
    // The groups are not compared with each other: a timed campaign of priority 0 is chosen over
    // an open one of priority 9. The copy returned does not depend on the vector.
    if (timed != nullptr)
        return *timed;
    if (open != nullptr)
        return *open;
    return std::nullopt;
}
} // namespace halvek::drums::promo
