// The parameter tables of the equaliser, transient and colour kinds.
#include "fx/kinds/KindRows.h"
#include "fx/kinds/KindUpgrades.h"

namespace halvek::fx::kinds
{
// Each kind is pushed first and then completed through kinds.back(), so an upgrade rule or meter
// list must stand directly after its own push; placed after the next one, it would land on the
// wrong kind. The order of the pushes is the order in the catalogue, whatever category a kind
// carries. In the rows, the number after the unit is the scale, 0 for linear and 1 for
// logarithmic.
std::vector<InsertKind> toneKinds()
{
    std::vector<InsertKind> kinds;

    // Version 3 is the layout that new states carry, and upgradeChannelEq tells older ones apart
    // by it, so a change in what a stored value means needs a higher version and a matching step
    // in the rule. The pass filters read as off at their outer ends: lpf at 19985 is 15 below its
    // maximum, within the tolerance of 20, and counts as off, while hpf at 21 is 1 above its
    // minimum, beyond the tolerance of 0.02, and does not. Both Q rows span 0.5 to 2.5 with
    // default 1, the same numbers the upgrade rule uses.
    kinds.push_back (kind ("channel_eq", "EQ", InsertKind::eq, 3,
                           {
                               row ("lf_freq", "LF Freq", 30, 450, 200, {}, "Hz", 1, P),
                               row ("lf_gain", "LF Gain", -12, 12, 0, {}, "dB", 0, P),
                               row ("lf_bell", "LF Bell", 0, 1, 0, {"Shelf", "Bell"}, "", 0, P),
                               row ("lmf_freq", "LMF Freq", 200, 2500, 1000, {}, "Hz", 1, P),
                               row ("lmf_gain", "LMF Gain", -12, 12, 0, {}, "dB", 0, P),
                               row ("lmf_q", "LMF Q", 0.5f, 2.5f, 1, {}, "", 0, P),
                               row ("hmf_freq", "HMF Freq", 600, 7000, 3000, {}, "Hz", 1, P),
                               row ("hmf_gain", "HMF Gain", -12, 12, 0, {}, "dB", 0, P),
                               row ("hmf_q", "HMF Q", 0.5f, 2.5f, 1, {}, "", 0, P),
                               row ("hf_freq", "HF Freq", 1500, 16000, 8000, {}, "Hz", 1, P),
                               row ("hf_gain", "HF Gain", -12, 12, 0, {}, "dB", 0, P),
                               row ("hf_bell", "HF Bell", 0, 1, 0, {"Shelf", "Bell"}, "", 0, P),
                               row ("hpf", "High Pass", 20, 500, 20, {}, "Hz", 1, P, offMin),
                               row ("lpf", "Low Pass", 3000, 20000, 20000, {}, "Hz", 1, P, offMax),
                               row ("black", "Black", 0, 1, 0, {"Brown", "Black"}, "", 0, A),
                               row ("analog", "Analog", 0, 1, 1, {"Off", "On"}, "", 0, P),
                               row ("voicing", "Voicing", 0, 1, 0, {"SSL", "Kontakt"}, "", 0, A),
                           }));
    // Acts on states of version 1 or 2 whose voicing rounds to 1. From version 1 each Q becomes 3
    // minus itself, so 0.5 turns into 2.5, and a missing Q counts as 1 and becomes 2; from version
    // 2 the Q values stay. Voicing then goes to 0, so running the rule a second time changes
    // nothing.
    kinds.back().upgrade = &upgradeChannelEq;

    // The last row is stored under the id floor but shown as Voicing, so code that looks up values
    // must use the id. Its default of 1 selects the middle label, Ideal. The kind is listed under
    // dynamics although it is built in this table.
    kinds.push_back (kind ("transient", "Transient", InsertKind::dynamics, 1,
                           {
                               row ("attack", "Attack", -100, 100, 0, {}, "%", 0, P),
                               row ("sustain", "Sustain", -100, 100, 0, {}, "%", 0, P),
                               row ("output", "Output", -12, 12, 0, {}, "dB", 0, P),
                               row ("mode", "Mode", 0, 1, 0, {"Differential", "Classic"}, "", 0, P),
                               row ("floor", "Voicing", 0, 2, 1, {"Hardware", "Ideal", "Kontakt"}, "", 0, A),
                           }));

    // Both rows have no labels, so they are continuous from 0 to 1, comp included. The id amount
    // is what states store; its label is Saturation.
    kinds.push_back (kind ("saturation", "Saturation", InsertKind::colour, 1,
                           {
                               row ("amount", "Saturation", 0, 1, 0, {}, "", 0, P),
                               row ("comp", "Comp", 0, 1, 0, {}, "", 0, A),
                           }));

    // The three bands repeat the same four rows, mode, frequency, amount and Q, starting at
    // indices 4, 8 and 12, so mid_freq is 9 and high_q is 15. A row added to one band shifts the
    // bands after it. Stepped rows hold a label index: lowcut 1 means 30 Hz, not 1 Hz, and
    // character 2, the default, is Silicon. Quality is neither primary nor advanced.
    kinds.push_back (
        kind ("magneto", "Zuravud IVU", InsertKind::colour, 1,
              {
                  row ("drive", "Drive", -12, 24, 0, {}, "dB", 0, P),
                  row ("character", "Character", 0, 4, 2,
                       {"Schottky", "Germanium", "Silicon", "Silicon x2", "LED"}, "", 0, P),
                  row ("lowcut", "Low Cut", 0, 2, 0, {"Off", "30 Hz", "60 Hz"}, "", 0, P),
                  row ("source", "Source", 50, 2000, 600, {}, "ohm", 1, P),
                  row ("low_mode", "Low Mode", 0, 2, 0, {"Clip", "EQ", "Off"}, "", 0, P),
                  row ("low_freq", "Low Freq", 30, 16000, 150, {}, "Hz", 1, P),
                  row ("low_amount", "Low Amount", -24, 24, 0, {}, "dB", 0, P),
                  row ("low_q", "Low Q", 0.5f, 4, 1.5f, {}, "", 1, P),
                  row ("mid_mode", "Mid Mode", 0, 2, 0, {"Clip", "EQ", "Off"}, "", 0, P),
                  row ("mid_freq", "Mid Freq", 30, 16000, 1000, {}, "Hz", 1, P),
                  row ("mid_amount", "Mid Amount", -24, 24, 0, {}, "dB", 0, P),
                  row ("mid_q", "Mid Q", 0.5f, 4, 1.5f, {}, "", 1, P),
                  row ("high_mode", "High Mode", 0, 2, 0, {"Clip", "EQ", "Off"}, "", 0, P),
                  row ("high_freq", "High Freq", 30, 16000, 6000, {}, "Hz", 1, P),
                  row ("high_amount", "High Amount", -24, 24, 0, {}, "dB", 0, P),
                  row ("high_q", "High Q", 0.5f, 4, 1.5f, {}, "", 1, P),
                  row ("overall_mode", "Overall", 0, 3, 0, {"Off", "Flat", "Tilt", "Top"}, "", 0, P),
                  row ("overall_amount", "Overall Amount", -24, 24, 0, {}, "dB", 0, P),
                  row ("output", "Output", -24, 12, 0, {}, "dB", 0, P),
                  row ("auto_match", "Auto Match", 0, 1, 1, {"Off", "On"}, "", 0, P),
                  row ("delta", "Delta", 0, 1, 0, {"Off", "On"}, "", 0, P),
                  row ("quality", "Quality", 0, 2, 1, {"Eco", "Normal", "Mastering"}, "", 0, Flags::neither),
              }));
    // The order fixes the index given to meterValue: removed is 0, the low, mid and high bands are
    // 1 to 3 and overall is 4. KindModule hands the index on unchanged, so the processing class
    // must number its meters the same way.
    kinds.back().meters = {
        {"removed", "Removed", "dB"},
        {"low_act", "Low activity", "dB"},
        {"mid_act", "Mid activity", "dB"},
        {"high_act", "High activity", "dB"},
        {"overall_act", "Overall activity", "dB"},
    };

    // Drive here is a plain 0 to 1 amount that starts at 0.5, whereas the drive of fet_output or
    // tape is in dB and starts at 0. Bias runs both ways around its default of 0.
    kinds.push_back (kind ("tube_drive", "Tube Drive", InsertKind::colour, 1,
                           {
                               row ("drive", "Drive", 0, 1, 0.5f, {}, "", 0, P),
                               row ("mode", "Mode", 0, 1, 0, {"Triode", "Pentode"}, "", 0, P),
                               row ("bias", "Bias", -1, 1, 0, {}, "", 0, P),
                               row ("overdrive", "Overdrive", 0, 1, 0, {"Off", "On"}, "", 0, P),
                               row ("output", "Output", -24, 12, 0, {}, "dB", 0, P),
                           }));

    // The stepped controls store the index of their label, even where the labels are numbers.
    kinds.push_back (kind (
        "valve_eq", "Valve EQ", InsertKind::eq, 1,
        {
            row ("input", "Input", 0, 20, 10,
                 {"-6.5",  "-6.25", "-6",    "-5.25", "-4.5", "-3.75", "-3", "-2.25", "-1.5", "-0.75", "0",
                  "+0.75", "+1.5",  "+2.25", "+3",    "+4",   "+5",    "+6", "+7",    "+7.5", "+8"},
                 "dB", 0, P),
            row ("bass_boost", "Bass Boost", 0, 10, 0, {}, "", 0, P),
            row ("boost_freq", "Boost Freq", 0, 1, 1, {"70", "140"}, "Hz", 0, P),
            row ("hpf", "HPF", 0, 2, 0, {"0", "20", "40"}, "Hz", 0, P),
            row ("top_shelf", "Top Shelf", 0, 10, 0, {}, "", 0, P),
            row ("top_freq", "Top Freq", 0, 1, 1, {"0.7", "1.2"}, "kHz", 0, P),
            row ("bass_cut", "Bass Cut", 0, 10, 0, {}, "", 0, P),
            row ("cut_freq", "Cut Freq", 0, 1, 1, {"0.4", "1.0"}, "kHz", 0, P),
            row ("air", "Air", 0, 10, 0, {}, "", 0, P),
            row ("attitude", "Attitude", 0, 5, 0, {"1", "2", "3", "4", "5", "MAX"}, "", 0, P),
            row ("trim", "Trim", 0, 27, 21,
                 {"-11",   "-10.33", "-9.67", "-9",    "-8.17", "-7.33", "-6.5",  "-6",    "-5.5", "-5",
                  "-4.5",  "-4",     "-3.5",  "-3",    "-2.5",  "-2",    "-1.67", "-1.33", "-1",   "-0.67",
                  "-0.33", "0",      "+0.33", "+0.67", "+1",    "+1.17", "+1.33", "+1.5"},
                 "dB", 0, P),
            row ("pad", "Pad", 0, 1, 0, {"Off", "-6 dB"}, "", 0, P),
            row ("att_comp", "Attitude Comp", 0, 1, 0, {"Off", "On"}, "", 0, P),
        }));

    // The drive range is lopsided: 0 dB, the default, lies 12 dB above the minimum and 18 dB below
    // the maximum, so the middle of a linear control is +3 dB.
    kinds.push_back (kind ("fet_output", "FET Output", InsertKind::colour, 1,
                           {
                               row ("drive", "Drive", -12, 18, 0, {}, "dB", 0, P),
                           }));

    // Model is stored as the index of its label, so new models belong at the end; reordering the
    // labels would change what existing states select. Drive has no unit and starts at 5, halfway.
    kinds.push_back (kind (
        "line_amp", "Line Amp", InsertKind::colour, 1,
        {
            row ("model", "Model", 0, 3, 0, {"Neve 1073", "API 312 Line", "Neve Master", "CA81"}, "", 0, P),
            row ("drive", "Drive", 0, 10, 5, {}, "", 0, P),
            row ("output", "Output", -20, 20, 0, {}, "dB", 0, P),
            row ("amp_trim", "Amp Trim", -12, 12, 0, {}, "dB", 0, A),
            row ("transformer_trim", "Transformer Trim", -12, 12, 0, {}, "dB", 0, A),
        }));

    // The six gains take indices 0 to 5 in rising frequency and voicing follows at 6. A band's
    // frequency appears only in its id and label; no parameter moves it.
    kinds.push_back (kind ("master_eq", "Master EQ", InsertKind::eq, 1,
                           {
                               row ("g60", "60 Hz", -6, 6, 0, {}, "dB", 0, P),
                               row ("g250", "250 Hz", -6, 6, 0, {}, "dB", 0, P),
                               row ("g600", "600 Hz", -6, 6, 0, {}, "dB", 0, P),
                               row ("g2k", "2 kHz", -6, 6, 0, {}, "dB", 0, P),
                               row ("g5k", "5 kHz", -6, 6, 0, {}, "dB", 0, P),
                               row ("g12k", "12 kHz", -6, 6, 0, {}, "dB", 0, P),
                               row ("voicing", "Voicing", 0, 2, 0, {"API", "Kontakt", "Graphic"}, "", 0, A),
                           }));

    // Rolloff starts at the top of its range, 20000 Hz, but names no off end, so readsAsOff
    // answers false for it at any value.
    kinds.push_back (kind ("tape", "Tape", InsertKind::colour, 1,
                           {
                               row ("drive", "Drive", 0, 25, 0, {}, "dB", 0, P),
                               row ("tone", "Tone", 0, 1, 0.5f, {}, "", 0, P),
                               row ("trim", "Trim", -10, 6, 0, {}, "dB", 0, P),
                               row ("voicing", "Voicing", 0, 1, 0, {"Hysteresis", "Kontakt"}, "", 0, A),
                               row ("rolloff", "HF Rolloff", 12000, 20000, 20000, {}, "Hz", 0, A),
                           }));

    return kinds;
}
} // namespace halvek::fx::kinds
