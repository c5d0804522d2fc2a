// The kit inspector's summary: one line per bus, return, chain, trigger, mapping and rule set,
// and per piece its stems, variants, layers and takes.
#include "kit/record/KitDescription.h"
#include "tools/kitinfo/KitSummary.h"

#include <sstream>

namespace halvek::sampler
{
namespace
{
    // Turns a loaded kit record into text, from the kit's own line through buses, chains, pieces,
    // triggers, mappings and rules to the natural facts and skipped items. summariseKit writes
    // into one string stream and passes it to describePiece for each piece, along with the kit,
    // whose buses the stems refer to by index. Indices become ids through nameAt, and enum values
    // become words through small tables. An index or enum value outside its list prints as "-" or
    // "?", so a faulty record can still be inspected.
    const char* roleName (PieceRole role)
    {
        static const char* names[] = { "kick", "snare", "tom", "hihat", "ride", "cymbal", "trig", "user", "other" };
        // A negative value turns into a huge index here, so the single upper bound test catches it
        // too.
        const auto index = (std::size_t) role;
        return index < std::size (names) ? names[index] : "?";
    }

    // The words are picked by the enum's number, so the table must follow the order of
    // TriggerKind. A kind added at the end prints "?" until it gets a word; one added in the
    // middle would shift the words after it.
    const char* kindName (TriggerKind kind)
    {
        static const char* names[] = { "hit", "flam", "choke", "hihatCC", "strokes" };
        const auto index = (std::size_t) kind;
        return index < std::size (names) ? names[index] : "?";
    }

    // Tied to the order of FadeMode in the same way as the tables above.
    const char* fadeName (FadeMode mode)
    {
        static const char* names[] = { "history", "marks", "other" };
        const auto index = (std::size_t) mode;
        return index < std::size (names) ? names[index] : "?";
    }

    // Works for a list whose elements have an id. The sign is tested before the cast, so -1, or 3
    // in a list of three, gives "-".
    template <typename List>
    std::string nameAt (const List& list, int index)
    {
        return index >= 0 && (std::size_t) index < list.size() ? list[(std::size_t) index].id : std::string ("-");
    }

