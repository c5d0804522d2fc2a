// reverbir: renders a unit impulse through a reverb insert at its settings and writes the stereo
// response as a 32-bit float WAV file; prints each channel's energy and its broadband RT60 from
// Schroeder integration (T30: the fit between -5 and -35 dB).
#include "core/platform/ProgramArguments.h"
#include "core/platform/TextFile.h"
#include "fx/catalogue/InsertCatalogue.h"
#include "fx/reverb/AudioAssetLoading.h"
#include "fx/reverb/FdnReverb.h"
#include "fx/reverb/IrReverb.h"

#include <juce_audio_formats/juce_audio_formats.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <map>
#include <stdexcept>
#include <string>
#include <vector>

namespace
{
using halvek::fx::FdnReverb;
using halvek::fx::IrReverb;

constexpr const char* usageText =
    "usage: reverbir reverb|ir_reverb [id=value ...] [--asset FILE] [--rate R] OUT.wav";

// Returns the value main passes on as exit code 2, which keeps bad arguments apart from the 1 that
// a caught exception gives.
int usage()
{
    std::fprintf (stderr, "%s\n", usageText);
    return 2;
}

// Integrates the squared samples backwards, fits a straight line by least squares to the part
// between -5 and -35 dB, and extends its slope to a 60 dB fall: a slope of -30 dB per second gives
// 2.0 s. Returns 0 for silence, for fewer than two points in that range, or for a slope that does
// not fall.
double schroederRt60 (const std::vector<float>& x, double rate)
{
    std::vector<double> curve (x.size());
    double sum = 0.0;
    // The test comes before the decrement, so the unsigned index reaches 0 without wrapping. Each
    // entry ends up as the energy from that sample to the end, and the final sum equals curve[0],
    // the 0 dB reference used below.
    for (std::size_t i = x.size(); i-- > 0;)
        curve[i] = (sum += (double)x[i] * x[i]);
    if (sum <= 0.0)
        return 0.0;
    double sx = 0, sy = 0, sxx = 0, sxy = 0;
    int n = 0;
    for (std::size_t i = 0; i < curve.size(); ++i)
    {
        // The curve never rises, so the first point below -35 dB ends the scan. Trailing zero
        // samples give minus infinity here and leave the loop before they can spoil the sums.
        const double db = 10.0 * std::log10 (curve[i] / sum);
        if (db > -5.0)
            continue;
        if (db < -35.0)
            break;
        const double t = (double)i / rate;
        sx += t;
        sy += db;
        sxx += t * t;
        sxy += t * db;
        ++n;
    }
    if (n < 2)
        return 0.0;
    // With at least two distinct times the denominator is above zero. The slope is in dB per
    // second because t is in seconds.
    const double slope = (n * sxy - sx * sy) / (n * sxx - sx * sx);
    return slope < 0.0 ? -60.0 / slope : 0.0;
}

juce::File fileArgument (const std::string& path)
{
    return juce::File::getCurrentWorkingDirectory().getChildFile (juce::String (path));
}

// Renders in place: the buffers start as a unit impulse at sample 0 of both channels and are
// overwritten with the response. Needs a length of at least 1 and a reverb already prepared for
// two channels and blocks of 4096.
template <typename Reverb> std::vector<std::vector<float>> renderImpulse (Reverb& reverb, int length)
{
    std::vector<std::vector<float>> out (2, std::vector<float> ((std::size_t)length, 0.0f));
    out[0][0] = out[1][0] = 1.0f;
    for (int offset = 0; offset < length; offset += 4096)
    {
        float* channels[] = {out[0].data() + offset, out[1].data() + offset};
        // The last block takes what is left, so a length of 10000 runs as 4096, 4096 and 1808
        // samples.
        reverb.process (channels, 2, std::min (4096, length - offset));
    }
    return out;
}

void writeWav (const juce::File& file, const std::vector<std::vector<float>>& channels, double rate)
{
    const auto path = file.getFullPathName().toStdString();
    // A juce::FileOutputStream on an existing file starts at its end, so without this the new WAV
    // would be appended to the old contents.
    file.deleteFile();
    auto stream = std::make_unique<juce::FileOutputStream> (file);
    if (!stream->openedOk())
        throw std::runtime_error (path + ": cannot be written");
    juce::WavAudioFormat format;
    std::unique_ptr<juce::AudioFormatWriter> writer (
        format.createWriterFor (stream.get(), rate, 2, 32, {}, 0));
    if (writer == nullptr)
        throw std::runtime_error (path + ": cannot be written");
    // The writer takes over the stream only when its creation succeeds. Releasing after the null
    // check means the stream has exactly one owner on either path.
    stream.release();
    const float* pointers[] = {channels[0].data(), channels[1].data(), nullptr};
    if (!writer->writeFromFloatArrays (pointers, 2, (int)channels[0].size()))
        throw std::runtime_error (path + ": cannot be written");
}
} // namespace

