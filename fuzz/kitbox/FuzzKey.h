// A fixed, public key for fuzzing only: the seeds are sealed with it and the container fuzzer
// puts it on its key ring, so that the fuzzer reaches the sealed paths. It opens no real content.
#pragma once

#include "kit/seal/ContentKey.h"

namespace halvek::fuzz
{
inline sampler::ContentKey fuzzingKey()
{
    sampler::ContentKey key;
    key.words = { 0x6b63616279746966ull, 0x7a7a75667a7a7566ull, 0x3130393837363534ull, 0x0102030405060708ull };
    return key;
}
} // namespace halvek::fuzz