    // Writes the piece's own line, one line for its stems, one for each variant and, when there is
    // something to show, one for the eq sets. Values at zero or empty are left out, so what does
    // appear differs from the default output.
    void describePiece (std::ostream& out, const KitDescription& kit, const Piece& piece)
    {
        out << "  " << piece.id << " \"" << piece.name << "\" " << roleName (piece.role) << ", curve "
            << piece.velocityCurve;
        if (! piece.qualifiedId.empty())
            out << ", qualified " << piece.qualifiedId;
        if (piece.velocityVolume != 0.0f)
            out << ", velocityVolume " << piece.velocityVolume;
        if (piece.trimDb != 0.0f)
            out << ", trim " << piece.trimDb << " dB";
        out << ", default variant " << nameAt (piece.variants, piece.defaultVariant) << "\n";

        out << "    stems (" << piece.stems.size() << "):";
        for (const auto& stem : piece.stems)
        {
            // A stem "oh" on bus "drums" with fade group 1 and -3 dB prints as " oh->drums far
            // -3dB;". The semicolon closes each stem, since the parts in between are optional.
            out << " " << stem.id << "->" << nameAt (kit.buses, stem.bus);
            if (! stem.role.empty())
                out << "[" << stem.role << "]";
            // Only group 1 gets a word; the other groups print nothing.
            if (stem.fadeGroup == 1)
                out << " far";
            if (stem.volumeDb != 0.0f)
                out << " " << stem.volumeDb << "dB";
            if (stem.invert)
                out << " inverted";
            if (stem.delayMs != 0.0f)
                out << " +" << stem.delayMs << "ms";
            out << ";";
        }
        out << "\n";

        for (const auto& variant : piece.variants)
        {
            // The counts start again for each variant and add up over all its articulations and
            // their alterations.
            std::size_t layers = 0, takes = 0, files = 0;
            for (const auto& articulation : variant.articulations)
                for (const auto& alteration : articulation.alterations)
                {
                    layers += alteration.layers.size();
                    for (const auto& layer : alteration.layers)
                    {
                        takes += layer.robins.size();
                        // An empty file name is not counted, so a take with the files "a.wav" and
                        // "" adds one take but one file. A file used by two takes counts twice.
                        for (const auto& take : layer.robins)
                            for (const auto& file : take.files)
                                files += file.empty() ? 0 : 1;
                    }
                }
            out << "    variant " << variant.id << " \"" << variant.name << "\": " << variant.articulations.size()
                << " articulations (";
            for (std::size_t i = 0; i < variant.articulations.size(); ++i)
                out << (i ? " " : "") << variant.articulations[i].id;
            out << "), " << layers << " layers, " << takes << " takes, " << files << " files, " << variant.envelopes.size()
                << " envelopes\n";
        }
        // A single set without mics is not worth a line; a second set, or mics in the first,
        // brings it out.
        if (piece.eq.size() > 1 || ! piece.eq[0].mics.empty())
            out << "    eq sets: " << piece.eq.size() << "\n";
    }
} // namespace

std::string summariseKit (const KitDescription& kit)
{
    std::ostringstream out;
    out << "kit \"" << kit.name << "\"";
    if (! kit.id.empty())
        out << " (id " << kit.id << ")";
    // The parentheses are needed because << binds tighter than the conditional operator.
    out << (kit.custom ? ", custom" : "") << ", velocityMid " << kit.velocityMid << "\n";
    out << "samples: " << kit.samples << (kit.samplesFound ? " (found)" : " (not found)") << "\n";
    out << "sample source: id \"" << kit.sampleSource.id << "\", name \"" << kit.sampleSource.name << "\", probes";
    for (const auto& probe : kit.sampleSource.probes)
        out << " " << probe;
    out << "\n";

    out << "buses (" << kit.buses.size() << "):";
    // The pan goes through to_string, which prints six decimals: -0.5 appears as "-0.500000",
    // unlike the numbers streamed directly.
    for (const auto& bus : kit.buses)
        out << " " << bus.id << (bus.stereo ? " stereo" : " mono") << (bus.pan != 0.0f ? " pan " + std::to_string (bus.pan) : "")
            << ";";
    out << "\nreturns (" << kit.returns.size() << "):";
    for (const auto& kitReturn : kit.returns)
        out << " " << kitReturn.id << " \"" << kitReturn.name << "\"" << (kitReturn.effect.empty() ? "" : " " + kitReturn.effect)
            << " " << kitReturn.volumeDb << " dB;";
    out << "\nchains (" << kit.chains.size() << "):\n";
    for (const auto& chain : kit.chains)
    {
        out << "  " << chain.node << ":";
        // Inserts are printed in the order the record holds them, bypassed ones included.
        for (const auto& insert : chain.inserts)
        {
            out << " " << insert.type << " v" << insert.version << (insert.bypass ? " bypassed" : "") << " {";
            // Puts the comma before each parameter but the first, as in "{a=1, b=2}"; an insert
            // without parameters prints "{}".
            bool first = true;
            for (const auto& [name, value] : insert.params)
            {
                out << (first ? "" : ", ") << name << "=" << value;
                first = false;
            }
            out << "}";
        }
        out << "\n";
    }

    out << "pieces (" << kit.pieces.size() << "):\n";
    for (const auto& piece : kit.pieces)
        describePiece (out, kit, piece);

    out << "triggers (" << kit.triggers.size() << "):\n";
    for (const auto& trigger : kit.triggers)
    {
        // The piece here and the pieces of the layers below are indices into kit.pieces, while the
        // ranges point back into kit.triggers. Passing the wrong list to nameAt would still
        // compile and print a plausible id.
        out << "  " << trigger.id << " " << kindName (trigger.kind) << " slot " << trigger.slot << " piece "
            << nameAt (kit.pieces, trigger.piece) << ", curve " << trigger.velocityCurve;
        if (! trigger.articulation.empty())
            out << ", articulation " << trigger.articulation;
        for (const auto& layer : trigger.layers)
            out << ", layer " << nameAt (kit.pieces, layer.piece);
        // Zero is a valid index, the first piece, so only a negative value means there is no
        // partner.
        if (trigger.doubleKick.other >= 0)
            out << ", double kick with " << nameAt (kit.pieces, trigger.doubleKick.other);
        // A range from 0 to 40 that leads to the trigger "open" prints as "0..40->open".
        for (const auto& range : trigger.ranges)
            out << ", " << range.low << ".." << range.high << "->" << nameAt (kit.triggers, range.trigger);
        if (! trigger.strokes.empty())
            out << ", " << trigger.strokes.size() << " strokes";
        if (trigger.roll.enabled)
            out << ", roll";
        out << "\n";
    }

    out << "mappings (" << kit.mappings.size() << "):\n";
    for (const auto& mapping : kit.mappings)
    {
        out << "  " << mapping.name << ":";
        // Each entry prints its trigger's id, then its note numbers, then a semicolon; an entry
        // without notes still shows its trigger.
        for (const auto& entry : mapping.notes)
        {
            out << " " << nameAt (kit.triggers, entry.trigger);
            for (const int note : entry.notes)
                out << " " << note;
            out << ";";
        }
        out << "\n";
    }

    out << "rule sets (" << kit.rules.size() << "):\n";
    for (const auto& set : kit.rules)
    {
        out << "  " << set.name << ":";
        // The number of articulations appears only when the rule is limited to some of them.
        for (const auto& rule : set.rules)
            out << " " << nameAt (kit.pieces, rule.piece) << " " << fadeName (rule.fadeMode)
                << (rule.allArticulations ? "" : " (" + std::to_string (rule.articulations.size()) + " articulations)") << ";";
        out << "\n";
    }

    out << "natural facts: ";
    // A null pointer means the kit has no facts at all and prints "none"; a map that is present
    // but empty prints "0 entries".
    if (kit.natural == nullptr)
        out << "none\n";
    else
    {
        out << kit.natural->size() << " entries\n";
        // The fingerprint comes out in decimal, so 0x1234 shows as 4660.
        for (const auto& [key, facts] : *kit.natural)
            out << "  " << key << ": " << facts.cells.size() << " cells, fingerprint " << facts.fingerprint << "\n";
    }

    // The heading is left out when nothing was skipped, unlike the sections above, which print
    // their count even at zero.
    if (! kit.skipped.empty())
    {
        out << "skipped (" << kit.skipped.size() << "):\n";
        for (const auto& text : kit.skipped)
            out << "  " << text << "\n";
    }
    return out.str();
}
} // namespace halvek::sampler
