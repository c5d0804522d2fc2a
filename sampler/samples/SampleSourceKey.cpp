// The remembered-location key of a sample source.
#include "sampler/samples/SampleSourceKey.h"

namespace halvek::sampler
{
std::string sampleSourceKey (const SampleSource& source)
{
    if (! source.id.empty())
        return source.id;
    return "folder:" + source.name + ":" + (source.probes.empty() ? std::string() : source.probes.front());
}
} // namespace halvek::sampler
