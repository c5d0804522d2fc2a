// Display names of the parts of state ids: mixer parameter words, returns and insert parameters,
// as the skin and the automation labels show them after a channel's name.
#pragma once

#include "kit/record/KitDescription.h"
#include "params/ids/InsertCatalogueView.h"
#include "params/ids/InsertState.h"

#include <string>
#include <string_view>

namespace halvek::drums
{

/** The word with its first byte in upper case when it is an ASCII letter ("pitchMode" gives
    "PitchMode"); the rest stays as it is. */
std::string withCapitalFirstLetter (std::string_view word);

/** The name of the first kit return with that id; the id itself when there is none or no kit. */
std::string returnName (const sampler::KitDescription* kit, std::string_view returnId);

/** The name of a mixer parameter word: "<return name> Send" / " Send (Pre)" for the send forms,
    "Envelope" for "env", "Envelope Hold" (Attack, Decay) for the envelope times, else the word
    with its first letter in upper case. */
std::string parameterDisplayName (const sampler::KitDescription* kit, std::string_view word);

/** The name of an insert parameter id: channel name, insert kind name and parameter label, joined
    with blanks, leaving out empty parts, the channel name when the kind name begins with it, a
    label equal to the kind name, and the label of "bypass". `word` is the text after the id's
    last ".". */
std::string insertParameterName (const sampler::KitDescription* kit, const InsertChains* chains,
                                 std::string_view id, std::string_view word,
                                 const InsertCatalogueView& catalogue);

} // namespace halvek::drums
