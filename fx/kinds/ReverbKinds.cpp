// The parameter tables of the two reverb kinds. The algorithmic reverb's tuning set carries the
// tuned values of its two characters as defaults.
#include "fx/kinds/KindRows.h"

namespace halvek::fx::kinds
{
std::vector<InsertKind> reverbKinds()
{
    std::vector<InsertKind> kinds;

    // A row's position is the index setParam takes: mode is 0, size 1, mix 2, short_gain 3 and
    // long_gain 6. A row inserted in the middle renumbers all that follow, so the processing code
    // must change with it. Stored states go by id instead, so a renamed id no longer matches
    // values saved under the old one. Mix is held as a fraction from 0 to 1 although its unit is a
    // percent sign. Only the first three rows are primary; the tuning set is advanced.
    kinds.push_back (
        kind ("reverb", "Reverb", InsertKind::space, 1,
              {
                  row ("mode", "Character", 0, 1, 0, {"Short", "Long"}, "", 0, P),
                  row ("size", "Size", 0, 1, 0.5f, {}, "", 0, P),
                  row ("mix", "Mix", 0, 1, 1, {}, "%", 0, P),
                  row ("short_gain", "Short Gain", -40, 0, -20.8f, {}, "dB", 0, A),
                  row ("short_delay", "Short Delay", 0, 60, 14.25f, {}, "ms", 0, A),
                  row ("short_scale_min", "Short Scale Min", 0.05f, 1, 0.55f, {}, "", 0, A),
                  row ("long_gain", "Long Gain", -40, 0, -9.79144f, {}, "dB", 0, A),
                  row ("long_gain_span", "Long Gain Span", -12, 12, -0.93368f, {}, "dB", 0, A),
                  row ("long_predelay", "Long Predelay", 0, 250, 62.9892f, {}, "ms", 0, A),
                  row ("long_size", "Long Size", 0.25f, 2, 0.387347f, {}, "", 0, A),
                  row ("long_decay_low_min", "Long Decay Low Min", 0.1f, 3, 0.656f, {}, "s", 0, A),
                  row ("long_decay_low_span", "Long Decay Low Span", 0, 8, 2.9285f, {}, "s", 0, A),
                  row ("long_decay_high_min", "Long Decay High Min", 0.1f, 3, 0.1496f, {}, "s", 0, A),
                  row ("long_decay_high_span", "Long Decay High Span", 0, 8, 1.3455f, {}, "s", 0, A),
                  row ("long_crossover", "Long Crossover", 100, 8000, 3000, {}, "Hz", 1, A),
                  row ("long_bandwidth", "Long Bandwidth", 1000, 20000, 16121.9f, {}, "Hz", 1, A),
                  row ("long_low_shelf_hz", "Long Low Shelf", 40, 2000, 216.128f, {}, "Hz", 1, A),
                  row ("long_low_shelf_db", "Long Low Shelf Gain", -12, 12, 2.7066f, {}, "dB", 0, A),
                  row ("long_damp", "Long Damping", 1000, 20000, 9641.17f, {}, "Hz", 1, A),
                  row ("long_in_diff1", "Long Input Diffusion 1", 0, 0.95f, 0.721266f, {}, "", 0, A),
                  row ("long_in_diff2", "Long Input Diffusion 2", 0, 0.95f, 0.737125f, {}, "", 0, A),
                  row ("long_decay_diff1", "Long Decay Diffusion 1", 0, 0.95f, 0.748262f, {}, "", 0, A),
                  row ("long_decay_diff2", "Long Decay Diffusion 2", 0, 0.95f, 0.45f, {}, "", 0, A),
                  row ("long_mod_rate", "Long Mod Rate", 0.1f, 3, 1.06345f, {}, "Hz", 0, A),
                  row ("long_mod_depth", "Long Mod Depth", 0, 2, 0.458042f, {}, "ms", 0, A),
                  row ("long_early_level", "Long Early Level", 0, 4, 0.6f, {}, "", 0, A),
                  row ("long_early_ms", "Long Early Spread", 1, 80, 32, {}, "ms", 0, A),
                  row ("long_width", "Long Width", 0, 1, 1, {}, "", 0, A),
              }));

    // The two cuts default to the outer ends of their ranges, 20 and 20000. Neither row names an
    // off end, so readsAsOff answers false for them even there, unlike the pass filters of
    // channel_eq.
    kinds.push_back (kind ("ir_reverb", "IR Reverb", InsertKind::space, 1,
                           {
                               row ("mix", "Mix", 0, 1, 1, {}, "%", 0, P),
                               row ("predelay", "Predelay", 0, 250, 0, {}, "ms", 0, P),
                               row ("lowcut", "Low Cut", 20, 1000, 20, {}, "Hz", 1, P),
                               row ("highcut", "High Cut", 1000, 20000, 20000, {}, "Hz", 1, P),
                               row ("output", "Output", -24, 12, 0, {}, "dB", 0, P),
                           }));
    // Must directly follow the push of ir_reverb, because back() is whichever kind was added last.
    // The single slot gets index 0, the only index KindModule::setAsset passes on to a kind.
    kinds.back().assets = {{"ir", "Impulse response", 0}};

    return kinds;
}
} // namespace halvek::fx::kinds
