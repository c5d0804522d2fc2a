// Picking and building the one sound of a variant preview.
#include "grooves/surface/VariantPreview.h"

#include "kit/reader/SamplePath.h"
#include "sampler/samples/SamplesFile.h"
#include "sampler/samples/SplitPackPath.h"

#include <algorithm>
#include <filesystem>

namespace halvek::drums
{
namespace
{
// A robin counts when it is not marked skip and names at least one file. previewCell uses this
// test both to accept a layer and to choose the robin in it, so an accepted layer has one to give.
bool usableRobin (const sampler::Piece::Robin& robin)
{
    return !robin.skip &&
           std::any_of (robin.files.begin(), robin.files.end(), [] (const auto& f) { return !f.empty(); });
}

// The velocity previewCell aims for when it compares layer ranges; a type not listed gets 100.
int targetVelocity (int pieceType)
{
    switch (pieceType)
    {
    case 0:
        return 115;
    case 1:
        return 120;
    case 2:
        return 100;
    case 3:
    case 4:
    case 5:
        return 105;
    default:
        return 100;
    }
}

// Checks both indices against the kit and returns null when either is out of range. `type` is
// written only on success, so test the pointer first. The result points into the engine's kit; the
// caller does not own it.
const sampler::Piece::Variant* variantAt (const sampler::Engine& engine, int pieceIndex, int variantIndex,
                                          int& type)
{
    const auto& pieces = engine.kit->pieces;
    if (pieceIndex < 0 || pieceIndex >= static_cast<int> (pieces.size()))
        return nullptr;
    const auto& piece = pieces[static_cast<std::size_t> (pieceIndex)];
    if (variantIndex < 0 || variantIndex >= static_cast<int> (piece.variants.size()))
        return nullptr;
    type = static_cast<int> (piece.role);
    return &piece.variants[static_cast<std::size_t> (variantIndex)];
}
} // namespace

int edgeOpenness (const std::string& name)
{
    static const std::string prefix = "EdgeOpen";
    if (!name.starts_with (prefix))
        return 0;
    int value = 0;
    for (std::size_t i = prefix.size(); i < name.size(); ++i)
    {
        if (name[i] < '0' || name[i] > '9')
            return 0;
        // The cap keeps the next multiplication by ten well inside int, however many digits the
        // name has.
        value = std::min (value * 10 + (name[i] - '0'), 1000000);
    }
    return value;
}

// The fallback is index 0 even for a variant without articulations, so previewCell rules out an
// empty list before it calls this and indexes with the result.
int previewArticulation (int pieceType, const sampler::Piece::Variant& variant)
{
    const auto& articulations = variant.articulations;
    if (pieceType == static_cast<int> (sampler::PieceRole::hihat))
    {
        std::vector<std::pair<int, int>> open;
        for (int i = 0; i < static_cast<int> (articulations.size()); ++i)
            if (const int openness = edgeOpenness (articulations[static_cast<std::size_t> (i)].id);
                openness > 0)
                open.emplace_back (openness, i);
        if (open.empty())
            return 0;
        std::sort (open.begin(), open.end());
        // With an even count this is the upper of the two middle entries: openings 1, 2, 3 and 4
        // give position 4 / 2 = 2, which is opening 3. The pair's second value leads back to the
        // unsorted list.
        return open[open.size() / 2].second;
    }
    for (int i = 0; i < static_cast<int> (articulations.size()); ++i)
        if (const auto& id = articulations[static_cast<std::size_t> (i)].id;
            id == "Regular" || id == "Default")
            return i;
    return 0;
}

PreviewPick previewCell (int pieceType, const sampler::Piece::Variant& variant)
{
    PreviewPick pick;
    if (variant.articulations.empty())
        return pick;
    pick.articulation = previewArticulation (pieceType, variant);
    const auto& articulation = variant.articulations[static_cast<std::size_t> (pick.articulation)];
    if (articulation.alterations.empty())
        return pick;
    const int target = targetVelocity (pieceType);
    const auto& layers = articulation.alterations[0].layers;
    int best = -1, bestDistance = 0;
    for (int i = 0; i < static_cast<int> (layers.size()); ++i)
    {
        const auto& layer = layers[static_cast<std::size_t> (i)];
        if (std::none_of (layer.robins.begin(), layer.robins.end(), usableRobin))
            continue;
        // Zero inside the layer's range, otherwise the gap to the nearer bound: for target 115, a
        // layer of 1 to 100 is 15 away and one of 101 to 127 is 0 away.
        const int distance = target < layer.low    ? layer.low - target
                             : target > layer.high ? target - layer.high
                                                   : 0;
        // On equal distance the higher low bound wins: for target 100, ranges 1 to 127 and 90 to
        // 110 both give 0 and the second is taken. If the low bounds are equal too, the earlier
        // layer stays.
        if (best < 0 || distance < bestDistance ||
            (distance == bestDistance && layer.low > layers[static_cast<std::size_t> (best)].low))
        {
            best = i;
            bestDistance = distance;
        }
    }
    if (best < 0)
        return pick;
    const auto& robins = layers[static_cast<std::size_t> (best)].robins;
    const auto robin = std::find_if (robins.begin(), robins.end(), usableRobin);
    pick.layer = best;
    pick.robin = static_cast<int> (robin - robins.begin());
    pick.found = true;
    return pick;
}

std::vector<std::string> previewStemFiles (const sampler::Piece::Variant& variant, const PreviewPick& pick)
{
    std::vector<std::string> files;
    if (!pick.found)
        return files;
    const auto& robin = variant.articulations[static_cast<std::size_t> (pick.articulation)]
                            .alterations[static_cast<std::size_t> (pick.alteration)]
                            .layers[static_cast<std::size_t> (pick.layer)]
                            .robins[static_cast<std::size_t> (pick.robin)];
    for (const auto& file : robin.files)
        if (!file.empty())
            files.push_back (file);
    return files;
}

bool sampleFileExists (sampler::SamplePool& pool, const std::string& resolvedPath)
{
    std::string pack, entry;
    if (sampler::splitPackPath (resolvedPath, pack, entry))
    {
        try
        {
            // A standard exception from opening or searching the pack is turned into "not there",
            // so callers get a plain answer.
            const auto file = pool.openPack (pack);
            return file != nullptr && file->find (entry).has_value();
        }
        catch (const std::exception&)
        {
            return false;
        }
    }
    std::error_code error;
    // The error_code overload does not throw on a failed query; such a path counts as missing.
    return std::filesystem::is_regular_file (resolvedPath, error);
}

bool canPreviewVariant (const sampler::Engine& engine, int pieceIndex, int variantIndex)
{
    int type = 0;
    const auto* variant = variantAt (engine, pieceIndex, variantIndex, type);
    if (variant == nullptr)
        return false;
    const auto pick = previewCell (type, *variant);
    if (!pick.found)
        return false;
    for (const auto& file : previewStemFiles (*variant, pick))
        if (!sampleFileExists (*engine.pool, sampler::resolveSamplePath (*engine.kit, file)))
            return false;
    return true;
}

std::unique_ptr<sampler::PreparedPiece> buildPreviewPiece (const sampler::Engine& engine, int pieceIndex,
                                                           int variantIndex)
{
    // This check also guards the lines below: once it passes, variantAt is not null and the pick
    // is found, so both can be used directly.
    if (!canPreviewVariant (engine, pieceIndex, variantIndex))
        return nullptr;
    int type = 0;
    const auto& variant = *variantAt (engine, pieceIndex, variantIndex, type);
    const auto pick = previewCell (type, variant);
    const auto& articulation = variant.articulations[static_cast<std::size_t> (pick.articulation)];
    const auto& alteration = articulation.alterations[static_cast<std::size_t> (pick.alteration)];
    const auto& layer = alteration.layers[static_cast<std::size_t> (pick.layer)];
    const auto& robin = layer.robins[static_cast<std::size_t> (pick.robin)];

    // The variant reduced to the one sound: its own data, one articulation of one alteration of
    // one layer of one take.
    auto reduced = variant;
    auto oneArticulation = articulation;
    auto oneAlteration = alteration;
    auto oneLayer = layer;
    // Filled from the inside out, because each assignment copies the level below it; a later
    // change to oneLayer would not reach reduced.
    oneLayer.robins = {robin};
    oneAlteration.layers = {oneLayer};
    oneArticulation.alterations = {oneAlteration};
    reduced.articulations = {oneArticulation};

    auto built = sampler::Engine::buildPiece (*engine.pool, *engine.kit, pieceIndex, variantIndex, reduced,
                                              engine.settings.sampleRate, 16, false);
    // The reduced variant has one entry per level, so the result is read at index 0 throughout,
    // not at the picked indices.
    if (built == nullptr || built->samples.empty() || built->samples[0].empty() ||
        built->samples[0][0].empty() || built->samples[0][0][0].takes.empty())
        return nullptr;
    const auto& loaded = built->samples[0][0][0].takes[0].files;
    // Loaded files are matched to the robin's names by stem index. A stem without a name may have
    // nothing loaded, but one named stem that is absent or null rejects the whole piece.
    for (std::size_t stem = 0; stem < robin.files.size(); ++stem)
        if (!robin.files[stem].empty() && (stem >= loaded.size() || loaded[stem] == nullptr))
            return nullptr;
    return built;
}
} // namespace halvek::drums
