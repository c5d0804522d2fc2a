// The background jobs of the kit surface: one piece job (a variant or a user sample) or one audition
// builds a prepared piece on a thread of its own. The thread writes the result fields and then, as
// its last action, sets `done`; the message thread reads them only after it saw `done` and joined.
#pragma once

#include "kit/record/DrumRecord.h"
#include "sampler/engine/PreparedDrum.h"

#include <atomic>
#include <cstdint>
#include <exception>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace halvek::sampler
{
class Engine;
struct SampleData;
} // namespace halvek::sampler

namespace halvek::drums
{
// One queued request: a variant (variant >= 0) or a user sample (user; an empty path removes it).
struct PieceRequest
{
    std::int32_t piece = -1;
    std::int32_t variant = -1;
    bool user = false;
    std::string path;
};

// The waveform overview of a user sample and the facts the skin derives its play position from.
struct SampleOverview
{
    std::vector<float> peaks;
    double sampleRate = 0.0;
    std::int32_t frames = 0;
};

struct PieceJob
{
    PieceJob() = default;
    // Joins a thread that was never handed over; the surface only destroys joined jobs.
    ~PieceJob();
    PieceJob (const PieceJob&) = delete;
    PieceJob& operator= (const PieceJob&) = delete;

    std::int32_t generation = -1;
    std::int32_t piece = -1;
    std::int32_t variant = -1;
    bool user = false;
    bool cancelled = false; // the piece was silenced meanwhile: the result is dropped
    std::string path;
    std::string pieceName;
    std::vector<std::string> missing; // file names of the variant that gave no sample data
    std::int32_t fileCount = 0;
    std::int32_t filesAtStart = 0;
    double megabytesAtStart = 0.0;
    std::thread thread;
    std::atomic<bool> done{false};
    std::unique_ptr<sampler::PreparedPiece> result;
    SampleOverview overview; // user-sample jobs
    std::exception_ptr error;
};

struct AuditionJob
{
    AuditionJob() = default;
    ~AuditionJob();
    AuditionJob (const AuditionJob&) = delete;
    AuditionJob& operator= (const AuditionJob&) = delete;

    std::int32_t generation = -1;
    std::int32_t auditionId = 0;
    std::int32_t piece = -1;
    std::int32_t variant = -1;
    std::thread thread;
    std::atomic<bool> done{false};
    std::unique_ptr<sampler::PreparedPiece> result;
};

// Runs on the job thread before the build; a test seam that may hold the job or throw.
using PieceJobSeam = std::function<void (const PieceJob&)>;

// Job threads: build the piece, store the result or the exception, then set `done`.
void runPieceJob (PieceJob& job, const sampler::Engine& engine, const PieceJobSeam& seam = {});
void runAuditionJob (AuditionJob& job, const sampler::Engine& engine);

// The number of non-empty file entries of the variant (every stem of every take of every layer of
// every alteration of every articulation).
std::int32_t variantFileCount (const sampler::Piece::Variant& variant);

// The file names of the variant whose entry in the prepared piece has no sample data.
std::vector<std::string> missingVariantFiles (const sampler::Piece::Variant& variant,
                                              const sampler::PreparedPiece& prepared);

// A user sample's path comes from sessions and presets, which are outside input: it is opened
// only when it names a regular file (links followed) of at most the sample reader's whole-file
// cap. Throws "<path>: <problem>" otherwise.
void checkUserSampleFile (const std::string& path);

// A piece that plays the file at `path` for every articulation the kit's triggers ask of it, on
// every microphone stem. Throws the refusal of `checkUserSampleFile`, the pool's error for an
// unreadable file, and
// "<path>: the piece has no microphone stems" for a piece without stems.
std::unique_ptr<sampler::PreparedPiece> buildUserPiece (const sampler::Engine& engine, int piece,
                                                        const std::string& path, SampleOverview& overview);

// ceil(frames / 256) values: the largest magnitude over every channel of each 256 frames.
std::vector<float> sampleOverview (const sampler::SampleData& sample);

// "unknown error" unless the exception is a standard one, then its what() text.
std::string errorText (const std::exception_ptr& error);
} // namespace halvek::drums
