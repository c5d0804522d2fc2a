// Value texts of mixer values: units, roundings, the pan sides, outputs and switches.
#include "params/stateids/MixerValueText.h"

#include <gtest/gtest.h>

namespace halvek::drums
{
namespace
{
using mixer::What;

// The master has no channel id, while other scopes get a placeholder. A return id is filled in for
// send alone, so the text of sendPre is tested without one.
mixer::ParameterAddress address (int scope, What what)
{
    return { scope, scope == mixer::scopeMaster ? "" : "x", what, what == What::send ? "room" : "" };
}

TEST (MixerValueText, EachKindIsWrittenWithItsUnitAndRounding)
{
    // The first value is the read offset, zero here. The second is the list of output names that
    // an output value indexes from 0.
    const MixerTextContext context { 0.0f, { "Main", "Out 3-4" } };
    // Levels of -60 or less read as silence. The test is made on the unrounded value: -59.96 is
    // above the floor and still prints as -60.0 dB. A value that rounds to zero loses its minus
    // sign, as -0.04 dB and -0.001 st show.
    const struct
    {
        int scope;
        // Switch kinds turn on strictly above one half: 0.5 is "Off" and 0.51 is "On". Phase
        // follows the same limit with its own words. The kinds pitchMode and pitchSplitHz are
        // written as switches too, so 2.0 gives "On" and 0.2 gives "Off".
        What what;
        // Pan and width are fractions shown in hundredths. A positive pan has the arrow in front
        // and a negative one behind, and 0.004 rounds to 0 and counts as centre. An output value
        // is an index, and one outside the list, such as 2 or -1 here, gives an empty text.
        float value;
        // Halves round differently by kind. A level of -6.25 becomes -6.3, away from zero, while
        // whole milliseconds go to the even neighbour: 222.5 gives 222 and 223.5 gives 224. Attack
        // keeps one decimal, hold and decay keep none.
        const char* text;
    } cases[] = {
        { mixer::scopeBus, What::volume, -60.0f, "-inf" },
        { mixer::scopeBus, What::volume, -75.0f, "-inf" },
        { mixer::scopeBus, What::volume, -59.96f, "-60.0 dB" },
        { mixer::scopeBus, What::volume, -3.5f, "-3.5 dB" },
        { mixer::scopeBus, What::volume, 0.0f, "0.0 dB" },
        { mixer::scopeBus, What::volume, -0.04f, "0.0 dB" },
        { mixer::scopeBus, What::volume, 12.0f, "12.0 dB" },
        { mixer::scopeMaster, What::volume, -6.25f, "-6.3 dB" },
        { mixer::scopeBus, What::pan, 0.004f, ">C<" },
        { mixer::scopeBus, What::pan, -0.004f, ">C<" },
        { mixer::scopeBus, What::pan, 0.25f, "<25" },
        { mixer::scopeBus, What::pan, -0.25f, "25>" },
        { mixer::scopeBus, What::pan, 1.0f, "<100" },
        { mixer::scopeBus, What::width, 0.75f, "75 %" },
        { mixer::scopeBus, What::width, 0.0f, "0 %" },
        { mixer::scopeBus, What::output, 1.0f, "Out 3-4" },
        { mixer::scopeBus, What::output, 2.0f, "" },
        { mixer::scopeBus, What::output, -1.0f, "" },
        { mixer::scopeBus, What::attack, 12.5f, "12.5 ms" },
        { mixer::scopeBus, What::attack, 0.04f, "0.0 ms" },
        { mixer::scopeBus, What::hold, 250.0f, "250 ms" },
        { mixer::scopeBus, What::decay, 222.5f, "222 ms" },
        { mixer::scopeBus, What::decay, 223.5f, "224 ms" },
        { mixer::scopeBus, What::send, -60.0f, "-inf" },
        { mixer::scopeBus, What::send, -12.04f, "-12.0 dB" },
        { mixer::scopePiece, What::pitch, 1.5f, "1.50 st" },
        { mixer::scopePiece, What::pitch, -1.25f, "-1.25 st" },
        { mixer::scopePiece, What::pitch, -0.001f, "0.00 st" },
        { mixer::scopePiece, What::phase, 1.0f, "Inverted" },
        { mixer::scopePiece, What::phase, 0.5f, "Normal" },
        { mixer::scopeBus, What::mute, 0.5f, "Off" },
        { mixer::scopeBus, What::mute, 1.0f, "On" },
        { mixer::scopeBus, What::solo, 0.51f, "On" },
        { mixer::scopeBus, What::env, 0.0f, "Off" },
        { mixer::scopeBus, What::sendPre, 1.0f, "On" },
        { mixer::scopeMaster, What::link, 1.0f, "On" },
        { mixer::scopePiece, What::pitchMode, 2.0f, "On" },
        { mixer::scopePiece, What::pitchSplitHz, 0.2f, "Off" },
    };

    // The rows have no names, so a failure prints the kind and the value to identify the row.
    for (const auto& c : cases)
        EXPECT_EQ (formatMixerValue (address (c.scope, c.what), c.value, context), c.text)
            << static_cast<int> (c.what) << " " << c.value;
}

TEST (MixerValueText, ReturnVolumesAddTheReadOffsetAboveSilenceOnly)
{
    const MixerTextContext context { -2.0f, {} };
    EXPECT_EQ (formatMixerValue (address (mixer::scopeReturn, What::volume), -3.0f, context), "-5.0 dB");
    EXPECT_EQ (formatMixerValue (address (mixer::scopeReturn, What::volume), -60.0f, context), "-inf");
    // Silence is judged after the offset is added: -59 - 2 = -61 lies below the floor, whereas -57
    // - 2 = -59 is still written as a level.
    EXPECT_EQ (formatMixerValue (address (mixer::scopeReturn, What::volume), -59.0f, context), "-inf");
    EXPECT_EQ (formatMixerValue (address (mixer::scopeReturn, What::volume), -57.0f, context), "-59.0 dB");
    // Buses and sends take no offset.
    EXPECT_EQ (formatMixerValue (address (mixer::scopeBus, What::volume), -3.0f, context), "-3.0 dB");
    EXPECT_EQ (formatMixerValue (address (mixer::scopeBus, What::send), -3.0f, context), "-3.0 dB");
}

TEST (MixerValueText, TheMasterOutputReadsItsOwnList)
{
    // The list has a single name, so index 1 is already past its end.
    const MixerTextContext context { 0.0f, { "Main" } };
    EXPECT_EQ (formatMixerValue (address (mixer::scopeMaster, What::output), 0.0f, context), "Main");
    EXPECT_EQ (formatMixerValue (address (mixer::scopeMaster, What::output), 1.0f, context), "");
}

TEST (MixerValueText, ValuesOutsideAnyRangeStillGiveAText)
{
    const MixerTextContext context { 0.0f, { "Main" } };
    // Converting a float that int cannot hold, NaN included, is undefined in C++. Kinds that index
    // a list or print whole numbers therefore have to deal with these values before converting.
    const float odd[] = { std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity(),
                          -std::numeric_limits<float>::infinity(), 3.0e38f };
    // The texts themselves are left open; the loop asks just that formatting returns without
    // throwing.
    for (const auto what : { What::volume, What::pan, What::width, What::output, What::attack, What::hold, What::pitch })
        for (const float value : odd)
            EXPECT_NO_THROW (formatMixerValue (address (mixer::scopeBus, what), value, context));
}
} // namespace
} // namespace halvek::drums
