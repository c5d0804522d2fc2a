// The news document: one JSON object (bare, or between the words HALVEK_NEWS_BEGIN and
// HALVEK_NEWS_END inside a page) of version 1 with a list of campaigns; the campaigns it holds, and
// the one a product shows at a moment. Campaigns that break the rules are dropped, fields that do
// not read take their defaults, silently. Any thread.
#pragma once

#include "content/news/Campaign.h"

#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace halvek::drums::promo
{
// The JSON text of the document the text carries (its own characters, not a rewrite), or nothing
// when it carries none of version 1 with a "campaigns" list.
std::optional<juce::String> extractNews (const juce::String& text);

// The valid campaigns of a document's JSON text, in document order; none when it is not version 1.
std::vector<Campaign> parseCampaigns (const juce::String& json);

// An ISO 8601 date-time; nothing for an empty text or one that reads as time 0.
std::optional<juce::Time> parseTime (const juce::String& text);

// "#RRGGBB" (either case, blanks around it allowed) as an opaque colour; anything else the fallback.
juce::Colour parseColour (const juce::String& text, juce::Colour fallback);

// The campaign a product shows at `now`: among those listing the product that have begun and not
// ended (and pass the filter, when there is one), the best timed one, else the best open one; best
// is the higher priority, then the later start, then the smaller id.
std::optional<Campaign> chooseCampaign (const std::vector<Campaign>& campaigns, const juce::String& product,
                                        juce::Time now, const std::function<bool (const Campaign&)>& filter);
} // namespace halvek::drums::promo
