// The stem envelope shared by plain and natural voices: a linear attack, a hold, a cubic decay to
// the sustain level and, from a key release on, an exponential release that reaches 0 at its end.
// Times in milliseconds; a hold or decay of 10000 ms or more never ends. Audio thread: no state.
#pragma once

#include "sampler/engine/MixState.h"
#include "sampler/engine/Voice.h"

#include <cmath>

namespace halvek::sampler
{
// A stem's mixer envelope as a voice or slot starts with it (the message thread may write the source
// meanwhile: each value is read once).
inline void readStemEnvelope (const MixState::Envelope& source, VoiceEnvelope& e) noexcept
{
    e.attackMs = source.attackMs.load (std::memory_order_relaxed);
    e.holdMs = source.holdMs.load (std::memory_order_relaxed);
    e.decayMs = source.decayMs.load (std::memory_order_relaxed);
    e.sustain = source.sustain.load (std::memory_order_relaxed);
    e.releaseMs = source.releaseMs.load (std::memory_order_relaxed);
    e.on = source.on.load (std::memory_order_relaxed);
}

// The envelope's curve at t ms after the voice's start, before any release.
inline float envelopeCurve (const VoiceEnvelope& e, double t) noexcept
{
    if (t < e.attackMs)
        return (float)(t / e.attackMs);
    if (e.holdMs >= 10000.0f || t < (double)e.attackMs + e.holdMs)
        return 1.0f;
    if (e.decayMs >= 10000.0f)
        return 1.0f;
    if (e.decayMs <= 0.0f)
        return e.sustain;
    const double x = (t - e.attackMs - e.holdMs) / e.decayMs;
    if (x >= 1.0)
        return e.sustain;
    const double y = 1.0 - x;
    return (float)((1.0 - e.sustain) * y * y * y + e.sustain);
}

// The release's share at x = elapsed release time / release time: 1 at 0, 0 from 1 on.
inline float releaseCurve (double x) noexcept
{
    if (x >= 1.0)
        return 0.0f;
    static const double tail = std::exp (-2.66);
    return (float)((std::exp (-2.66 * x) - tail) / (1.0 - tail));
}

// The whole envelope gain at `frame` frames after the start, with the key released at
// `releaseFrame` (negative: held) when the envelope has a key release.
inline float envelopeGain (const VoiceEnvelope& e, double frame, double releaseFrame,
                           double msPerFrame) noexcept
{
    float g = e.sustainLevel;
    if (e.releaseOverridden != 0 && releaseFrame >= 0.0 && frame >= releaseFrame)
    {
        const double held = e.on != 0 ? envelopeCurve (e, releaseFrame * msPerFrame) : 1.0;
        const double x = e.releaseMs > 0.0f ? (frame - releaseFrame) * msPerFrame / e.releaseMs : 1.0;
        return g * (float)held * releaseCurve (x);
    }
    if (e.on != 0)
        g *= envelopeCurve (e, frame * msPerFrame);
    return g;
}
} // namespace halvek::sampler
