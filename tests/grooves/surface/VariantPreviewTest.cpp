// Which sound of a variant a preview plays: the articulation by piece type and name, the layer
// nearest a loud hit of the type, the first usable take.
#include "grooves/surface/VariantPreview.h"

#include <gtest/gtest.h>

namespace halvek::drums
{
namespace
{
using Variant = sampler::Piece::Variant;
constexpr int kick = 0, snare = 1, tom = 2, hihat = 3;

// Builds one take per entry of skipped, so the default gives a layer with a single usable take.
// File names carry the layer's low bound and the take's index: layerOf (100, 127, {true, false})
// holds 100_0.wav, which is skipped, and 100_1.wav, which is not. A test can therefore tell from a
// file name which layer and take were picked.
sampler::Piece::Layer layerOf (int low, int high, std::vector<bool> skipped = {false})
{
    sampler::Piece::Layer layer;
    layer.low = low;
    layer.high = high;
    for (std::size_t i = 0; i < skipped.size(); ++i)
    {
        sampler::Piece::Robin robin;
        // The empty first name stands for a file slot without a file; the stem list expected below
        // leaves it out.
        robin.files = {"", std::to_string (low) + "_" + std::to_string (i) + ".wav"};
        robin.skip = skipped[i];
        layer.robins.push_back (robin);
    }
    return layer;
}

// Every articulation gets the same layers under a single alteration, so only the id tells them
// apart. An empty id list gives a variant with nothing to play.
Variant variantOf (const std::vector<std::string>& articulations,
                   std::vector<sampler::Piece::Layer> layers = {layerOf (1, 127)})
{
    Variant variant;
    for (const auto& id : articulations)
    {
        sampler::Piece::Articulation articulation;
        articulation.id = id;
        articulation.alterations.push_back ({"a", layers});
        variant.articulations.push_back (articulation);
    }
    return variant;
}
} // namespace

// A bare prefix, a non-digit after it and a name without the prefix all read as 0, so 0 also means
// that no opening was given.
TEST (VariantPreviewTest, EdgeOpennessReadsOnlyDigitsAfterThePrefix)
{
    EXPECT_EQ (edgeOpenness ("EdgeOpen12"), 12);
    EXPECT_EQ (edgeOpenness ("EdgeOpen"), 0);
    EXPECT_EQ (edgeOpenness ("EdgeOpenX"), 0);
    EXPECT_EQ (edgeOpenness ("Closed"), 0);
}

// The expected value is an index into the list as written, not into the openings once sorted.
// Openings 1, 3 and 5 have 3 in the middle, which stands at index 2 behind Closed. With no
// numbered opening, or no regular name on the other types, the first articulation is taken.
TEST (VariantPreviewTest, HiHatsPlayTheMiddleOpeningOthersTheirRegularArticulation)
{
    struct Case
    {
        int type;
        std::vector<std::string> articulations;
        int expected;
    };
    const Case cases[] = {
        {hihat, {"Closed", "EdgeOpen1", "EdgeOpen3", "EdgeOpen5"}, 2},
        {hihat, {"Closed", "EdgeOpen4", "EdgeOpen2"}, 1}, // sorted 2, 4: the upper middle
        {hihat, {"Closed", "EdgeOpen", "EdgeOpenX"}, 0},
        {snare, {"Rim", "Regular", "Default"}, 1},
        {snare, {"Rim", "Flam"}, 0},
        {kick, {"Soft", "Default"}, 1},
    };
    // The failure message names the second articulation, so each case needs at least two.
    for (const auto& c : cases)
        EXPECT_EQ (previewArticulation (c.type, variantOf (c.articulations)), c.expected)
            << c.articulations[1];
}

// Skipped takes count before distance does: in the last case the 101 to 127 layer would win as it
// does in the first, but it has no usable take, so the pick falls back to 1 to 60.
TEST (VariantPreviewTest, TheLayerNearestTheTypesLoudHitWinsAndTheHigherOneOnATie)
{
    struct Case
    {
        int type;
        std::vector<sampler::Piece::Layer> layers;
        int expected;
    };
    const Case cases[] = {
        {kick, {layerOf (1, 60), layerOf (61, 100), layerOf (101, 127)}, 2},
        {snare, {layerOf (1, 100), layerOf (121, 127)}, 1},
        {tom, {layerOf (1, 90), layerOf (110, 127)}, 1},
        {kick, {layerOf (1, 60), layerOf (101, 127, {true, true})}, 0}, // every take skipped
    };
    for (const auto& c : cases)
    {
        const auto pick = previewCell (c.type, variantOf ({"Default"}, c.layers));
        ASSERT_TRUE (pick.found);
        EXPECT_EQ (pick.layer, c.expected);
    }
    const auto pick = previewCell (kick, variantOf ({"Default"}, {layerOf (100, 127, {true, false})}));
    ASSERT_TRUE (pick.found);
    EXPECT_EQ (pick.robin, 1) << "the first take not skipped";
    EXPECT_EQ (previewStemFiles (variantOf ({"Default"}, {layerOf (100, 127, {true, false})}), pick),
               std::vector<std::string>{"100_1.wav"});
    // With no articulation, or with every take skipped, the result is marked as not found, so
    // callers must check found before using the indices.
    EXPECT_FALSE (previewCell (kick, variantOf ({})).found);
    EXPECT_FALSE (previewCell (kick, variantOf ({"Default"}, {layerOf (1, 127, {true})})).found);
}
} // namespace halvek::drums
