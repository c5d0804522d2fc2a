// The parameter tables of the twelve compressor kinds. Every one has the gain-reduction meter.
#include "fx/kinds/KindRows.h"
#include "fx/kinds/KindUpgrades.h"

namespace halvek::fx::kinds
{
namespace
{
const InsertMeterSpec gainReduction{"gr", "Gain reduction", "dB"};

// Fixes the dynamics group and sets the meter list to the single gain-reduction meter, so a table
// passes only its key, name, version and rows.
InsertKind compressor (const char* key, const char* displayName, std::int32_t version,
                       std::vector<InsertParamSpec> params)
{
    auto entry = kind (key, displayName, InsertKind::dynamics, version, std::move (params));
    entry.meters = {gainReduction};
    return entry;
}
} // namespace

// Builds the list afresh on each call, in push order. Row order matters too: where a compressor
// class reads parameters by index, row i has to line up with entry i of its Param enum and
// constructor defaults. The three numbers in a row are minimum, maximum and default; a choice row
// stores a label's index, so its maximum is the label count less one.
std::vector<InsertKind> dynamicsKinds()
{
    std::vector<InsertKind> kinds;

    // The mix value is a share from 0 to 1 although its unit reads %. Voicing and harmonics come
    // after it, so mix can't be taken for the last row of a table.
    kinds.push_back (
        compressor ("fet_comp", "FET Comp", 1,
                    {
                        row ("input", "Input", -10, 40, 10, {}, "dB", 0, P),
                        row ("output", "Output", -40, 10, -10, {}, "dB", 0, P),
                        row ("attack", "Attack", 1, 7, 4, {}, "", 0, P),
                        row ("release", "Release", 1, 7, 7, {}, "", 0, P),
                        row ("ratio", "Ratio", 0, 4, 0, {"4:1", "8:1", "12:1", "20:1", "All"}, "", 0, P),
                        row ("mix", "Mix", 0, 1, 1, {}, "%", 0, P),
                        row ("voicing", "Voicing", 0, 1, 0, {"Hardware", "Kontakt"}, "", 0, A),
                        row ("harmonics", "Harmonics", -24, 12, 0, {}, "dB", 0, A, offMin),
                    }));

    // The default indexes pick 4:1, 3 ms and Auto. The 1.6 s release is a separate switch at the
    // end, which leaves release indexes 0 to 4 as they are.
    kinds.push_back (compressor (
        "bus_comp", "Bus Comp", 2,
        {
            row ("threshold", "Threshold", -20, 20, 13, {}, "dB", 0, P),
            row ("ratio", "Ratio", 0, 5, 3, {"1.5:1", "2:1", "3:1", "4:1", "5:1", "10:1"}, "", 0, P),
            row ("attack", "Attack", 0, 5, 3, {"0.1", "0.3", "1", "3", "10", "30"}, "ms", 0, P),
            row ("release", "Release", 0, 4, 4, {"0.1", "0.3", "0.6", "1.2", "Auto"}, "s", 0, P),
            row ("makeup", "Makeup", 0, 20, 0, {}, "dB", 0, P),
            row ("mix", "Mix", 0, 1, 1, {}, "%", 0, P),
            row ("voicing", "Voicing", 0, 1, 0, {"Hardware", "Kontakt"}, "", 0, A),
            row ("release_1600", "Release 1.6 s", 0, 1, 0, {"Off", "On"}, "", 0, A),
        }));
    // back() is the Bus Comp only while this directly follows its push; another push in between
    // would attach the upgrade to the wrong kind.
    kinds.back().upgrade = &upgradeBusComp;

    // 4:1 is index 3 here but index 0 in the FET table, so a ratio index means nothing outside its
    // own table.
    kinds.push_back (
        compressor ("dist_comp", "Dist Comp", 1,
                    {
                        row ("input", "Input", 0, 40, 20, {}, "dB", 0, P),
                        row ("attack", "Attack", 0, 10, 5, {}, "", 0, P),
                        row ("release", "Release", 0, 10, 5, {}, "", 0, P),
                        row ("output", "Output", -20, 20, 0, {}, "dB", 0, P),
                        row ("ratio", "Ratio", 0, 7, 3,
                             {"1:1", "2:1", "3:1", "4:1", "6:1", "10:1", "20:1", "Nuke"}, "", 0, P),
                        row ("hp", "Detector HP", 0, 1, 0, {"Off", "On"}, "", 0, P),
                        row ("band", "Detector Band", 0, 1, 0, {"Off", "On"}, "", 0, P),
                        row ("audio", "Audio", 0, 2, 0, {"Clean", "Dist 2", "Dist 3"}, "", 0, P),
                        row ("mix", "Mix", 0, 1, 1, {}, "%", 0, P),
                    }));

    // Emphasis follows mix, so mix is index 2 here but index 3 in the solid-state table.
    kinds.push_back (compressor ("tube_opto", "Tube Opto", 1,
                                 {
                                     row ("gain", "Gain", 0, 100, 50, {}, "", 0, P),
                                     row ("peak", "Peak Reduction", 0, 100, 40, {}, "", 0, P),
                                     row ("mix", "Mix", 0, 1, 1, {}, "%", 0, P),
                                     row ("emphasis", "HF Emphasis", 0, 100, 0, {}, "", 0, P),
                                 }));

    // The defaults 50, 40, 0 and 1 repeat the SolidOpto constructor, so a change to one belongs in
    // both.
    kinds.push_back (compressor ("solid_opto", "Solid Opto", 1,
                                 {
                                     row ("gain", "Gain", 0, 100, 50, {}, "", 0, P),
                                     row ("peak", "Peak Reduction", 0, 100, 40, {}, "", 0, P),
                                     row ("limit", "Mode", 0, 1, 0, {"Comp", "Limit"}, "", 0, P),
                                     row ("mix", "Mix", 0, 1, 1, {}, "%", 0, P),
                                 }));

    // Ratio is the plain value here, not an index: the default 4 gives VcaComp a slope of 1 - 1/4
    // = 0.75, and the maximum 20 gives 0.95.
    kinds.push_back (compressor ("vca_160", "VCA 160", 1,
                                 {
                                     row ("threshold", "Threshold", -40, 20, 0, {}, "dB", 0, P),
                                     row ("ratio", "Compression", 1, 20, 4, {}, ":1", 1, P),
                                     row ("output", "Output", -20, 20, 0, {}, "dB", 0, P),
                                     row ("overeasy", "OverEasy", 0, 1, 0, {"Off", "On"}, "", 0, P),
                                     row ("mix", "Mix", 0, 1, 1, {}, "%", 0, P),
                                 }));

    // The defaults select 3:1 and a 0.4 s decay. The gate threshold starts at 0, its minimum,
    // while its attenuation sits apart from it, after mix.
    kinds.push_back (compressor (
        "broadcast_comp", "Broadcast Comp", 1,
        {
            row ("threshold", "Threshold", -8, 24, 8, {}, "dBm", 0, P),
            row ("ratio", "Ratio", 0, 4, 2, {"1:1", "2:1", "3:1", "5:1", "Lim"}, "", 0, P),
            row ("decay", "Decay", 0, 5, 2, {"0.1", "0.2", "0.4", "0.8", "1.6", "3.2"}, "s", 0, P),
            row ("gate", "Gate Threshold", 0, 10, 0, {}, "", 0, P, offMin),
            row ("output", "Output", -10, 20, 0, {}, "dB", 0, P),
            row ("mix", "Mix", 0, 1, 1, {}, "%", 0, P),
            row ("attenuation", "Gate Attenuation", -50, -20, -30, {}, "dB", 0, P),
        }));

    // One set of rows serves all four modes, with Comp as the default.
    kinds.push_back (
        compressor ("dyna_430", "Dyna 430", 1,
                    {
                        row ("mode", "Mode", 0, 3, 0, {"Comp", "Limit", "Expand", "Gate"}, "", 0, P),
                        row ("threshold", "Threshold", -40, 20, 0, {}, "dB", 0, P),
                        row ("ratio", "Ratio", 1, 20, 4, {}, ":1", 1, P),
                        row ("release", "Release", 0, 10, 4, {}, "", 0, P),
                        row ("range", "Range", -80, 0, -40, {}, "dB", 0, P),
                        row ("output", "Output", -20, 20, 0, {}, "dB", 0, P),
                        row ("mix", "Mix", 0, 1, 1, {}, "%", 0, P),
                    }));

    // The label lists must stay in step with the arrays in ThrustComp.cpp, which hold the times in
    // seconds. A new label needs a new array entry, a new count in the choiceIndex call and a
    // higher maximum.
    kinds.push_back (compressor (
        "thrust_comp", "Thrust Comp", 1,
        {
            row ("threshold", "Threshold", -20, 10, -6, {}, "dB", 0, P),
            row ("attack", "Attack", 0, 6, 3, {"0.03", "0.1", "0.3", "1", "3", "10", "30"}, "ms", 0, P),
            row ("ratio", "Ratio", 0, 6, 3, {"1.5:1", "2:1", "3:1", "4:1", "6:1", "10:1", "Inf"}, "", 0, P),
            row ("release", "Release", 0, 5, 2, {"0.05", "0.1", "0.2", "0.5", "1", "2"}, "s", 0, P),
            row ("knee", "Knee", 0, 2, 0, {"Hard", "Med", "Soft"}, "", 0, P),
            row ("thrust", "Thrust", 0, 2, 0, {"Norm", "Med", "Loud"}, "", 0, P),
            row ("type", "Type", 0, 1, 0, {"New", "Old"}, "", 0, P),
            row ("makeup", "Makeup", -10, 20, 0, {}, "dB", 0, P),
            row ("mix", "Mix", 0, 1, 1, {}, "%", 0, P),
        }));

    // The time labels count from 1 but the stored value counts from 0, so the default 1 shows as 2
    // and reads times[1], a 0.8 s release.
    kinds.push_back (
        compressor ("vari_mu", "Vari-Mu 670", 1,
                    {
                        row ("input", "Input", -10, 20, 0, {}, "dB", 0, P),
                        row ("threshold", "Threshold", 0, 10, 4, {}, "", 0, P),
                        row ("time", "Time Constant", 0, 5, 1, {"1", "2", "3", "4", "5", "6"}, "", 0, P),
                        row ("output", "Output", -20, 10, 0, {}, "dB", 0, P),
                        row ("mix", "Mix", 0, 1, 1, {}, "%", 0, P),
                    }));

    // The two recovery lists differ: index 1 is 400 ms for the compressor and 100 ms for the
    // limiter.
    kinds.push_back (
        compressor ("diode_609", "Diode 609", 1,
                    {
                        row ("comp_threshold", "Comp Threshold", -20, 10, -6, {}, "dB", 0, P),
                        row ("ratio", "Ratio", 0, 4, 2, {"1.5:1", "2:1", "3:1", "4:1", "6:1"}, "", 0, P),
                        row ("comp_recovery", "Comp Recovery", 0, 5, 1,
                             {"100 ms", "400 ms", "800 ms", "1.5 s", "A1", "A2"}, "", 0, P),
                        row ("limit_threshold", "Limit Threshold", 4, 16, 16, {}, "dB", 0, P, offMax),
                        row ("limit_recovery", "Limit Recovery", 0, 5, 1,
                             {"50 ms", "100 ms", "200 ms", "800 ms", "A1", "A2"}, "", 0, P),
                        row ("gain", "Gain", 0, 20, 0, {}, "dB", 0, P),
                        row ("mix", "Mix", 0, 1, 1, {}, "%", 0, P),
                    }));

    // Four knobs carry no unit because PhotoComp maps them: the attack default 3 becomes about 1.5
    // ms and the compression default 4 a threshold of -19.6 dB.
    kinds.push_back (compressor ("photo_comp", "Photo Comp", 1,
                                 {
                                     row ("compression", "Compression", 0, 10, 4, {}, "", 0, P),
                                     row ("slope", "Slope", 0, 10, 4, {}, "", 0, P),
                                     row ("attack", "Attack", 0, 10, 3, {}, "", 0, P),
                                     row ("release", "Release", 0, 10, 4, {}, "", 0, P),
                                     row ("gain", "Gain", -10, 20, 0, {}, "dB", 0, P),
                                     row ("mix", "Mix", 0, 1, 1, {}, "%", 0, P),
                                 }));

    return kinds;
}
} // namespace halvek::fx::kinds
