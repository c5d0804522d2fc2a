// Parsing and printing of insert ids.
#include "params/ids/InsertParameterId.h"

#include "params/ids/DecimalField.h"

namespace halvek::drums
{

// Cuts the id at its last dots, working from the right, so a channel id may hold dots itself:
// "insert:bus:a.b.2.gain" gives channel "bus:a.b", slot 2 and parameter "gain". The slot is the
// only field whose content is checked; channel and parameter are taken as they stand, even when
// empty.
std::optional<InsertParameterId> parseInsertParameterId (std::string_view id, std::string_view prefix,
                                                         bool withParameter)
{
    if (!id.starts_with (prefix))
        return std::nullopt;

    auto rest = id.substr (prefix.size());
    InsertParameterId result;

    if (withParameter)
    {
        const auto dot = rest.rfind ('.');
        if (dot == std::string_view::npos)
            return std::nullopt;
        result.parameter = rest.substr (dot + 1);
        rest = rest.substr (0, dot);
    }

    const auto dot = rest.rfind ('.');
    if (dot == std::string_view::npos)
        return std::nullopt;

    const auto slot = parseDecimalField (rest.substr (dot + 1));
    if (!slot)
        return std::nullopt;

    // The fields are copied into strings of their own, so the result outlives the text behind id.
    result.channel = rest.substr (0, dot);
    result.slot = *slot;
    return result;
}

std::string formatInsertParameterId (const InsertParameterId& id, std::string_view prefix)
{
    std::string text (prefix);
    text += id.channel;
    text += '.';
    text += std::to_string (id.slot);

    // Without a parameter its dot is left out too, which gives the form that
    // parseInsertParameterId reads when withParameter is false.
    if (!id.parameter.empty())
    {
        text += '.';
        text += id.parameter;
    }
    return text;
}

} // namespace halvek::drums
