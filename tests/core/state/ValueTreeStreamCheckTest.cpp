// The bounded walk over value-tree bytes accepts what JUCE writes and refuses damage of any kind.
#include "core/state/ValueTreeStreamCheck.h"
#include "tests/support/ValueTreeBytes.h"

#include <juce_data_structures/juce_data_structures.h>

#include <gtest/gtest.h>

namespace halvek
{
namespace
{
// Uses JUCE's own writer, so the check is held against the real stream format and not against
// bytes built by hand.
juce::MemoryBlock bytesOf (const juce::ValueTree& tree)
{
    juce::MemoryBlock block;
    juce::MemoryOutputStream out (block, false);
    tree.writeToStream (out);
    return block;
}

// Builds one tree that mixes the value kinds, an array within an array and two levels of children,
// so that the accepting test and the truncation test walk through many branches of the check.
juce::ValueTree everyKindOfValue()
{
    juce::ValueTree root ("ROOT");
    root.setProperty ("int", 42, nullptr);
    root.setProperty ("negative", -70000, nullptr);
    root.setProperty ("int64", (juce::int64) 1 << 40, nullptr);
    root.setProperty ("double", 0.5, nullptr);
    root.setProperty ("yes", true, nullptr);
    root.setProperty ("no", false, nullptr);
    root.setProperty ("text", juce::String (juce::CharPointer_UTF8 ("caf\xc3\xa9")), nullptr);
    root.setProperty ("empty", juce::String(), nullptr);
    // The length is given because the data starts with a zero byte, which would end a plain C
    // string at once.
    root.setProperty ("binary", juce::var (juce::MemoryBlock ("\0\1\2", 3)), nullptr);
    juce::Array<juce::var> nested { 1, "two", juce::Array<juce::var> { 3.0, false } };
    root.setProperty ("array", nested, nullptr);
    juce::ValueTree child ("CHILD");
    child.appendChild (juce::ValueTree ("GRANDCHILD"), nullptr);
    root.appendChild (child, nullptr);
    return root;
}

TEST (ValueTreeStreamCheck, AcceptsWhatJuceWrites)
{
    const auto bytes = bytesOf (everyKindOfValue());
    // An empty optional means the stream is accepted; otherwise the optional holds a text that
    // tells the problem.
    EXPECT_EQ (checkValueTreeStream (bytes.getData(), bytes.getSize()), std::nullopt);
}

TEST (ValueTreeStreamCheck, RefusesEveryTruncationAndTrailingBytes)
{
    const auto bytes = bytesOf (everyKindOfValue());
    // Cuts the stream at each length from 0 to one byte short of the whole, so an empty stream is
    // refused as well. The failing length is printed.
    for (size_t cut = 0; cut < bytes.getSize(); ++cut)
        EXPECT_TRUE (checkValueTreeStream (bytes.getData(), cut).has_value()) << cut;

    auto longer = bytes;
    // The tree itself is still complete here. Only the single byte left over after it can cause
    // the refusal, which is why the message is checked too.
    longer.append ("\0", 1);
    const auto problem = checkValueTreeStream (longer.getData(), longer.getSize());
    // Has to stop the test on failure, since the next line reads through the optional.
    ASSERT_TRUE (problem.has_value());
    EXPECT_NE (problem->find ("extra bytes"), std::string::npos);
}

TEST (ValueTreeStreamCheck, RefusesCountsAndSizesBeyondTheData)
{
    struct Case
    {
        const char* what;
        std::vector<std::uint8_t> bytes;
    };
    const std::vector<Case> cases {
        { "property count beyond data", { 'T', 0, 4, 0xff, 0xff, 0xff, 0x7f, 0 } },
        { "negative property count", { 'T', 0, 0x81, 1, 0 } },
        { "five-byte number", { 'T', 0, 5, 1, 0, 0, 0, 0, 0 } },
        { "child count beyond data", { 'T', 0, 0, 2, 0x10, 0x27 } },
        { "value size beyond data", { 'T', 0, 1, 'p', 0, 2, 0x10, 0x27, 5, 'x', 0 } },
        { "int of the wrong size", { 'T', 0, 1, 'p', 0, 1, 3, 1, 0 } },
        { "empty child type", { 'T', 0, 0, 1, 1, 0, 0, 0 } },
        { "unnamed property", { 'T', 0, 1, 0, 0, 0 } },
        { "unterminated type", { 'T', 'U' } },
        { "broken UTF-8 type", { 'T', 0xc3, 0 , 0, 0 } },
        { "broken UTF-8 property name", { 'T', 0, 1, 0xe2, 0x82, 0, 0, 0 } },
        { "broken UTF-8 string value", { 'T', 0, 1, 'p', 0, 3, 5, 0xff, 0, 0 } },
    };
    // Asks only that some problem comes back, not for a certain message. The label is printed when
    // an entry is accepted by mistake.
    for (const auto& c : cases)
        EXPECT_TRUE (checkValueTreeStream (c.bytes.data(), c.bytes.size()).has_value()) << c.what;
}

TEST (ValueTreeStreamCheck, RefusesAPropertyNameRepeatedInOneTree)
{
    // Three empty binary values named p, q and then r or p again; the child may reuse a name.
    std::vector<std::uint8_t> bytes { 'T', 0, 1, 3, 'p', 0, 1, 1, 8, 'q', 0, 1, 1, 8, 'r', 0, 1, 1, 8,
                                      1, 1, 'C', 0, 1, 1, 'p', 0, 1, 1, 8, 0 };
    // The child's own p does not clash with the root's p, as names need to differ only within one
    // tree.
    EXPECT_EQ (checkValueTreeStream (bytes.data(), bytes.size()), std::nullopt);
    // Index 14 holds the r of the third property. Overwriting it gives p, q, p in the root, a
    // repeat that is not next to its first use, and leaves the stream's length and counts as they
    // were. A real ValueTree could not write this, since setting a name again replaces its value.
    bytes[14] = 'p';
    const auto problem = checkValueTreeStream (bytes.data(), bytes.size());
    ASSERT_TRUE (problem.has_value());
    EXPECT_NE (problem->find ("repeated property name"), std::string::npos);
}

TEST (ValueTreeStreamCheck, LimitsPropertiesPerTreeAndDifferentNamesBeforeJuceInternsThem)
{
    // 300,000 property names kept setStateInformation busy for over a minute.
    struct Case
    {
        int children, properties;
        const char* problem; // nullptr: accepted
    };
    // The first two rows sit on either side of the limit for one tree, 4096 and 4097. The others
    // stay under it with 4000 each and test the total: four children make 16000 names, below
    // 16384, while five make 20000. The last row makes the 300,000 mentioned above.
    const Case cases[] = { { 1, (int) maxValueTreeProperties, nullptr },
                           { 1, (int) maxValueTreeProperties + 1, "more than 4096 properties in one tree" },
                           { 4, 4000, nullptr },
                           { 5, 4000, "more than 16384 different names" },
                           { 75, 4000, "more than 16384 different names" } };
    for (const auto& c : cases)
    {
        const auto bytes = test::namedPropertiesStream ("T", c.children, c.properties);
        const auto problem = checkValueTreeStream (bytes.data(), bytes.size());
        if (c.problem == nullptr)
        {
            EXPECT_EQ (problem, std::nullopt) << c.children << " x " << c.properties;
        }
        else
        {
            ASSERT_TRUE (problem.has_value()) << c.children << " x " << c.properties;
            EXPECT_NE (problem->find (c.problem), std::string::npos) << *problem;
        }
    }
}

TEST (ValueTreeStreamCheck, LimitsNestingOfTreesAndArrays)
{
    auto nestTrees = [] (int depth) {
        juce::ValueTree root ("L");
        auto leaf = root;
        // Starts at 1 because the root is the first level, so a depth of 1 gives the root alone.
        for (int i = 1; i < depth; ++i)
        {
            juce::ValueTree child ("L");
            leaf.appendChild (child, nullptr);
            // A ValueTree is a handle to a shared node. This moves the handle one level down, and
            // root still reaches the whole chain.
            leaf = child;
        }
        return bytesOf (root);
    };
    const auto deepest = nestTrees (maxValueTreeDepth);
    EXPECT_EQ (checkValueTreeStream (deepest.getData(), deepest.getSize()), std::nullopt);
    const auto tooDeep = nestTrees (maxValueTreeDepth + 1);
    EXPECT_TRUE (checkValueTreeStream (tooDeep.getData(), tooDeep.getSize()).has_value());

    juce::var array = juce::Array<juce::var> {};
    // Wraps an empty array maxValueTreeDepth + 1 times, which nests one array more than that. The
    // tree that holds it has a single level, so the refusal has to come from the arrays.
    for (int i = 0; i < maxValueTreeDepth + 1; ++i)
        array = juce::Array<juce::var> { array };
    juce::ValueTree holder ("H");
    holder.setProperty ("a", array, nullptr);
    const auto deepArray = bytesOf (holder);
    EXPECT_TRUE (checkValueTreeStream (deepArray.getData(), deepArray.getSize()).has_value());
}
} // namespace
} // namespace halvek
