// What a noise gate's owner asks of it: levels in dB, times in milliseconds.
#pragma once

namespace halvek::fx
{
struct GateSettings
{
    float thresholdDb = -40.0f;   // the fast envelope closes the gate below this level
    float hysteresisDb = 7.0f;    // opens above thresholdDb + this (negative acts as 0)
    float attackMs = 0.0f;        // 0 or less: the gain jumps open
    float holdMs = 0.0f;          // hold after closing, and the envelopes' peak hold
    float fastEnvMs = 30.0f;      // fall time of the fast envelope (at least 0.1)
    float slowEnvMs = 300.0f;     // fall time of the slow envelope (at least 0.1)
    float releaseMinMs = 10.0f;   // release after a sudden drop (at least 0.1)
    float releaseMaxMs = 1000.0f; // release on a slow fade (at least releaseMinMs)
    float crestLowDb = 5.0f;      // slow/fast ratio at and below which releaseMaxMs applies
    float crestHighDb = 16.0f;    // ratio at and above which releaseMinMs applies
    float floorDb = -200.0f;      // gain while closed; -200 or less is silence, above 0 acts as 0
};
} // namespace halvek::fx
