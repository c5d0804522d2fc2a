// The decoding scratch's FLAC decoder and the per-thread scratch.
#include "sampler/samples/DecodeScratch.h"

namespace halvek::sampler
{
DecodeScratch::~DecodeScratch()
{
    if (decoder != nullptr)
        FLAC__stream_decoder_delete (decoder);
}

DecodeScratch& DecodeScratch::forThisThread()
{
    thread_local DecodeScratch scratch;
    return scratch;
}
} // namespace halvek::sampler
