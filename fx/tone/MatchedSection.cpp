// The matched section: designs per channel when the smoothed triple moved, transposed direct
// form II in double.
#include "fx/tone/MatchedSection.h"

#include "fx/tone/RateMatch.h"

#include <algorithm>
#include <cmath>

namespace halvek::fx
{
namespace
{
// Filters a stereo block in place with one biquad per channel, redesigned per sub-block while its
// frequency, gain or Q glides. setTargets turns the asked settings into targets for each channel,
// with offsets and rate correction already applied; process advances them and calls design only
// when the triple changed. setOffsets does not move the targets itself, so new offsets take effect
// with the next setTargets. prepare comes first, since the rate correction and the designs read
// its rate.
constexpr std::int32_t subBlock = 16;
}

void MatchedSection::prepare (double sampleRate) noexcept
{
    for (auto& v : values)
        v.prepare (sampleRate);
    // The answers' key holds no rate, so a change of rate must drop them.
    answers = {};
    zeroStates();
}

SectionSettings MatchedSection::answering (std::size_t channel, std::int32_t type,
                                           const SectionSettings& asked) noexcept
{
    // Both slots are searched but only the channel's own is overwritten, so the left and right
    // answers of a detuned shelf stay remembered side by side.
    for (const auto& a : answers)
        if (a.type == type && a.asked == asked)
            return a.answer;
    answers[channel] = {type, asked, settingsAnsweringAs48k (type, asked, values[0].sampleRate)};
    return answers[channel].answer;
}

void MatchedSection::setOffsets (float frequencyLeft, float frequencyRight, float gainLeft,
                                 float gainRight) noexcept
{
    frequencyOffset = {frequencyLeft, frequencyRight};
    gainOffset = {gainLeft, gainRight};
    for (auto& v : values)
        v.invalidate();
}

void MatchedSection::setTargets (std::int32_t type, float frequencyHz, float gainDb, float q,
                                 std::int32_t mode, std::int32_t count) noexcept
{
    // The cached triple does not include the type: without this, a bell turned into a shelf at the
    // same settings would keep the bell's coefficients.
    if (type != kind)
        for (auto& v : values)
            v.invalidate();
    kind = type;
    const SectionSettings asked{std::clamp (frequencyHz, 10.0f, 100000.0f), gainDb, q};
    // At another rate than 48 kHz the section is given what answers as it does at 48 kHz. A bell or
    // the low-pass keeps the offsets; a shelf's fit may move far from the asked settings, where the
    // same offsets would mean another detuning, so each channel's detuned shelf is matched.
    const bool perChannel =
        (type == lowShelf || type == highShelf) && gainDb != 0.0f &&
        (frequencyOffset != std::array<float, 2>{} || gainOffset != std::array<float, 2>{});
    const auto centre = perChannel ? asked : answering (0, type, asked);
    for (std::size_t c = 0; c < 2; ++c)
    {
        // Octaves become a factor: an offset of 0.5 moves 1000 Hz to about 1414 Hz.
        const double detune = std::exp2 ((double)frequencyOffset[c]);
        // A section at 0 dB is off: its gain offset would keep it running.
        const double gainDetune = gainDb != 0.0f ? (double)gainOffset[c] : 0.0;
        const auto s =
            perChannel ? answering (c, type, {asked.frequencyHz * detune, asked.gainDb + gainDetune, asked.q})
                       : SectionSettings{centre.frequencyHz * detune, centre.gainDb + gainDetune, centre.q};
        values[c].setTargets ((float)s.frequencyHz, (float)s.gainDb, (float)s.q, mode, count);
    }
}

void MatchedSection::reset() noexcept
{
    zeroStates();
}

void MatchedSection::zeroStates() noexcept
{
    states = {};
}

MatchedCoefficients MatchedSection::design (std::int32_t type, double fc, double g, double q,
                                            double sampleRate) noexcept
{
    if (type == lowPass)
        return designMatched (fc, q, fc, q, 1.0, sampleRate, true);
    // A boost's full gain is b * b. For a low shelf of 12 dB at 1000 Hz, b is about 1.995 and root
    // 1.413: zeros at 1413 Hz over poles at 708 Hz give (1413 / 708)^2 at DC, about 3.98 or 12 dB.
    const double b = std::pow (10.0, std::abs (g) / 40.0), root = std::sqrt (b);
    MatchedCoefficients c;
    switch (type)
    {
    case lowShelf:
        c = designMatched (fc * root, q, fc / root, q, 1.0, sampleRate, false);
        break;
    case highShelf:
        c = designMatched (fc / root, q, fc * root, q, b * b, sampleRate, false);
        break;
    default:
        // With zeros and poles at one frequency, the gain there is the ratio of their Qs, (q * b)
        // / (q / b) = b * b.
        c = designMatched (fc, q / b, fc, q * b, 1.0, sampleRate, false);
        break;
    }
    if (g < 0.0)
    {
        // The boost's inverse: zeros and poles trade places.
        const double b0 = c[0];
        c = {1.0 / b0, c[3] / b0, c[4] / b0, c[1] / b0, c[2] / b0};
    }
    return c;
}

void MatchedSection::process (float* left, float* right, std::int32_t frames) noexcept
{
    ran = false;
    for (auto& v : values)
    {
        // Targets set before the first block after prepare jump; from here on they may glide.
        v.fresh = false;
        // A gain still ramping to 0 counts as running, so the section fades out before it is
        // skipped. One active channel keeps both running.
        ran = ran || v.gainDb.target != 0.0f || v.gainRamping();
    }
    if (!ran)
    {
        // Skipped blocks never pass through the filter, so the old states would not fit the signal
        // at the next start.
        zeroStates();
        for (auto& v : values)
            v.invalidate();
        return;
    }
    float* channels[2] = {left, right};
    for (std::int32_t start = 0; start < frames; start += subBlock)
    {
        const std::int32_t n = std::min (subBlock, frames - start);
        for (std::size_t c = 0; c < 2; ++c)
        {
            auto& v = values[c];
            if (v.advance (n))
            {
                // Index 0 serves both channels: the offsets inside SectionTargets stay zero here,
                // because setTargets has already put each channel's detuning into its targets.
                coeffs[c] = design (kind, v.frequencyOf (0), v.gainOf (0), v.q.current, v.sampleRate);
                valid[c] = true;
            }
            if (!valid[c])
                continue;
            const auto& k = coeffs[c];
            double s1 = states[c][0], s2 = states[c][1];
            float* x = channels[c] + start;
            for (std::int32_t i = 0; i < n; ++i)
            {
                const double in = x[i];
                const double y = k[0] * in + s1;
                // s1 needs the previous sample's s2, so it is updated first.
                s1 = k[1] * in - k[3] * y + s2;
                s2 = k[2] * in - k[4] * y;
                x[i] = (float)y;
            }
            states[c] = {s1, s2};
        }
    }
}
} // namespace halvek::fx