int main (int argc, char** argv)
{
    // A result of zero or more ends the program with that exit code; a negative one lets it go on.
    if (const int code =
            halvek::platform::checkProgramArguments (argc, argv, {usageText, {}, {"--rate", "--asset"}});
        code >= 0)
        return code;
    if (argc < 3)
        return usage();
    const std::string kind = argv[1];
    if (kind != "reverb" && kind != "ir_reverb")
        return usage();
    const auto& params = halvek::fx::findInsertKind (kind)->params;
    double rate = 48000.0;
    std::string asset, out;
    // Keyed by position in the catalogue's parameter list, which is also the index given to
    // setParam. A repeated id keeps its last value, and values are applied in index order, not in
    // command-line order.
    std::map<int, float> values;
    try
    {
        for (int i = 2; i < argc; ++i)
        {
            const std::string arg = argv[i];
            if (arg == "--rate" && i + 1 < argc)
                rate = std::stod (argv[++i]);
            else if (arg == "--asset" && i + 1 < argc)
                asset = argv[++i];
            else if (const auto eq = arg.find ('='); eq != std::string::npos)
            {
                // The first equals sign splits the argument, so an output path that contains one
                // is read as a parameter.
                const auto found = std::find_if (params.begin(), params.end(),
                                                 [&] (const auto& p) { return p.id == arg.substr (0, eq); });
                if (found == params.end())
                    throw std::runtime_error (arg.substr (0, eq) + ": not a parameter of " + kind);
                values[(int)(found - params.begin())] = std::stof (arg.substr (eq + 1));
            }
            else if (out.empty())
                out = arg;
            else
                return usage();
        }
        // Written as a negated range so that a rate of NaN, which std::stod accepts, is rejected
        // too.
        if (out.empty() || !(rate >= 1000.0 && rate <= 768000.0))
            return usage();

        std::vector<std::vector<float>> response;
        if (kind == "reverb")
        {
            FdnReverb reverb;
            for (const auto& [index, value] : values)
                reverb.setParam (index, value);
            reverb.prepare (rate, 4096, 2);
            // Takes the larger upper end, minimum plus span, of the low and high decays. Reading
            // back from the reverb covers parameters not given on the command line as well.
            const float longDecay = std::max (
                reverb.param (FdnReverb::longDecayLowMin) + reverb.param (FdnReverb::longDecayLowSpan),
                reverb.param (FdnReverb::longDecayHighMin) + reverb.param (FdnReverb::longDecayHighSpan));
            // A mode above 0.5 gets one and a half times the longest decay plus a second: a decay
            // of 4 gives 7 s, or 336000 samples at 48 kHz. Other modes get a fixed second.
            const double seconds = reverb.param (FdnReverb::mode) > 0.5f ? 1.5 * longDecay + 1.0 : 1.0;
            response = renderImpulse (reverb, (int)(seconds * rate));
        }
        else
        {
            if (asset.empty())
                throw std::runtime_error ("ir_reverb needs --asset FILE");
            const auto read = halvek::platform::readWholeFile (asset, 256 * 1024 * 1024);
            if (!read.bytes.has_value())
                throw std::runtime_error (read.error());
            const juce::MemoryBlock bytes (read.bytes->data(), read.bytes->size());
            const auto decoded = halvek::fx::loadAudioAsset (bytes, rate);
            if (decoded == nullptr)
                throw std::runtime_error (asset + ": not an audio file this program reads");
            IrReverb reverb;
            for (const auto& [index, value] : values)
                reverb.setParam (index, value);
            reverb.prepare (rate, 4096, 2);
            reverb.setAsset (*decoded);
            const auto& channels = decoded->channels;
            // The asset's own length plus 1.3 s of tail: 48000 samples at 48 kHz give 48000 +
            // 62400 = 110400.
            const int length = (channels.empty() ? 0 : (int)channels[0].size()) + (int)(1.3 * rate);
            response = renderImpulse (reverb, length);
        }

        // Written before anything is measured, so a failed write throws and no figures are
        // printed.
        writeWav (fileArgument (out), response, rate);
        const char* names[] = {"left", "right"};
        for (int c = 0; c < 2; ++c)
        {
            double energy = 0.0;
            for (float v : response[(std::size_t)c])
                energy += (double)v * v;
            std::printf ("%s: energy %.6g, RT60 %.3f s\n", names[c], energy,
                         schroederRt60 (response[(std::size_t)c], rate));
        }
    }
    catch (const std::exception& e)
    {
        std::fprintf (stderr, "reverbir: %s\n", e.what());
        return 1;
    }
    return 0;
}
