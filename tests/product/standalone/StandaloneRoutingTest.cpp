// The channel-list text of "mainOutputs".
#include "product/standalone/StandaloneRouting.h"

#include <gtest/gtest.h>

namespace halvek
{
namespace
{
// Lists the set bits in ascending order, so "5,2" comes back as "2,5"; no bits give an empty text.
juce::String bitsOf (const juce::BigInteger& bits)
{
    juce::StringArray set;
    for (int i = bits.findNextSetBit (0); i >= 0; i = bits.findNextSetBit (i + 1))
        set.add (juce::String (i));
    return set.joinIntoString (",");
}

TEST (ChannelList, TokensReadAsLeadingDigits)
{
    // A token without leading digits reads as 0 ("x"), but blank, negative and too large ones set
    // no bit, and a repeated number sets its bit once.
    const struct
    {
        const char* text;
        const char* bits;
    } cases[] = {
        {"0,1", "0,1"}, {"3", "3"},       {"5,2", "2,5"},        {"", ""},        {" , ,", ""},
        {"x", "0"},     {"0,1,2", "0,1,2"}, {" 4 , 7x ", "4,7"}, {"-3", ""},     {"12,12", "12"},
        {"99999999999", ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ (bitsOf (parseChannelList (c.text)), c.bits) << '"' << c.text << '"';
}

TEST (ChannelList, TheRecordStartsWithItsDefaults)
{
    // The record is shared, so these defaults hold only while nothing run earlier in the process
    // has changed it.
    auto& routing = standaloneRouting();
    EXPECT_EQ (routing.midiInputs.toString(), "all");
    EXPECT_EQ (routing.mainOutputs.toString(), "0,1");
    EXPECT_EQ (routing.deviceManager, nullptr);
    EXPECT_FALSE (routing.multiOut);
}
} // namespace
} // namespace halvek
