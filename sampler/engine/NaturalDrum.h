// What the natural pitch method needs of one prepared kick, snare or tom piece: its stem channels
// and their kinds, the decay analysis of every take (stored or measured), the fundamental and the
// slot bank its natural voices play from. Built on a preparation thread, immutable once published.
#pragma once

#include "kit/record/KitDescription.h"
#include "sampler/engine/Cell.h"
#include "sampler/engine/PreparedDrum.h"
#include "sampler/engine/SlotBank.h"
#include "sampler/samples/MeasureCache.h"

#include <cstdint>
#include <memory>
#include <vector>

namespace halvek::sampler
{
class LoadWorkers;
class Streamer;
class StreamPool;

enum class ChannelKind : std::uint8_t
{
    close,
    overhead,
    room,
};

class NaturalPiece
{
public:
    NaturalPiece() = default;
    ~NaturalPiece();
    NaturalPiece (const NaturalPiece&) = delete;
    NaturalPiece& operator= (const NaturalPiece&) = delete;

    // Throws what decoding a take throws; nothing of the piece survives a failure. The cells of a
    // piece measured at load are made on `workers` (null: on the calling thread), in any order.
    // With a measure cache, a piece measured at load whose takes' fingerprint matches the cache's
    // analysis takes that analysis instead of decoding its takes (the same slots to the bit), and
    // a piece measured afresh leaves its analysis there.
    static std::shared_ptr<NaturalPiece> build (const KitDescription& kit, int pieceIndex,
                                                const PreparedPiece& prepared, Streamer* streamer,
                                                const SincChooser& chooser, double rate,
                                                StreamPool* streamPool, LoadWorkers* workers = nullptr,
                                                drums::MeasureCache* cache = nullptr);

    StemChannels stemChannels;
    std::vector<std::vector<std::vector<std::int32_t>>> groupIndex; // articulation, alteration, layer
    NaturalSettings settings;
    double fundamentalHz = 0.0;
    std::unique_ptr<SlotBank> bank;
    bool analysedAtLoad = false;
    std::vector<ChannelKind> channelKinds; // per stem channel, for reports
};

// The kind of a stem's channels: its role, else the id of its bus ("room", "oh", else close).
ChannelKind stemChannelKind (const KitDescription& kit, const Piece::Stem& stem);

// The settings the natural build gives a piece of this role and these channel kinds.
NaturalSettings naturalSettingsFor (PieceRole role, const std::vector<ChannelKind>& kinds,
                                    double fundamentalHz);

// 64-bit FNV-1a over the piece's role, stems and the variant's take tree.
std::uint64_t naturalFingerprint (const KitDescription& kit, const Piece& piece, int variantIndex);

// 64-bit FNV-1a over everything a natural analysis at load reads: the piece's fingerprint, the
// stem channels and their kinds, the engine rate, and per take every sample's file, stamps, length,
// format, head and speed. Zero when a sample lacks its stamps (its analysis is never cached).
std::uint64_t naturalTakesFingerprint (const KitDescription& kit, const Piece& piece, int variantIndex,
                                       const StemChannels& stemChannels,
                                       const std::vector<ChannelKind>& kinds,
                                       const std::vector<const PreparedPiece::Take*>& takes, double rate);

// The stored analysis under "<piece>/<variant>" whose fingerprint matches the kit as loaded.
const PieceFacts* findNaturalFacts (const KitDescription& kit, const Piece& piece, int variantIndex);

// The scanned fundamental of the middle layer's first take on the first close stem, or 0.
double tomFundamental (const PreparedPiece& prepared, const Piece& piece);
} // namespace halvek::sampler
