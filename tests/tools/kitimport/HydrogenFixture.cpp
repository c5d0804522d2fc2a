// The Hydrogen kit folders of the converter's tests.
#include "tests/tools/kitimport/HydrogenFixture.h"

#include "sampler/samples/testing/WavWriter.h"

#include <juce_audio_formats/juce_audio_formats.h>

#include <cmath>
#include <stdexcept>

namespace halvek::test
{
namespace
{
// The ampersand is replaced first. Done last, it would catch the ampersands that the other two
// replacements bring in, and a "<" would end as "&amp;lt;" instead of "&lt;". Quotes stay as they
// are, so the result fits element text and not an attribute value.
std::string escaped (const std::string& text)
{
    return juce::String (text)
        .replace ("&", "&amp;")
        .replace ("<", "&lt;")
        .replace (">", "&gt;")
        .toStdString();
}

// Fixed notation with six decimals: 0.5 is written as "0.500000", and a third reads back as
// 0.333333. A test that needs a finer value has to write its XML through writeText.
std::string number (double value)
{
    return juce::String (value, 6).toStdString();
}

// Integer samples through JUCE's writer, which takes them left-aligned in 32 bits.
void writeWithJuce (juce::AudioFormat& format, const juce::File& file,
                    const std::vector<IntegerChannel>& channels, int bits, double rate)
{
    // JUCE's file stream appends to a file that exists, so an old one has to go first or the new
    // audio would follow its bytes.
    file.deleteFile();
    auto stream = file.createOutputStream();
    if (stream == nullptr)
        throw std::runtime_error (file.getFullPathName().toStdString() + ": cannot be written");
    // The writer takes over the stream only when its creation succeeds. Until the null check below
    // has passed, the unique_ptr still owns it and closes it if this throws.
    std::unique_ptr<juce::AudioFormatWriter> writer (
        format.createWriterFor (stream.get(), rate, (unsigned int)channels.size(), bits, {}, 0));
    if (writer == nullptr)
        throw std::runtime_error (file.getFullPathName().toStdString() + ": no writer for this format");
    // From here the writer deletes the stream, and keeping it here too would delete it twice.
    stream.release();
    std::vector<std::vector<int>> aligned;
    std::vector<const int*> pointers;
    for (const auto& channel : channels)
    {
        std::vector<int> values (channel.size());
        // The shift puts the sample's top bit at bit 31: at 16 bits, 1 becomes 65536. It is done
        // unsigned because shifting a negative number left is not defined in every C++ standard.
        // The width must lie in 1 .. 32.
        for (std::size_t i = 0; i < channel.size(); ++i)
            values[i] = (int)((std::uint32_t)channel[i] << (32 - bits));
        aligned.push_back (std::move (values));
    }
    for (const auto& channel : aligned)
        pointers.push_back (channel.data());
    // JUCE reads the channel pointers up to a null one, so the list needs this end mark.
    pointers.push_back (nullptr);
    // The first channel gives the frame count. There must be at least one channel, and the others
    // must be no shorter than it.
    if (!writer->write (pointers.data(), (int)channels.front().size()))
        throw std::runtime_error (file.getFullPathName().toStdString() + ": cannot be written");
}
} // namespace

HydrogenFixture::HydrogenFixture (juce::File kitFolder) : folder (std::move (kitFolder))
{
    folder.createDirectory();
}

// Builds the whole description in memory and hands it to writeText. Names and file names are
// escaped, while extraXml goes in as it stands and so must be well-formed markup itself. No sample
// file is written or looked for here, which lets a test name a file that does not exist.
void HydrogenFixture::writeKit (const std::vector<FixtureInstrument>& instruments, const std::string& name,
                                const std::string& extraXml)
{
    std::string xml = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
                      "<drumkit_info xmlns=\"http://www.hydrogen-music.org/drumkit\">\n <name>" +
                      escaped (name) +
                      "</name>\n <author>Fixture Author</author>\n <license>GPL</license>\n" + extraXml +
                      " <instrumentList>\n";
    int id = 0;
    for (const auto& instrument : instruments)
    {
        xml += "  <instrument>\n   <id>" + std::to_string (id++) + "</id>\n   <name>" +
               escaped (instrument.name) + "</name>\n   <volume>" + number (instrument.volume) +
               "</volume>\n   <pan_L>" + number (instrument.panLeft) + "</pan_L>\n   <pan_R>" +
               number (instrument.panRight) + "</pan_R>\n   <muteGroup>" +
               std::to_string (instrument.muteGroup) + "</muteGroup>\n";
        // The old and the layered form are written independently: an instrument with neither
        // becomes an empty one.
        if (!instrument.sample.empty())
            xml += "   <filename>" + escaped (instrument.sample) + "</filename>\n";
        for (const auto& layer : instrument.layers)
            xml += "   <layer>\n    <filename>" + escaped (layer.file) + "</filename>\n    <min>" +
                   number (layer.min) + "</min>\n    <max>" + number (layer.max) + "</max>\n    <gain>" +
                   number (layer.gain) + "</gain>\n    <pitch>" + number (layer.pitch) +
                   "</pitch>\n   </layer>\n";
        xml += "  </instrument>\n";
    }
    xml += " </instrumentList>\n</drumkit_info>\n";
    writeText ("drumkit.xml", xml);
}

// The bytes go out unchanged, whatever their encoding, so a description in Latin-1 can be written
// too. The name may hold subfolders, which are made on the way.
void HydrogenFixture::writeText (const std::string& file, const std::string& text) const
{
    const auto target = folder.getChildFile (juce::String (file));
    target.getParentDirectory().createDirectory();
    if (!target.replaceWithData (text.data(), text.size()))
        throw std::runtime_error (target.getFullPathName().toStdString() + ": cannot be written");
}

void HydrogenFixture::writeWav (const std::string& file, const std::vector<IntegerChannel>& channels,
                                int bits, double rate) const
{
    // Every stored value k is the float k / 2^(bits-1), which the writer stores back as k.
    std::vector<std::vector<float>> floats;
    for (const auto& channel : channels)
    {
        std::vector<float> values (channel.size());
        // At 16 bits 16384 becomes 0.5 and -32768 becomes -1. A float has 24 significant bits, so
        // widths up to 24 pass through exactly.
        for (std::size_t i = 0; i < channel.size(); ++i)
            values[i] = (float)std::ldexp ((double)channel[i], 1 - bits);
        floats.push_back (std::move (values));
    }
    sampler::testing::WavSpec spec;
    spec.bits = bits;
    spec.rate = rate;
    sampler::testing::writeWav (folder.getChildFile (juce::String (file)).getFullPathName().toStdString(),
                                floats, spec);
}

void HydrogenFixture::writeFloatWav (const std::string& file, const std::vector<std::vector<float>>& channels,
                                     double rate) const
{
    sampler::testing::WavSpec spec;
    spec.bits = 32;
    // Format tag 3 marks IEEE floating-point samples in a WAV header.
    spec.formatTag = 3;
    spec.rate = rate;
    sampler::testing::writeWav (folder.getChildFile (juce::String (file)).getFullPathName().toStdString(),
                                channels, spec);
}

// The contents follow from the format object and not from the file's extension, so an AIFF file
// can be given a name ending in .wav.
void HydrogenFixture::writeAiff (const std::string& file, const std::vector<IntegerChannel>& channels,
                                 int bits, double rate) const
{
    juce::AiffAudioFormat format;
    writeWithJuce (format, folder.getChildFile (juce::String (file)), channels, bits, rate);
}

void HydrogenFixture::writeFlac (const std::string& file, const std::vector<IntegerChannel>& channels,
                                 int bits, double rate) const
{
    juce::FlacAudioFormat format;
    writeWithJuce (format, folder.getChildFile (juce::String (file)), channels, bits, rate);
}

IntegerChannel hitSignal (int frames, int bits, double peak, int silence, double hz, double rate)
{
    // The largest positive value of the width, 32767 at 16 bits. A peak of 0.8 then starts the
    // tone at 26214, and a peak up to 1 stays within the width.
    const double top = std::ldexp (1.0, bits - 1) - 1.0;
    IntegerChannel out ((std::size_t)frames, 0);
    for (int i = silence; i < frames; ++i)
    {
        // Time runs from the stroke, so the cosine and the decay both start at 1 there. After 50
        // ms the envelope is down to 1/e, about 37 percent.
        const double t = (i - silence) / rate;
        out[(std::size_t)i] =
            (std::int32_t)std::lround (top * peak * std::exp (-t / 0.05) * std::cos (2.0 * M_PI * hz * t));
    }
    return out;
}

// The values are neither rounded nor limited, so a peak above 1 gives samples beyond full scale.
std::vector<float> floatHit (int frames, double peak, double hz, double rate)
{
    std::vector<float> out ((std::size_t)frames);
    for (int i = 0; i < frames; ++i)
        out[(std::size_t)i] =
            (float)(peak * std::exp (-i / rate / 0.05) * std::cos (2.0 * M_PI * hz * i / rate));
    return out;
}
} // namespace halvek::test
