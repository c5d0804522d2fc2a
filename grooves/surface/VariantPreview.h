// What a variant preview plays: one sound of the variant (a middle opening for hi-hats, the
// "Regular" or "Default" articulation otherwise, the layer nearest a loud hit of the piece's
// type, its first usable take), whether its sample files are there, and the piece built from that
// one sound alone. Pure functions of the kit record and the engine; safe on a worker thread.
#pragma once

#include "sampler/engine/Engine.h"

#include <memory>
#include <string>
#include <vector>

namespace halvek::drums
{
struct PreviewPick
{
    int articulation = 0;
    int alteration = 0;
    int layer = 0;
    int robin = 0;
    bool found = false;
};

// The number after "EdgeOpen" when only digits follow (0 for none); 0 for any other name.
int edgeOpenness (const std::string& articulationName);
// The articulation a preview plays for the piece type (PieceRole as a number).
int previewArticulation (int pieceType, const sampler::Piece::Variant& variant);
PreviewPick previewCell (int pieceType, const sampler::Piece::Variant& variant);
// The picked take's non-empty file names, in stem order.
std::vector<std::string> previewStemFiles (const sampler::Piece::Variant& variant, const PreviewPick& pick);
// A path inside a sample pack or packed kit asks the pack; any other path the disk.
bool sampleFileExists (sampler::SamplePool& pool, const std::string& resolvedPath);
// The piece and variant exist, a sound is picked and each of its files exists.
bool canPreviewVariant (const sampler::Engine& engine, int pieceIndex, int variantIndex);
// The playable piece of the picked sound alone; none when it cannot be previewed or a file of the
// sound did not load.
std::unique_ptr<sampler::PreparedPiece> buildPreviewPiece (const sampler::Engine& engine, int pieceIndex,
                                                           int variantIndex);
} // namespace halvek::drums
