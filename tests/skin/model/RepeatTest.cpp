// Repeat expansion: offsets from x, pitch and overrides; placeholders replaced only in the texts
// that name things.
#include "skin/model/Repeat.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <limits>

namespace halvek::drums::skin
{
namespace
{
// Expands repeat elements into copies and checks where the copies land and which texts are filled
// in. repeatOf builds the repeat, pad a child with a known place, and items the entries to repeat
// over. A copy's place is the repeat's origin plus the item's offset plus the child's own place,
// and expandRepeat gives the copies in item order.
Element repeatOf (std::vector<int> x, Point pitch, std::vector<Element> templateElements)
{
    Element repeat;
    repeat.type = "repeat";
    repeat.at = { 100, 200 };
    repeat.x = std::move (x);
    repeat.pitch = pitch;
    repeat.templateElements = std::move (templateElements);
    return repeat;
}

// at and rect differ from each other and are not zero, so a shift applied to only one of them
// shows up.
Element pad()
{
    Element e;
    e.type = "image";
    e.at = { 1, 2 };
    e.rect = { 3, 4, 50, 60 };
    return e;
}

std::vector<RepeatItem> items (int n)
{
    std::vector<RepeatItem> list;
    for (int i = 0; i < n; ++i)
        list.push_back ({ "p" + std::to_string (i), "P" + std::to_string (i) });
    return list;
}

struct OffsetCase
{
    const char* name;
    std::vector<int> x;
    Point pitch;
    std::map<std::string, Point> overrides;
    int count;
    std::vector<Point> offsets;
};

TEST (Repeat, OffsetsFollowXPitchAndOverrides)
{
    // Listed x values are used first, with y at 0; the pitch then continues from the last one.
    // With x {10, 40} and pitch {25, 5}, item 2 is at 40 + 25 = 65, 5 and item 3 at 90, 10. An
    // override replaces the offset of its own item only: p2 stays at 60.
    const std::vector<OffsetCase> cases {
        { "x then pitch", { 10, 40 }, { 25, 5 }, {}, 4, { { 10, 0 }, { 40, 0 }, { 65, 5 }, { 90, 10 } } },
        { "pitch only", {}, { 30, 0 }, {}, 3, { { 0, 0 }, { 30, 0 }, { 60, 0 } } },
        { "stacked", {}, { 0, 0 }, {}, 3, { { 0, 0 }, { 0, 0 }, { 0, 0 } } },
        { "override", {}, { 30, 0 }, { { "p1", { 7, 9 } } }, 3, { { 0, 0 }, { 7, 9 }, { 60, 0 } } },
        { "no items", { 10 }, { 1, 1 }, {}, 0, {} },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        auto repeat = repeatOf (c.x, c.pitch, { pad() });
        repeat.overrides = c.overrides;
        const auto copies = expandRepeat (repeat, items (c.count));
        ASSERT_EQ (copies.size(), c.offsets.size());
        for (std::size_t i = 0; i < copies.size(); ++i)
        {
            // The origin {100, 200} plus the child's {1, 2} gives 101 and 202; rect starts from
            // {3, 4} and keeps its size.
            EXPECT_EQ (copies[i].at, (Point { 101 + c.offsets[i].x, 202 + c.offsets[i].y }));
            EXPECT_EQ (copies[i].rect, (Rect { 103 + c.offsets[i].x, 204 + c.offsets[i].y, 50, 60 }));
        }
    }
}

TEST (Repeat, CoordinatesFromTheFileSaturateInsteadOfWrapping)
{
    constexpr int most = std::numeric_limits<int>::max();
    auto repeat = repeatOf ({}, { most, -most }, { pad() });
    const auto copies = expandRepeat (repeat, items (3));
    ASSERT_EQ (copies.size(), 3u);
    // Item 2 has an offset of twice the largest int, which is held at the largest; adding 101 must
    // not wrap it round either.
    EXPECT_EQ (copies[2].at.x, most);
    EXPECT_EQ (copies[2].rect.y, std::numeric_limits<int>::min() + 204); // the offset saturated, then the origin added
}

TEST (Repeat, AnEmptyTemplateGivesNothing)
{
    EXPECT_TRUE (expandRepeat (repeatOf ({}, { 1, 0 }, {}), items (3)).empty());
}

TEST (Repeat, PlaceholdersAreReplacedInNamingTextsOnly)
{
    auto e = pad();
    e.id = "pad${index}";
    e.bind = "piece:${id}.level";
    e.tip = "${name} level";
    e.alsoBind = { "piece:${id}.mute" };
    ElementEntry rule;
    rule.pieces = { "${id}" };
    e.light = { rule };
    e.text = "${name}";
    e.image = "pad_${id}";
    e.visibleWhen = "piece:${id}.loaded==1";
    const auto copies = expandRepeat (repeatOf ({}, { 10, 0 }, { e }), { { "kick", "Kick" }, { "snare", "Snare" } });
    ASSERT_EQ (copies.size(), 2u);
    EXPECT_EQ (copies[0].id, "pad0");
    EXPECT_EQ (copies[1].id, "pad1");
    EXPECT_EQ (copies[0].bind, "piece:kick.level");
    EXPECT_EQ (copies[1].bind, "piece:snare.level");
    EXPECT_EQ (copies[1].tip, "Snare level");
    EXPECT_EQ (copies[1].alsoBind[0], "piece:snare.mute");
    EXPECT_EQ (copies[1].light[0].pieces[0], "snare");
    EXPECT_EQ (copies[1].visibleWhen, "piece:snare.loaded==1");
    // The text shown and the image name keep their placeholders.
    EXPECT_EQ (copies[1].text, "${name}");
    EXPECT_EQ (copies[1].image, "pad_${id}");
}

TEST (Repeat, InsertedTextIsNotRescannedByTheSamePatternButALaterOneSeesIt)
{
    auto e = pad();
    e.id = "${id}";
    e.bind = "${name}";
    const auto copies = expandRepeat (repeatOf ({}, {}, { e }), { { "${id}${name}", "${index}" } });
    ASSERT_EQ (copies.size(), 1u);
    // The id pattern inserts "${id}${name}" and leaves the new "${id}" alone. The name pattern
    // then turns "${name}" into "${index}", which becomes 0.
    EXPECT_EQ (copies[0].id, "${id}0");
    EXPECT_EQ (copies[0].bind, "0");
}
} // namespace
} // namespace halvek::drums::skin
