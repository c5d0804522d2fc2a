// The decay shapers of hi-hat, ride and cymbal voices: attached beside the voice's band set and
// fed every stem channel the voice renders. A ride's or cymbal's shaper works on the whole signal
// and is read by the masking pass for the voice's band energies: they follow the tracked channel's
// smoothed power against the power the take was measured with (60 to 160 ms after its start). A
// hi-hat's shaper splits its channels into the four bands and reports their power, which ends
// stems that have become inaudible. The shaper keeps the recording's own decay: its gain ramp
// stays at unity (the band set applies the ducks and chokes).
#include "sampler/engine/Engine.h"

#include <algorithm>
#include <limits>

namespace halvek::sampler
{
void Engine::attachDecayShaper (Voice& voice, const PreparedPiece::Take& take) noexcept
{
    if (voice.bandSet < 0)
        return; // the shaper shares the band set's record index and its lifetime
    auto& s = render.decayShapers[(std::size_t)voice.bandSet];
    // A hi-hat's bands are measured by the shaper so that its power reports can end the stems
    // that have become inaudible; no decay model is known, so its bands pass at their ramp gains.
    // Rides and cymbals keep the whole-signal mode: the masking pass reads those records.
    s.banded = kit->pieces[(std::size_t)voice.pieceIndex].role == PieceRole::hihat ? 1 : 0;
    s.model = nullptr;
    s.rampGain = {1.0f, 1.0f, 1.0f, 1.0f};
    s.rampStep = {};
    s.rampSteps = 0;
    s.frames = 0;
    s.time = 0.0f;
    s.timeRate = 1.0f;
    s.dryGain = 1.0f;
    s.broadPower = 0.0f;
    s.follow = render.powersInRuns ? &render.powerFollow : nullptr;
    s.weights = take.bandEnergies;
    s.trackedChannel = 0;
    float loudest = -1.0f;
    for (int c = 0; c < DecayShaper::maxChannels; ++c)
    {
        auto& channel = s.channels[(std::size_t)c];
        channel.mode = 0;
        for (auto& section : channel.crossover.splits)
            section.state.fill (0.0f);
        for (auto& list : channel.crossover.allpasses)
            for (auto& allpass : list)
                allpass.state.fill (0.0f);
        channel.power = {};
        channel.gain = {1.0f, 1.0f, 1.0f, 1.0f};
        channel.secondReference = {};
        channel.reference = (std::size_t)c < take.channelBandEnergies.size()
                                ? take.channelBandEnergies[(std::size_t)c]
                                : PreparedPiece::BandEnergies{};
        const auto& e = channel.reference;
        const float sum = e[0] + e[1] + e[2] + e[3];
        if ((std::size_t)c < take.channelBandEnergies.size() && sum > loudest)
        {
            loudest = sum;
            s.trackedChannel = c;
        }
    }
    s.broadReference = std::max (loudest, 0.0f);
    voice.shaperSlot = voice.bandSet;
}

float Engine::shapeDecay (Voice& voice, int c, float* buffer, int n, DecayShaper::Silence* silence) noexcept
{
    if (voice.shaperSlot < 0)
        return std::numeric_limits<float>::infinity();
    return render.decayShapers[(std::size_t)voice.shaperSlot].process (
        c, voice.level, buffer, n, settings.sampleRate, bandSmoothing, silence);
}

PreparedPiece::BandEnergies Engine::bandEnergies (const Voice& voice) const noexcept
{
    PreparedPiece::BandEnergies e{};
    if (voice.shaperSlot < 0)
        return e;
    const auto& s = render.decayShapers[(std::size_t)voice.shaperSlot];
    const int channels = DecayShaper::maxChannels; // channels the take lacks have no reference
    const float* bandGain =
        voice.bandSet >= 0 ? render.bandTrackers[(std::size_t)voice.bandSet].bandGain.data() : nullptr;
    for (int i = 0; i < DecayShaper::bands; ++i)
    {
        float sum = 0.0f;
        for (int c = 0; c < channels; ++c)
            sum += s.channels[(std::size_t)c].reference[(std::size_t)i];
        float w = s.rampGain[(std::size_t)i];
        if (s.banded != 0)
        {
            sum = 0.0f;
            for (int c = 0; c < channels; ++c)
                sum += s.channels[(std::size_t)c].power[(std::size_t)i];
        }
        else
        {
            sum *= s.broadPower / (s.broadReference + 1e-20f);
            if (bandGain != nullptr)
                w *= bandGain[i]; // the band set's ducks are the voice's band gains
        }
        e[(std::size_t)i] = sum * voice.level * voice.level * w * w;
    }
    return e;
}
} // namespace halvek::sampler
