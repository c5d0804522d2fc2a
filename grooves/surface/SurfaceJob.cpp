// The bodies of the kit surface's piece and audition threads, and what they build.
#include "grooves/surface/SurfaceJob.h"
#include "grooves/surface/VariantPreview.h"

#include "sampler/engine/Engine.h"
#include "sampler/samples/SampleData.h"
#include "sampler/samples/WavReader.h"

#include <algorithm>
#include <cmath>
#include <stdexcept>
#include <sys/stat.h>

namespace halvek::drums
{
namespace
{
// Every non-empty file entry of the variant with its place in the prepared piece's tree.
template <typename Visit> void forEachFile (const sampler::Piece::Variant& variant, Visit&& visit)
{
    // Empty entries are skipped but still use up their index, so k keeps naming the same stem.
    // missingVariantFiles looks up the prepared tree with these indices unchanged, so both trees
    // have to keep the same order.
    for (std::size_t a = 0; a < variant.articulations.size(); ++a)
        for (std::size_t b = 0; b < variant.articulations[a].alterations.size(); ++b)
        {
            const auto& layers = variant.articulations[a].alterations[b].layers;
            for (std::size_t l = 0; l < layers.size(); ++l)
                for (std::size_t t = 0; t < layers[l].robins.size(); ++t)
                {
                    const auto& files = layers[l].robins[t].files;
                    for (std::size_t k = 0; k < files.size(); ++k)
                        if (!files[k].empty())
                            visit (files[k], a, b, l, t, k);
                }
        }
}

// Follows only the first entry on each level and gives null when a level is empty. That is enough
// for a user piece, where each entry names the same file.
const sampler::SampleData* firstSample (const sampler::PreparedPiece& prepared)
{
    if (prepared.articulations.empty() || prepared.articulations[0].alterations.empty())
        return nullptr;
    const auto& layers = prepared.articulations[0].alterations[0].layers;
    if (layers.empty() || layers[0].takes.empty() || layers[0].takes[0].samples.empty())
        return nullptr;
    return layers[0].takes[0].samples[0].sample;
}
} // namespace

// Destroying a std::thread that is still joinable ends the program, and the body writes into this
// job until it sets `done`, so the members have to outlive it.
PieceJob::~PieceJob()
{
    if (thread.joinable())
        thread.join();
}

// Waits for the same reasons as PieceJob: runAuditionJob holds a reference to this object.
AuditionJob::~AuditionJob()
{
    if (thread.joinable())
        thread.join();
}

// Counts places, not distinct files: a file named by two stems counts twice.
std::int32_t variantFileCount (const sampler::Piece::Variant& variant)
{
    std::int32_t count = 0;
    forEachFile (variant, [&count] (const std::string&, auto...) { ++count; });
    return count;
}

std::vector<std::string> missingVariantFiles (const sampler::Piece::Variant& variant,
                                              const sampler::PreparedPiece& prepared)
{
    std::vector<std::string> missing;
    forEachFile (
        variant,
        [&] (const std::string& name, std::size_t a, std::size_t b, std::size_t l, std::size_t t,
             std::size_t k)
        {
            // A place that the prepared tree doesn't have counts as missing, just like one with a
            // null sample. A file name used in several such places is listed once for each.
            const sampler::SampleData* sample = nullptr;
            if (a < prepared.articulations.size() && b < prepared.articulations[a].alterations.size())
            {
                const auto& layers = prepared.articulations[a].alterations[b].layers;
                if (l < layers.size() && t < layers[l].takes.size() && k < layers[l].takes[t].samples.size())
                    sample = layers[l].takes[t].samples[k].sample;
            }
            if (sample == nullptr)
                missing.push_back (name);
        });
    return missing;
}

std::vector<float> sampleOverview (const sampler::SampleData& sample)
{
    const auto frames = std::max (sample.frames, 0);
    // Rounding up gives a partial last block its own value: 256 frames give 511 / 256 = 1 value,
    // 257 frames give 512 / 256 = 2.
    std::vector<float> peaks ((std::size_t) ((frames + 255) / 256), 0.0f);
    if (frames == 0)
        return peaks;
    for (const auto& channel : sampler::SampleData::decodeFrames (sample, frames))
        for (std::size_t i = 0; i < channel.size(); ++i)
            peaks[i / 256] = std::max (peaks[i / 256], std::abs (channel[i]));
    return peaks;
}

void checkUserSampleFile (const std::string& path)
{
    struct stat info = {};
    if (path.empty() || ::stat (path.c_str(), &info) != 0)
        throw std::runtime_error (path + ": no such file");
    // Reading a pipe or a device could block or never end, and its reported size says nothing
    // about that, so the size check below makes sense only for regular files.
    if (!S_ISREG (info.st_mode))
        throw std::runtime_error (path + ": not a regular file");
    if ((std::uint64_t)info.st_size > sampler::WavReader::maxFileBytes)
    {
        const auto cap = std::to_string (sampler::WavReader::maxFileBytes);
        throw std::runtime_error (path + ": too large to read (" + std::to_string (info.st_size) +
                                  " bytes, at most " + cap + ")");
    }
}

std::unique_ptr<sampler::PreparedPiece> buildUserPiece (const sampler::Engine& engine, int piece,
                                                        const std::string& path, SampleOverview& overview)
{
    const auto& kit = *engine.kit;
    const auto& kitPiece = kit.pieces[(std::size_t)piece];
    if (kitPiece.stems.empty())
        throw std::runtime_error (path + ": the piece has no microphone stems");
    checkUserSampleFile (path);
    // Loading comes before the record is built, so a file that can't be loaded ends the job here
    // with the pool's own error.
    engine.pool->get (path); // loads the file or finds it loaded; the pool keeps the data

    sampler::Piece::Variant record;
    record.id = "user";
    record.name = path;
    // Each choice is an articulation name with an alteration label. Choices that share a name
    // share one articulation: ("A", "x") and ("A", "y") give a single "A" with alterations "x" and
    // "y".
    for (const auto& choice : engine.articulationChoices (piece))
    {
        const auto& [name, label] = choice;
        auto articulation = std::find_if (record.articulations.begin(), record.articulations.end(),
                                          [&choice] (const auto& a) { return a.id == choice.first; });
        if (articulation == record.articulations.end())
        {
            auto& added = record.articulations.emplace_back();
            added.id = name;
            added.name = name;
            // emplace_back may have moved the vector's storage, so the iterator is taken anew
            // before it is used below.
            articulation = record.articulations.end() - 1;
        }
        sampler::Piece::Robin robin;
        // One entry per stem, all with the same path, so the file is heard on each of them.
        robin.files.assign (kitPiece.stems.size(), path);
        sampler::Piece::Layer layer;
        layer.low = 1;
        layer.high = 127;
        layer.robins.push_back (std::move (robin));
        sampler::Piece::Alteration alteration;
        alteration.id = label;
        alteration.layers.push_back (std::move (layer));
        articulation->alterations.push_back (std::move (alteration));
    }

    auto prepared = sampler::Engine::buildPiece (*engine.pool, kit, piece, -1, record,
                                                 engine.settings.sampleRate, 16, false);
    if (engine.settings.naturalPitch)
        engine.measurePiece (*prepared, kitPiece);

    // Cleared first, so a piece without a first sample leaves an empty overview and not the values
    // the caller passed in.
    overview = {};
    if (const auto* sample = firstSample (*prepared))
    {
        overview.peaks = sampleOverview (*sample);
        overview.sampleRate = sample->rate;
        overview.frames = sample->frames;
    }
    return prepared;
}

// No exception may leave a thread's function, as that would end the program. It is kept in the job
// instead, and errorText can turn it into words after the join.
void runPieceJob (PieceJob& job, const sampler::Engine& engine, const PieceJobSeam& seam)
{
    try
    {
        // Inside the try, so an exception from the seam is stored like a failed build.
        if (seam)
            seam (job);
        if (job.user)
            job.result = buildUserPiece (engine, job.piece, job.path, job.overview);
        else
        {
            job.result = engine.prepare (job.piece, job.variant, false);
            const auto& variant =
                engine.kit->pieces[(std::size_t)job.piece].variants[(std::size_t)job.variant];
            // Files without data don't fail the job: the piece is still delivered, with their
            // names beside it.
            job.missing = missingVariantFiles (variant, *job.result);
        }
    }
    catch (...)
    {
        // A step after the build may throw with the result already set; dropping it means a job
        // never carries both a piece and an error.
        job.result.reset();
        job.error = std::current_exception();
    }
    // Has to stay last on both paths. The exchange is sequentially consistent, so a thread that
    // reads true here also sees the writes above.
    job.done.exchange (true);
}

void runAuditionJob (AuditionJob& job, const sampler::Engine& engine)
{
    try
    {
        job.result = buildPreviewPiece (engine, job.piece, job.variant);
    }
    catch (...)
    {
        job.result.reset(); // a preview that cannot be built is simply not heard
    }
    job.done.exchange (true);
}

// A null pointer throws nothing and, like an exception of a non-standard type, ends at the last
// line.
std::string errorText (const std::exception_ptr& error)
{
    try
    {
        if (error)
            std::rethrow_exception (error);
    }
    catch (const std::exception& e)
    {
        return e.what();
    }
    catch (...)
    {
    }
    return "unknown error";
}
} // namespace halvek::drums
