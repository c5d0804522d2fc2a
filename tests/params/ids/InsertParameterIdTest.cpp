// Insert ids: channel, slot and parameter; meter ids without a parameter; refused slot texts.
#include "params/ids/InsertParameterId.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

namespace
{
using namespace halvek::drums;

// Checks parsing and printing of ids made of a prefix, a channel, a slot and, for some, a
// parameter. The caller chooses the prefix and says whether a parameter is expected, so one parser
// serves both insert ids and reduction ids. Refused text gives nullopt rather than a partly filled
// result.
struct Case
{
    std::string id;
    std::string_view prefix;
    bool withParameter;
    std::optional<InsertParameterId> expected;
};

TEST (InsertParameterId, ParsesChannelSlotAndParameter)
{
    // The split works from the right because channels may hold dots: "insert:return:a.b.1.size"
    // gives parameter "size", slot 1 and channel "return:a.b". For the same reason
    // "insert:bus:x.1" is refused when a parameter is expected, as "1" is taken for the parameter
    // and no slot is left.
    const Case cases[]{
        {"insert:master.0.gain", insertIdPrefix, true, InsertParameterId{"master", "gain", 0}},
        {"insert:return:a.b.1.size", insertIdPrefix, true, InsertParameterId{"return:a.b", "size", 1}},
        {"insert:bus:vazez.2.threshold", insertIdPrefix, true,
         InsertParameterId{"bus:vazez", "threshold", 2}},
        {"insert:bus:x.007.gain", insertIdPrefix, true, InsertParameterId{"bus:x", "gain", 7}},
        {"insert:bus:x.2147483647.gain", insertIdPrefix, true,
         InsertParameterId{"bus:x", "gain", 2147483647}},
        {"reduction:bus:x.1", reductionIdPrefix, false, InsertParameterId{"bus:x", "", 1}},
        {"reduction:master.0", reductionIdPrefix, false, InsertParameterId{"master", "", 0}},

        {"insert:bus:x.-1.gain", insertIdPrefix, true, std::nullopt},
        {"insert:bus:x..gain", insertIdPrefix, true, std::nullopt},
        {"insert:bus:x.1", insertIdPrefix, true, std::nullopt},
        {"insert:bus:x.1a.gain", insertIdPrefix, true, std::nullopt},
        {"insert:bus:x. 1.gain", insertIdPrefix, true, std::nullopt},
        {"insert:master", insertIdPrefix, false, std::nullopt},
        {"insert:gain", insertIdPrefix, true, std::nullopt},
        {"Insert:master.0.gain", insertIdPrefix, true, std::nullopt},
        {"reduction:bus:x.1", insertIdPrefix, false, std::nullopt},
        {"", insertIdPrefix, true, std::nullopt},
        // A slot that does not fit an int is refused, never wrapped (4294967296 would wrap to 0).
        {"insert:bus:x.2147483648.gain", insertIdPrefix, true, std::nullopt},
        {"insert:bus:x.4294967296.gain", insertIdPrefix, true, std::nullopt},
        {"reduction:bus:x.99999999999999999999", reductionIdPrefix, false, std::nullopt},
    };

    for (const auto& c : cases)
        EXPECT_EQ (parseInsertParameterId (c.id, c.prefix, c.withParameter), c.expected) << c.id;
}

TEST (InsertParameterId, PrintsBackToTheSameId)
{
    // These slots have no leading zeros. "007" parses to 7, so its zeros could not be printed
    // back.
    for (const char* id :
         {"insert:master.0.gain", "insert:return:a.b.1.size", "insert:bus:vazez.12.release_steps"})
    {
        const auto parsed = parseInsertParameterId (id, insertIdPrefix, true);
        ASSERT_TRUE (parsed) << id;
        EXPECT_EQ (formatInsertParameterId (*parsed), id);
    }
    // An empty parameter also drops the dot before it, which gives the form that is parsed with
    // withParameter false.
    EXPECT_EQ (formatInsertParameterId ({"bus:x", "", 3}, reductionIdPrefix), "reduction:bus:x.3");
}

} // namespace
