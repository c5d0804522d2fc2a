// Makes sure libsodium is initialised before the seal code calls it (internal to the seal).
#pragma once

namespace halvek::sampler::detail
{
void ensureSodium();
}
