// Parsing and printing of mixer identifiers.
#include "params/ids/MixerIds.h"

#include "params/ids/ScopedId.h"

#include <array>

namespace halvek::drums::mixer
{
namespace
{
// Translates mixer ids into addresses and back, guided by one table that gives the name and
// allowed scopes of each kind. Parsing tries the fixed master forms first, then splits the id into
// scope, channel and suffix and matches the suffix against the send forms and the table's names.
// Printing assembles the text from the same constants and parses it again, returning it only when
// it yields the same address. Rows of the table are found by enum value, so a new kind needs its
// row at the matching position.
constexpr int masterBit = 1 << scopeMaster;
constexpr int busBit = 1 << scopeBus;
constexpr int pieceBit = 1 << scopePiece;
constexpr int returnBit = 1 << scopeReturn;

struct KindEntry
{
    // Rows without a name are passed over by the named lookup; their kinds are recognised by a
    // prefix instead.
    std::string_view name; // empty: the kind has a form of its own
    int scopes;            // allowed scopes as bits
};

// Indexed by What. Master only reaches volume and output through their two fixed identifiers and
// link through "master.link:"; the named lookup of scoped identifiers never sees the master bit.
constexpr std::array<KindEntry, whatCount> kinds{{
    {"volume", masterBit | busBit | pieceBit | returnBit},
    {"pan", busBit},
    {"width", busBit},
    {"mute", busBit | pieceBit | returnBit},
    {"solo", busBit},
    {"output", masterBit | busBit | returnBit},
    {"env", busBit},
    {"attack", busBit},
    {"hold", busBit},
    {"decay", busBit},
    {"", busBit | pieceBit},
    {"", busBit},
    {"pitch", pieceBit},
    {"phase", pieceBit},
    {"", masterBit},
    {"pitchMode", pieceBit},
    {"pitchSplitHz", pieceBit},
    {"pitchAttackLow", pieceBit},
    {"pitchAttackHigh", pieceBit},
    {"pitchTailHigh", pieceBit},
    {"pitchLength", pieceBit},
    {"pitchHoldMs", pieceBit},
    {"pitchRampMs", pieceBit},
    {"pitchF0Hz", pieceBit},
    {"pitchSplices", pieceBit},
}};

constexpr std::string_view masterVolume = "master.volume";
constexpr std::string_view masterOutput = "master.output";
constexpr std::string_view masterLink = "master.link:";
constexpr std::string_view sendPrefix = "send:";
constexpr std::string_view sendPrePrefix = "sendPre:";

// "master" is deliberately no scope word here, so master addresses come only from the fixed forms
// at the start of parseParameterId.
std::optional<int> scopeOfWord (std::string_view word)
{
    if (word == "bus")
        return scopeBus;
    if (word == "piece")
        return scopePiece;
    if (word == "return")
        return scopeReturn;
    return std::nullopt;
}

std::string_view wordOfScope (int scope)
{
    switch (scope)
    {
    case scopeBus:
        return "bus";
    case scopePiece:
        return "piece";
    case scopeReturn:
        return "return";
    default:
        return {};
    }
}

// Guards the table against an enum value cast from a number outside its range, and must be asked
// before indexing.
bool isKnown (What what) noexcept
{
    const auto n = static_cast<int> (what);
    return n >= 0 && n < whatCount;
}

// Copies channel and target into strings, so the address does not depend on the lifetime of the
// parsed id.
ParameterAddress makeAddress (int scope, std::string_view channel, What what, std::string_view target)
{
    return ParameterAddress{scope, std::string (channel), what, std::string (target)};
}

} // namespace

std::string_view whatName (What what) noexcept
{
    return isKnown (what) ? kinds[static_cast<size_t> (what)].name : std::string_view{};
}

bool isAllowedInScope (What what, int scope) noexcept
{
    // The scope range is checked before the shift below, since shifting by a negative or too large
    // count is undefined.
    if (!isKnown (what) || scope < scopeMaster || scope > scopeReturn)
        return false;
    // For pan the row holds only the bus bit, so the bus scope leaves a bit standing and the piece
    // scope gives 0.
    return (kinds[static_cast<size_t> (what)].scopes & (1 << scope)) != 0;
}

std::optional<ParameterAddress> parseParameterId (std::string_view id)
{
    if (id == masterVolume)
        return makeAddress (scopeMaster, {}, What::volume, {});
    if (id == masterOutput)
        return makeAddress (scopeMaster, {}, What::output, {});
    // The strict size comparison keeps a bare "master.link:" from becoming a link with an empty
    // target.
    if (id.size() > masterLink.size() && id.starts_with (masterLink))
        return makeAddress (scopeMaster, {}, What::link, id.substr (masterLink.size()));

    if (id.empty())
        return std::nullopt;

    const auto parts = splitScopedId (id);
    if (!parts || parts->name.empty())
        return std::nullopt;

    const auto scope = scopeOfWord (parts->scope);
    if (!scope)
        return std::nullopt;

    const auto channel = parts->name;
    const auto suffix = parts->word;

    // A send's form stands where the parameter name would; its return id is the rest of the suffix.
    const auto sendForm = [&] (std::string_view prefix, What what) -> std::optional<ParameterAddress>
    {
        // For the suffix "send:room" the target is "room"; a bare "send:" leaves it empty and is
        // refused.
        const auto target = suffix.substr (prefix.size());
        if (target.empty() || !isAllowedInScope (what, *scope))
            return std::nullopt;
        return makeAddress (*scope, channel, what, target);
    };

    if (suffix.starts_with (sendPrePrefix))
        return sendForm (sendPrePrefix, What::sendPre);
    if (suffix.starts_with (sendPrefix))
        return sendForm (sendPrefix, What::send);

    for (size_t i = 0; i < kinds.size(); ++i)
    {
        // Without the test for an empty name, an empty suffix would match the first unnamed row
        // and read as that kind.
        if (kinds[i].name.empty() || kinds[i].name != suffix)
            continue;

        const auto what = static_cast<What> (i);
        // Names occur once in the table, so a kind barred from this scope ends the search: "pitch"
        // on a bus matches its row, which allows only pieces, and gives none.
        if (!isAllowedInScope (what, *scope))
            return std::nullopt;
        return makeAddress (*scope, channel, what, {});
    }

    return std::nullopt;
}

std::string formatParameterId (const ParameterAddress& address)
{
    std::string text;

    // A master address of another kind, or a scope without a word, leaves the text empty and so
    // prints as nothing.
    if (address.scope == scopeMaster)
    {
        if (address.what == What::volume)
            text = masterVolume;
        else if (address.what == What::output)
            text = masterOutput;
        else if (address.what == What::link)
            text = std::string (masterLink) + address.target;
    }
    else if (const auto word = wordOfScope (address.scope); !word.empty())
    {
        text = std::string (word) + ":" + address.channel + ".";

        // The two send kinds have no name in the table, so they must be handled before whatName,
        // which would give an empty suffix. A send without a target ends in "send:", which the
        // parser refuses, so the final check returns an empty text.
        if (address.what == What::send)
            text += std::string (sendPrefix) + address.target;
        else if (address.what == What::sendPre)
            text += std::string (sendPrePrefix) + address.target;
        else
            text += whatName (address.what);
    }

    // Printing must never produce a text that reads back as another address.
    if (text.empty() || parseParameterId (text) != address)
        return {};
    return text;
}

} // namespace halvek::drums::mixer
