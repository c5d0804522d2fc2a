// Numbers and trees read from stored data: out-of-range doubles as ints, and tree comparison with
// binary and array values.
#include "core/state/StoredValues.h"

#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <cstdint>

namespace halvek::test
{
namespace
{
TEST (StoredValues, IntsTakeTheNearestEndOfTheRangeAndNaNTakesTheFallback)
{
    struct Case
    {
        juce::var value;
        int expected;
    };
    // Doubles lose their fraction towards zero, so 2147483646.9 gives 2147483646 and -7.9 gives
    // -7. Values past either end stop at that end: 1 << 40 gives INT_MAX, where keeping its low 32
    // bits would give 0. Only NaN takes the fallback 42; an empty var gives 0.
    const Case cases[] = {
        { 1.0e300, INT_MAX },           { -1.0e300, INT_MIN },   { 2147483647.5, INT_MAX },
        { -2147483648.5, INT_MIN },     { 2147483646.9, 2147483646 }, { -7.9, -7 },
        { std::nan (""), 42 },          { HUGE_VAL, INT_MAX },   { -HUGE_VAL, INT_MIN },
        { 12, 12 },                     { "17", 17 },            { true, 1 },
        { (juce::int64) 5, 5 },         { juce::var(), 0 },
        { (juce::int64) 1 << 40, INT_MAX }, { -((juce::int64) 1 << 40), INT_MIN },
    };
    for (const auto& c : cases)
        EXPECT_EQ (storedInt (c.value, 42), c.expected) << c.value.toString();

    juce::ValueTree tree ("T");
    tree.setProperty ("big", 3.0e20, nullptr);
    // The overload that takes a property name limits the stored value in the same way, but a
    // missing property gives the fallback 9, unlike the empty var above.
    EXPECT_EQ (storedInt (tree, "big", 9), INT_MAX);
    EXPECT_EQ (storedInt (tree, "absent", 9), 9);
}

// Makes a var that holds binary data. An empty list appends nothing, which gives a binary of size
// zero and not an empty var.
juce::var blob (std::initializer_list<int> bytes)
{
    juce::MemoryBlock block;
    for (int b : bytes)
    {
        const auto byte = (std::uint8_t) b;
        block.append (&byte, 1);
    }
    return block;
}

// Puts the value both on the root and on a child, so two trees can only match if the comparison
// also goes down into children. The property "a" is the same in each tree.
juce::ValueTree treeWith (const juce::var& value)
{
    juce::ValueTree tree ("T");
    tree.setProperty ("a", 1, nullptr);
    tree.setProperty ("v", value, nullptr);
    juce::ValueTree child ("C");
    child.setProperty ("v", value, nullptr);
    tree.appendChild (child, nullptr);
    return tree;
}

TEST (StoredValues, TreesCompareTheirValuesIncludingEmptyAndNonEmptyBinaries)
{
    // These arrays differ only in the binary nested inside them, so telling them apart takes a
    // comparison of the elements' contents.
    juce::Array<juce::var> withEmpty { blob ({}), 3 };
    juce::Array<juce::var> withOne { blob ({ 1 }), 3 };
    struct Case
    {
        juce::var a, b;
        bool same;
    };
    // An empty binary differs from a single zero byte by its length and from an empty string by
    // its type. The last array pair differs in element count.
    const Case cases[] = {
        { blob ({}), blob ({}), true },
        { blob ({ 1, 2 }), blob ({ 1, 2 }), true },
        { blob ({ 1, 2 }), blob ({ 1, 3 }), false },
        { blob ({}), blob ({ 0 }), false },
        { blob ({}), "", false },
        { juce::var (withEmpty), juce::var (withEmpty), true },
        { juce::var (withEmpty), juce::var (withOne), false },
        { juce::var (withEmpty), juce::var (juce::Array<juce::var> { blob ({}) }), false },
        { 3, 3.0, true },       // numbers compare as JUCE compares them
        { "x", "x", true },
        { "x", "y", false },
    };
    for (const auto& c : cases)
        EXPECT_EQ (sameTree (treeWith (c.a), treeWith (c.b)), c.same) << c.a.toString() << " / " << c.b.toString();
}

TEST (StoredValues, TreesAreTheSameWhateverTheirPropertyOrderButNotTheirChildOrder)
{
    juce::ValueTree a ("T"), b ("T");
    a.setProperty ("x", 1, nullptr);
    a.setProperty ("y", 2, nullptr);
    b.setProperty ("y", 2, nullptr);
    b.setProperty ("x", 1, nullptr);
    EXPECT_TRUE (sameTree (a, b));

    b.setProperty ("z", 3, nullptr);
    EXPECT_FALSE (sameTree (a, b));
    a.setProperty ("w", 3, nullptr);
    EXPECT_FALSE (sameTree (a, b)); // same count, another name
    // Taking both extra properties off makes the two trees equal again, which leaves the order of
    // the children as the only difference in the next check.
    b.removeProperty ("z", nullptr);
    a.removeProperty ("w", nullptr);

    a.appendChild (juce::ValueTree ("P"), nullptr);
    a.appendChild (juce::ValueTree ("Q"), nullptr);
    b.appendChild (juce::ValueTree ("Q"), nullptr);
    b.appendChild (juce::ValueTree ("P"), nullptr);
    EXPECT_FALSE (sameTree (a, b));
    EXPECT_FALSE (sameTree (a, juce::ValueTree ("U")));
    // Default-made trees are invalid ones: two of them count as the same, while a real tree never
    // equals one.
    EXPECT_TRUE (sameTree ({}, {}));
    EXPECT_FALSE (sameTree (a, {}));
}
} // namespace
} // namespace halvek::test
