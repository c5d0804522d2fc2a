// The one grammar of mixer identifiers ("master.volume", "bus:kick.pan", "piece:snare.send:room",
// "master.link:x"): parsed and printed here for the mixer, the automation slots and the skin.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace halvek::drums::mixer
{

/** The kinds of mixer parameter. The numbers are stored and compared by the mixer, the automation
    table and the audio thread, so they never change. Values outside 0..24 can still be held (they
    come from stored numbers) and get the plain 0..1 range. */
enum class What : int
{
    volume = 0,
    pan = 1,
    width = 2,
    mute = 3,
    solo = 4,
    output = 5,
    env = 6,
    attack = 7,
    hold = 8,
    decay = 9,
    send = 10,
    sendPre = 11,
    pitch = 12,
    phase = 13,
    link = 14,
    pitchMode = 15,
    pitchSplitHz = 16,
    pitchAttackLow = 17,
    pitchAttackHigh = 18,
    pitchTailHigh = 19,
    pitchLength = 20,
    pitchHoldMs = 21,
    pitchRampMs = 22,
    pitchF0Hz = 23,
    pitchSplices = 24,
};

/** Number of kinds; the kinds are 0 to whatCount - 1. */
constexpr int whatCount = 25;

/** Values of ParameterAddress::scope. */
constexpr int scopeMaster = 0;
constexpr int scopeBus = 1;
constexpr int scopePiece = 2;
constexpr int scopeReturn = 3;

/** A parsed mixer identifier. */
struct ParameterAddress
{
    int scope = scopeMaster;
    /** The bus's, piece's or return's id as the kit gives it (free text, may hold "." and ":");
        empty for master. */
    std::string channel;
    What what = What::volume;
    /** The return id of a send (send, sendPre) or the link target (link); empty otherwise. */
    std::string target;

    bool operator== (const ParameterAddress&) const = default;
};

/** The address an identifier names, or none for any text outside the grammar. Never throws. */
std::optional<ParameterAddress> parseParameterId (std::string_view id);

/** The identifier of an address: the text that parses back to exactly this address, or empty when
    no identifier does (a kind the scope does not allow, an empty channel, a send target holding a
    ".", a target on a kind that takes none). */
std::string formatParameterId (const ParameterAddress& address);

/** The name of a kind in identifiers ("volume", "pitchMode"); empty for the kinds written in a form
    of their own (send, sendPre, link) and for numbers outside the list. */
std::string_view whatName (What what) noexcept;

/** Whether an identifier with this scope can name this kind ("master.volume", "bus:x.pan"...). */
bool isAllowedInScope (What what, int scope) noexcept;

} // namespace halvek::drums::mixer
