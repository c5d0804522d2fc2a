// Turning one stored block of a pack entry (PCM or FLAC) into float channels.
#pragma once

#include "sampler/samples/DecodeScratch.h"
#include "sampler/samples/SamplesFile.h"

#include <array>

namespace halvek::sampler
{
using ChannelOutputs = std::array<float*, 2>;

// Reads the stored (unsealed) bytes of block k into the scratch's block bytes.
bool readBlockBytes (const SamplesFile& pack, const SamplesFile::Entry& entry, int block, DecodeScratch& scratch);

// Each non-null output receives the block's frames of that channel. False for an unreadable or
// out-of-range block, a PCM block of the wrong length, an unknown codec, or a FLAC block that is
// not exactly one frame of the expected size and format.
bool decodeBlock (DecodeScratch& scratch, const SamplesFile& pack, const SamplesFile::Entry& entry, int block,
                  const ChannelOutputs& outputs);

// Decodes the FLAC frame held in the scratch's block bytes.
bool decodeFlacBlock (DecodeScratch& scratch, const SamplesFile::Entry& entry, int frames,
                      const ChannelOutputs& outputs);
} // namespace halvek::sampler
