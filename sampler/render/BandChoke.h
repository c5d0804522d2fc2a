// The band-aware choke of a hi-hat or cymbal voice: how far each band of each microphone lane is
// pulled down as the choke runs, read from the band set's damping parameter block.
//
// A choke drops every band by the block's first drop over its first step, then keeps pulling each
// band down at the band's own rate (a grabbed cymbal's lows die slower than its highs), never
// deeper than the block's range. A lane's band is cut outright once its level falls under the
// band's floor: the level is taken at choke start, from the lanes of the lane's kind when the block
// says so (close, overhead and room lanes each go together, keeping the image whole), else from the
// lane's own energy. The voice ends once the room's level (the set's room lanes, or all of them)
// is under the block's room floor in every band, and in any case after the block's longest time.
// Time runs in steps of the block's step length at the choke speed; the speed can only grow.
#pragma once

#include "sampler/render/RenderState.h"

#include <cstdint>

namespace halvek::sampler
{
// The fields of a band-damping parameter block (33 floats) that the choke reads. Fields 4 to 19
// hold no setting of the choke.
struct DampBlock
{
    const float* values;

    float floorDb (int band) const noexcept { return values[band]; }
    float stepSeconds() const noexcept { return values[20]; }
    float rangeDb() const noexcept { return values[21]; }
    bool lanesOfAKindTogether() const noexcept { return values[22] != 0.0f; }
    float rateDb (int band) const noexcept { return values[23 + band]; }
    float roomFloorDb (int band) const noexcept { return values[27 + band]; }
    float longestSeconds() const noexcept { return values[31]; }
    float firstDropDb() const noexcept { return -values[32]; }
};

// How many dB a choke has pulled `band` down after `progress` steps.
float chokeAttenuationDb (DampBlock block, int band, float progress) noexcept;

// The choke's steps at frame `lifeFrame` of the voice's life (none before the choke began). The
// render asks at the starts of the voice's 32-frame blocks, so the gains do not depend on how
// the host's blocks and the MIDI cut the render.
float chokeProgressAt (const BandTracker& t, std::int32_t lifeFrame, double rate) noexcept;

// Whether every band of the room is under the room floor after `progress` steps: the choke is over.
bool chokeReachedRoomFloor (const BandTracker& t, float progress) noexcept;

// The choke's gain of each band of `lane` after `progress` steps, for a voice at `levelDb`
// (20 log10 of its level): 10^(-attenuation / 20), or 0 once the band is under its floor or the
// choke is over.
BandTracker::Bands chokeGains (const BandTracker& t, int lane, float levelDb, float progress) noexcept;

// Starts a choke at `lifeFrame` at `speed`, or, when one runs, lets a faster speed take over there.
void startChoke (BandTracker& t, std::int32_t lifeFrame, float speed, double rate) noexcept;
} // namespace halvek::sampler
