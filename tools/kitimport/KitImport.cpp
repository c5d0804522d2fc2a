// Converting a Hydrogen kit: read, plan, probe the samples, encode them on a few threads in kit
// order, and write the packed kit with its description, content record and skin.
#include "tools/kitimport/KitImport.h"

#include "core/platform/TextFile.h"
#include "sampler/samples/PackIdHex.h"
#include "tools/kitimport/DrumMaps.h"
#include "tools/kitimport/KitDocument.h"
#include "tools/kitimport/PackedKitWriter.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <deque>
#include <future>
#include <map>
#include <set>
#include <stdexcept>
#include <string_view>
#include <thread>
#include <tuple>

namespace halvek::tools::kitimport
{
namespace
{
// The loudest hit of a kit's drums peaks here: room for hits that sound together and for the mix.
constexpr double loudestHitDb = -8.0;

// A skin file larger than this is not a skin's (its images are a few hundred kilobytes).
constexpr std::uint64_t maxSkinFileBytes = 64ull * 1024 * 1024;

struct Entry
{
    std::string name;
    std::filesystem::path source;
    TakeShape shape;
};

double decibels (double gain)
{
    return gain > 1e-5 ? 20.0 * std::log10 (gain) : -100.0;
}

void addSkin (PackedKitWriter& writer, const std::filesystem::path& folder)
{
    std::error_code error;
    if (!std::filesystem::is_regular_file (folder / "skin.json", error))
        throw std::runtime_error ((folder / "skin.json").string() + ": cannot open");
    std::vector<std::filesystem::path> files;
    for (std::filesystem::recursive_directory_iterator it (folder, error), end; !error && it != end;
         it.increment (error))
        if (it->is_regular_file() && !it->is_symlink())
            files.push_back (it->path());
    if (error)
        throw std::runtime_error (folder.string() + ": cannot be read (" + error.message() + ")");
    std::sort (files.begin(), files.end());
    for (const auto& file : files)
    {
        const auto read = platform::readWholeFile (file.string(), maxSkinFileBytes);
        if (!read.bytes)
            throw std::runtime_error (read.error());
        writer.addFile ("skin/" + std::filesystem::relative (file, folder).generic_string(), *read.bytes);
    }
}
} // namespace

std::string kitFileName (const std::string& name)
{
    std::string out;
    for (const char c : name)
    {
        const auto u = (unsigned char)c;
        const bool kept = std::isalnum (u) != 0 || u >= 0x80 ||
                          std::string_view (" -_.,()+&'").find (c) != std::string_view::npos;
        out += kept ? c : '_';
    }
    const auto first = out.find_first_not_of (" .");
    const auto last = out.find_last_not_of (' ');
    return first == std::string::npos ? std::string() : out.substr (first, last - first + 1);
}

ImportReport importKit (const ImportOptions& options)
{
    const auto kit = readHydrogenKit (options.kitFolder);
    const auto given = options.name.empty() ? kit.name : options.name;
    const auto name = kitFileName (given);
    if (name.empty() || (!options.name.empty() && name != options.name))
        throw std::runtime_error (given +
                                  ": not usable as a kit name (letters, digits, blanks and -_.,()+&' only)");
    std::error_code error;
    std::filesystem::create_directories (options.outFolder, error);
    if (!std::filesystem::is_directory (options.outFolder))
        throw std::runtime_error (options.outFolder.string() + ": not a folder that can be written");
    ImportReport report;
    report.kitFile = options.outFolder / (name + ".hkit");
    if (std::filesystem::exists (std::filesystem::symlink_status (report.kitFile)) && !options.force)
        throw std::runtime_error (report.kitFile.string() + ": already exists (--force replaces it)");

    auto plan = planKit (kit);
    report.warnings = plan.warnings;

    // Every file's format first: a piece's stem is stereo when any of its files is, or when an
    // instrument of it is panned.
    std::map<std::filesystem::path, SourceFormat> formats;
    std::map<std::string, bool> stereo; // by piece id
    for (const auto& piece : plan.pieces)
        for (const auto& a : piece.articulations)
        {
            const auto& instrument = kit.instruments[a.instrument];
            bool& wide = stereo[piece.id];
            wide = wide || instrument.panLeft != instrument.panRight;
            for (const auto& layer : a.layers)
                for (const auto& take : layer.takes)
                {
                    const auto& file = instrument.layers[take.layer].file;
                    if (formats.count (file) == 0)
                        formats[file] = probeSample (file);
                    wide = wide || formats[file].channels == 2;
                }
        }

    // One pack entry for each file in each shape it is played in.
    std::vector<Entry> entries;
    std::map<std::tuple<std::filesystem::path, int, float, float>, std::size_t> entryOf;
    std::map<std::pair<std::size_t, std::size_t>, std::size_t> takeEntry; // (instrument, layer) -> entry
    std::set<std::string> names;
    for (const auto& piece : plan.pieces)
        for (const auto& a : piece.articulations)
        {
            const auto& instrument = kit.instruments[a.instrument];
            TakeShape shape;
            shape.channels = stereo[piece.id] ? 2 : 1;
            if (instrument.panLeft != instrument.panRight)
            {
                shape.leftGain = (float)instrument.panLeft;
                shape.rightGain = (float)instrument.panRight;
            }
            for (const auto& layer : a.layers)
                for (const auto& take : layer.takes)
                {
                    const auto& file = instrument.layers[take.layer].file;
                    const auto key = std::make_tuple (file, shape.channels, shape.leftGain, shape.rightGain);
                    if (entryOf.count (key) == 0)
                    {
                        auto entryName = piece.id + "/" + file.stem().string();
                        for (int k = 2; names.count (entryName) != 0; ++k)
                            entryName = piece.id + "/" + file.stem().string() + "-" + std::to_string (k);
                        names.insert (entryName);
                        entryOf[key] = entries.size();
                        entries.push_back ({entryName, file, shape});
                    }
                    takeEntry[{take.instrument, take.layer}] = entryOf[key];
                }
        }

    // Encoded a few at a time ahead of the writer, which takes them in order.
    PackedKitWriter writer (report.kitFile);
    const int threads =
        options.threads > 0 ? options.threads : (int)std::clamp (std::thread::hardware_concurrency(), 1u, 4u);
    std::deque<std::future<EncodedSample>> pending;
    std::size_t next = 0;
    const auto start = [&]
    {
        const auto& entry = entries[next++];
        pending.push_back (
            std::async (std::launch::async, [&entry]
                        { return encodeSample (entry.name, readSample (entry.source), entry.shape); }));
    };
    std::vector<float> peaks;
    while (next < entries.size() || !pending.empty())
    {
        while (next < entries.size() && (int)pending.size() < threads)
            start();
        auto sample = pending.front().get();
        pending.pop_front();
        const auto& blockPeaks = sample.fields.blockPeaks;
        peaks.push_back (blockPeaks.empty() ? 0.0f
                                            : *std::max_element (blockPeaks.begin(), blockPeaks.end()));
        writer.addSample (std::move (sample));
    }

    // An instrument whose samples are all silent holds a slot, not a sound (kits fill their unused
    // slots with an empty sample): it is left out.
    const auto silent = [&] (const PlannedPiece& piece)
    {
        for (const auto& a : piece.articulations)
            for (const auto& layer : a.layers)
                for (const auto& take : layer.takes)
                    if (peaks[takeEntry.at ({take.instrument, take.layer})] > 0.0f)
                        return false;
        return true;
    };
    const auto before = plan.pieces.size();
    std::erase_if (plan.pieces, silent);
    if (plan.pieces.empty())
        throw std::runtime_error ((options.kitFolder / "drumkit.xml").string() + ": every sample is silent");
    if (const auto left = before - plan.pieces.size(); left > 0)
        report.warnings.push_back (std::to_string (left) + " piece" + (left == 1 ? "" : "s") +
                                   " whose samples are silent left out");

    // A centred instrument's pan is a level; a panned one's is in its samples.
    const auto levelDb = [&] (const PlannedTake& take)
    {
        const auto& instrument = kit.instruments[take.instrument];
        const auto& layer = instrument.layers[take.layer];
        const double pan = instrument.panLeft == instrument.panRight ? instrument.panLeft : 1.0;
        return decibels (layer.gain * instrument.volume * instrument.gain * pan);
    };
    // Every take moves by one trim, so the kit keeps its own balance, and the kits converted sound
    // alike: the trim is set by the drums (kick, snares, toms), not by one hot percussion or cymbal
    // take, which would leave the whole kit quiet. A take of another piece that would still peak
    // above loudestHitDb is brought down to it.
    std::map<std::pair<std::size_t, std::size_t>, bool> isDrum;
    for (const auto& piece : plan.pieces)
        for (const auto& a : piece.articulations)
            for (const auto& layer : a.layers)
                for (const auto& take : layer.takes)
                    isDrum[{take.instrument, take.layer}] =
                        piece.kind == Kind::kick || piece.kind == Kind::snare || piece.kind == Kind::tom;
    const auto peakDb = [&] (const std::pair<std::size_t, std::size_t>& take) {
        return decibels (peaks[takeEntry.at (take)]) + levelDb ({take.first, take.second});
    };
    double loudest = -200.0, loudestDrum = -200.0;
    for (const auto& [take, drum] : isDrum)
    {
        loudest = std::max (loudest, peakDb (take));
        if (drum)
            loudestDrum = std::max (loudestDrum, peakDb (take));
    }
    const double reference = loudestDrum > -200.0 ? loudestDrum : loudest;
    const double kitTrimDb =
        reference > loudestHitDb ? std::round ((loudestHitDb - reference) * 10.0) / 10.0 : 0.0;
    const auto takeTrimDb = [&] (const PlannedTake& take) {
        return std::min (kitTrimDb, loudestHitDb - peakDb ({take.instrument, take.layer}));
    };

    DocumentInputs inputs;
    inputs.name = name;
    inputs.packIdHex = sampler::packIdHex (writer.packId());
    inputs.stereo = [&] (const PlannedPiece& piece) { return stereo[piece.id]; };
    inputs.take = [&] (const PlannedTake& take)
    {
        const auto& layer = kit.instruments[take.instrument].layers[take.layer];
        const double trim = std::round ((levelDb (take) + takeTrimDb (take)) * 100.0) / 100.0;
        return TakeEntry{entries[takeEntry.at ({take.instrument, take.layer})].name, trim,
                         layer.pitch * 100.0};
    };
    const auto document = kitDocument (plan, inputs);
    writer.addFile ("kit", document.dump (1));
    writer.addFile ("content.json", contentRecord (kit, name, options.contentVersion).dump (2));
    if (!options.skinFolder.empty())
        addSkin (writer, options.skinFolder);
    writer.finish();

    report.pieces = (int)plan.pieces.size();
    report.triggers = (int)triggerIds (plan).size();
    report.samples = (int)entries.size();
    return report;
}
} // namespace halvek::tools::kitimport
