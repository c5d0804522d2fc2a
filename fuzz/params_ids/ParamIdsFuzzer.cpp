// Feeds arbitrary bytes to the identifier parsers: none may crash, and whatever parses must print
// back to a text that parses to the same address.
#include "params/ids/InsertParameterId.h"
#include "params/ids/MixerIds.h"
#include "params/ids/TargetIds.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

namespace
{
// The lambda builds the kit once, on the first call, and later inputs share the same object. It
// has one piece with one stem and one trigger, so 0 is the only valid piece index and the only
// valid stem index.
const halvek::sampler::KitDescription& fuzzKit()
{
    static const auto kit = []
    {
        halvek::sampler::KitDescription k;
        halvek::sampler::Piece piece;
        piece.id = "kick";
        piece.stems.resize (1);
        piece.stems[0].id = "in";
        k.pieces.push_back (piece);
        halvek::sampler::Trigger trigger;
        trigger.id = "snare";
        k.triggers.push_back (trigger);
        return k;
    }();
    return kit;
}

// Unlike assert, this still stops the run when NDEBUG is defined.
void check (bool condition)
{
    if (!condition)
        std::abort();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput (const std::uint8_t* data, std::size_t size)
{
    using namespace halvek::drums;
    const std::string_view text (reinterpret_cast<const char*> (data), size);

    // Stricter than a round trip by address: the printed text must equal the input byte for byte,
    // so a second spelling of one address would abort.
    if (const auto address = mixer::parseParameterId (text))
        check (mixer::formatParameterId (*address) == text);

    for (const bool withParameter : {true, false})
    {
        if (const auto id = parseInsertParameterId (text, insertIdPrefix, withParameter))
        {
            check (id->slot >= 0);
            // Only results whose parameter matches the mode are printed back: present with true,
            // empty with false. The comparison is between optionals, so a failed second parse
            // counts as a mismatch too.
            if (withParameter == !id->parameter.empty())
                check (parseInsertParameterId (formatInsertParameterId (*id), insertIdPrefix,
                                               withParameter) == id);
        }
    }

    if (const auto target = parseTargetId (&fuzzKit(), text))
    {
        const auto& kit = fuzzKit();
        // A negative index skips this bound, and so does the trim kind whatever its index. For
        // other kinds, index 1 already aborts, as the kit has one piece.
        if (target->index >= 0 && target->kind != TargetKind::trim)
            check (static_cast<std::size_t> (target->index) < kit.pieces.size());
        if (target->stem >= 0)
            check (static_cast<std::size_t> (target->stem) <
                   kit.pieces[static_cast<std::size_t> (target->index)].stems.size());
    }
    (void)parseTargetId (nullptr, text);
    return 0;
}
