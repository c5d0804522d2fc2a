// The custom kit reader. One CustomKitBuilder per read owns the source kits it reads (each at most
// once per resolved path) and the records that tie the custom kit's pieces and triggers to them.
#include "kit/reader/CustomKitReader.h"

#include "kit/files/RegularFile.h"
#include "kit/reader/KitPaths.h"
#include "kit/reader/KitReader.h"
#include "kit/reader/SamplePath.h"
#include "kit/record/JsonValues.h"

#include <algorithm>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <stdexcept>
#include <string_view>

namespace halvek::sampler
{
namespace
{
    // Assembles one kit from pieces that belong to other kits. The builder works in a fixed order:
    // pieces first, then the triggers that play them, then the note mappings and rules that refer
    // to both. It records the origin of each piece and trigger it copies, and the later steps use
    // these records to translate indexes of a source kit into indexes of the new kit. The source
    // kits stay loaded as long as the builder, because the records point into them. A source piece
    // that cannot be found is listed as skipped, while a malformed document ends the read with an
    // exception.
    constexpr const char* notCustomKitMessage = "not a halvek-custom-kit version 1";
    constexpr const char* noPieceMessage = "no piece of the kit was found";

    // "room", "oh", or anything else (also empty) as a third placement.
    int placementOf (const std::string& text)
    {
        if (text == "room")
            return 1;
        if (text == "oh")
            return 2;
        return 0;
    }

    // An index outside the list gives an empty id, which placementOf then counts as 0.
    std::string busIdAt (const std::vector<KitBus>& buses, int index)
    {
        return index >= 0 && (std::size_t) index < buses.size() ? buses[(std::size_t) index].id : std::string();
    }

    // A role that is set wins over the bus. Without a role, a stem on bus "oh" counts as 2 and a
    // stem on no bus as 0. The bus list must belong to the kit that stem.bus currently indexes.
    int stemPlacement (const Piece::Stem& stem, const std::vector<KitBus>& buses)
    {
        return placementOf (stem.role.empty() ? busIdAt (buses, stem.bus) : stem.role);
    }

    template <typename Records>
    bool hasId (const Records& records, const std::string& id)
    {
        return std::any_of (records.begin(), records.end(), [&] (const auto& r) { return r.id == id; });
    }

    // Returns a reference, possibly to fallback itself, so the fallback must outlive the result.
    // The callers pass static objects for this reason; a temporary would dangle.
    const Json& memberOr (const Json& object, const char* key, const Json& fallback)
    {
        return object.contains (key) ? object.at (key) : fallback;
    }

    // A velocity range list [[low, high], ...]; nothing when it is malformed or does not tile 1..127.
    std::optional<std::vector<std::pair<int, int>>> velocityRangesOf (const Json& list)
    {
        std::vector<std::pair<int, int>> ranges;
        for (const auto& pair : list)
        {
            // One bad pair rejects the whole list. Elements after the second are ignored.
            if (! pair.is_array() || pair.size() < 2 || ! pair[0].is_number() || ! pair[1].is_number())
                return std::nullopt;
            ranges.emplace_back (jsonToInt (pair[0]), jsonToInt (pair[1]));
        }
        // The empty test comes first because front() and back() need an element.
        if (ranges.empty() || ranges.front().first != 1 || ranges.back().second != 127)
            return std::nullopt;
        for (std::size_t i = 0; i < ranges.size(); ++i)
        {
            // Without this test [[1, 0], [1, 127]] would pass, since its ends are right and 1
            // follows 0.
            if (ranges[i].second < ranges[i].first)
                return std::nullopt;
            // [[1, 60], [61, 127]] passes because 61 is 60 + 1, while a second range starting at
            // 60 overlaps and one starting at 62 leaves a gap. The wider type keeps the addition
            // from overflowing when a range ends at the largest int.
            if (i > 0 && (long long) ranges[i].first != (long long) ranges[i - 1].second + 1)
                return std::nullopt;
        }
        return ranges;
    }

    // Separates a wrong type from wrong numbers: a value that is no array throws and ends the
    // whole read, while a bad range list inside an array is only ignored by applyVelocityRanges.
    const Json& requireArray (const Json& value)
    {
        if (! value.is_array())
            throw Json::type_error::create (302, std::string ("type must be array, but is ") + value.type_name(), nullptr);
        return value;
    }

    class CustomKitBuilder
    {
    public:
        // The resolver is held by reference and the locator as a plain pointer, so both must
        // outlive the builder. readCustomKitDocument meets this by using a temporary builder
        // within one call.
        CustomKitBuilder (std::string path, const KitResolver& resolver, const SampleLocator* locator)
            : path (std::move (path)), resolver (resolver), locator (locator)
        {
        }

        // Can run once per builder, because it moves the finished kit out at the end.
        KitDescription build (const Json& document)
        {
            // The format is tested first, and a missing one counts as an empty string. A missing
            // version throws from at instead of giving this message.
            if (document.value ("format", std::string()) != "halvek-custom-kit" || document.at ("version") != 1)
                throw std::runtime_error (notCustomKitMessage);

            kit.name = document.at ("name").get<std::string>();
            kit.samples = kitFolderOf (path);
            kit.custom = true;

            // Declared buses go in before any piece, so they take the first indexes and stems can
            // be routed to them by id. Buses brought along by source kits are appended behind
            // them.
            if (document.contains ("buses"))
                for (const auto& bus : document.at ("buses"))
                    kit.buses.push_back ({ bus.at ("id").get<std::string>(), bus.at ("name").get<std::string>(),
                                           bus.value ("stereo", false),
                                           std::clamp (optionalFloat (bus, "pan", 0.0f), -1.0f, 1.0f) });

            const auto& pieces = document.at ("pieces");
            // Counts the entries of the document, including those that may be skipped later.
            if (pieces.size() > maxKitPieces)
                throw std::runtime_error ("more than " + std::to_string (maxKitPieces) + " pieces");
            for (const auto& entry : pieces)
                takePiece (entry);
            // Entries may exist and still all be skipped. The use of taken.front() below relies on
            // this check.
            if (kit.pieces.empty())
                throw std::runtime_error (noPieceMessage);

            // The order matters: takeTriggers needs the final piece ids and the taken records, and
            // takeMappings needs the copied triggers and their origins.
            takeTriggers();
            takeMappings (document);
            takeRuleSets();
            takeSampleSource();

            // The source of the first piece that was taken, not of the first entry, supplies the
            // chains and, when the document has none, the returns.
            const auto& first = *taken.front().source;
            kit.returns = document.contains ("returns") ? readReturns (document.at ("returns")) : first.returns;
            // A chain on "bus:room" is kept only if the new kit has a bus "room"; substr (4) cuts
            // off the prefix. Chains on other nodes are kept without a test.
            for (const auto& chain : first.chains)
                if (chain.node.rfind ("bus:", 0) != 0 || hasId (kit.buses, chain.node.substr (4)))
                    kit.chains.push_back (chain);
            addDefaultReverbChains (kit);
            return std::move (kit);
        }

    private:
        // Says where a piece of the new kit came from. The pointer stays valid while sourceKits
        // grows, because the map owns each description through a unique_ptr.
        struct TakenPiece
        {
            const KitDescription* source;
            int sourceIndex;
            std::string id;
        };

        // Mixes two index spaces: triggerIndex counts in the source kit's triggers, pieceIndex in
        // the pieces of the new kit.
        struct TriggerOrigin
        {
            const KitDescription* source;
            int triggerIndex;
            int pieceIndex;
        };

        // Asks the resolver first and tries the path text itself only when that gives nothing. The
        // result is owned by sourceKits, whose entries are not erased, so callers may keep the
        // pointer as long as the builder exists. Null means that the kit was not found or could
        // not be read.
        const KitDescription* fetchSourceKit (const std::string& kitName, const std::string& pathText)
        {
            std::string resolved = resolver ? resolver (kitName, pathText) : std::string();
            if (resolved.empty() && ! pathText.empty())
            {
                // A relative path starts from the folder of the custom kit file, not from the
                // working directory.
                auto candidate = isAbsoluteKitPath (pathText) ? pathText : joinKitPath (kitFolderOf (path), pathText);
                // The file is opened only as a test and closed again at once.
                if (openRegularFile (candidate) != nullptr)
                    resolved = std::move (candidate);
            }
            if (resolved.empty())
                return nullptr;

            // The resolved path is the key, so two names that resolve to the same path share one
            // description. Comparing source pointers elsewhere depends on this. The entry exists
            // as null before the read, and stays so when the read throws.
            auto& cached = sourceKits[resolved];
            if (cached == nullptr)
            {
                // A source kit that fails to read costs only the pieces that need it, not the
                // whole custom kit.
                try
                {
                    cached = std::make_unique<KitDescription> (readKit (resolved, locator));
                }
                catch (const std::exception&)
                {
                    return nullptr; // not remembered: a later request reads it again
                }
            }
            return cached.get();
        }

        // Moves a stem from its source kit into the new one. On entry stem.bus is an index into
        // source.buses, on return an index into kit.buses, so it must run exactly once per copied
        // stem. The settings are looked up by stem.id, which must already be the id used in the
        // new kit.
        void applyStemSettings (const Json& stems, Piece::Stem& stem, const KitDescription& source)
        {
            const auto sourceBusId = busIdAt (source.buses, stem.bus);
            // Fixes the role while the source bus is still known. A stem from bus "oh" that the
            // document routes to another bus keeps the role "oh", so mergeVariants can still match
            // it by placement.
            if (stem.role.empty())
                stem.role = (sourceBusId == "room" || sourceBusId == "oh") ? sourceBusId : "close";

            static const Json noSettings = Json::object();
            const auto& settings = stems.is_object() && stems.contains (stem.id) ? stems.at (stem.id) : noSettings;

            int busIndex = -1;
            if (settings.is_object() && settings.contains ("bus") && settings.at ("bus").is_string())
                busIndex = busIndexOf (settings.at ("bus").get<std::string>());
            // Reached without a bus setting and also when the setting names an unknown bus. The
            // stem then goes to the bus with the source bus's id.
            if (busIndex < 0)
            {
                busIndex = busIndexOf (sourceBusId);
                // A bus of that id already in the new kit is used with its own settings; otherwise
                // the source bus is copied. A stem whose index fits no source bus has an empty bus
                // id here and gets a bus under that id, which later stems like it share.
                if (busIndex < 0)
                {
                    if (stem.bus >= 0 && (std::size_t) stem.bus < source.buses.size())
                        kit.buses.push_back (source.buses[(std::size_t) stem.bus]);
                    else
                        kit.buses.push_back ({ sourceBusId, sourceBusId, false, 0.0f });
                    busIndex = (int) kit.buses.size() - 1;
                }
            }
            stem.bus = busIndex;

            // The trim adds to the source's volume: -3 dB with a trim of 2 gives -1 dB. The
            // inversion and the delay replace the source's values instead.
            stem.volumeDb += optionalFloat (settings, "trimDb", 0.0f);
            stem.invert = settings.value ("invert", stem.invert);
            // The limit also applies to a delay that comes from the source kit.
            stem.delayMs = std::clamp (optionalFloat (settings, "delayMs", stem.delayMs), 0.0f, 10.0f);
        }

        int busIndexOf (const std::string& id) const
        {
            for (std::size_t i = 0; i < kit.buses.size(); ++i)
                if (kit.buses[i].id == id)
                    return (int) i;
            return -1;
        }

        // Appends a stem and returns its index. piece.stems may reallocate here, so references
        // into it do not survive the call, and lists kept per stem must be resized afterwards.
        int addStemCopy (Piece& piece, const Piece::Stem& sourceStem, const std::string& wantedId, const Json& stems,
                         const KitDescription& source)
        {
            auto id = wantedId;
            // If "oh" is in use the copy becomes "oh_2", then "oh_3", and so on.
            for (int n = 2; hasId (piece.stems, id); ++n)
                id = wantedId + "_" + std::to_string (n);
            auto stem = sourceStem;
            // Set before the settings are applied, since they are found by the new id.
            stem.id = id;
            applyStemSettings (stems, stem, source);
            piece.stems.push_back (std::move (stem));
            return (int) piece.stems.size() - 1;
        }

        // Builds the piece as a local copy and adds it to kit.pieces and taken together at the
        // end, so the two lists stay parallel whichever way the method leaves early.
        void takePiece (const Json& entry)
        {
            const auto& from = entry.at ("from");
            const auto kitName = from.at ("kit").get<std::string>();
            const auto pieceId = from.at ("piece").get<std::string>();
            const auto newId = entry.at ("id").get<std::string>();

            // The first entry with an id wins. Testing before the fetch avoids reading a source
            // kit for a piece that will not be used.
            if (hasId (kit.pieces, newId))
            {
                kit.skipped.push_back (newId + " (duplicate id)");
                return;
            }
            const auto* source = fetchSourceKit (kitName, from.value ("path", std::string()));
            const int sourceIndex = source != nullptr ? findPieceIndex (*source, pieceId) : -1;
            if (sourceIndex < 0)
            {
                kit.skipped.push_back (kitName + " / " + pieceId);
                return;
            }

            // Works on a copy, so another entry can take the same source piece unchanged.
            auto piece = source->pieces[(std::size_t) sourceIndex];
            piece.id = newId;
            if (entry.contains ("name"))
                piece.name = entry.at ("name").get<std::string>();
            // Gives the piece a curve name of its own; takeTriggers puts the same name into the
            // triggers copied for it.
            piece.velocityCurve = newId;

            if (entry.contains ("variant") && ! piece.variants.empty())
            {
                const auto& wanted = entry.at ("variant");
                // An id that matches no variant leaves the source's default in place. The chosen
                // index stays right later, because merged variants are only appended.
                for (std::size_t i = 0; i < piece.variants.size(); ++i)
                    if (piece.variants[i].id == wanted.get<std::string>())
                        piece.defaultVariant = (int) i;
            }

            static const Json noStems = Json::object();
            const auto& stems = memberOr (entry, "stems", noStems);
            // Must come before the merging below, which reads the bus indexes of these stems
            // against kit.buses.
            for (auto& stem : piece.stems)
                applyStemSettings (stems, stem, *source);

            // Pieces from different kits end up side by side, so each file name is resolved
            // against its own source kit while that is still known. An empty name means that the
            // stem has no file in this take and stays empty.
            for (auto& variant : piece.variants)
                forEachTake (variant, [&] (Piece::Robin& take) {
                    for (auto& file : take.files)
                        if (! file.empty())
                            file = resolveSamplePath (*source, file);
                });

            if (entry.contains ("variants"))
            {
                for (const auto& variantSource : entry.at ("variants"))
                    mergeVariants (piece, variantSource, stems);
                // Every variant has one file and one envelope per stem, also for stems added above.
                for (auto& variant : piece.variants)
                {
                    // A merge can add stems after earlier variants were built. If a piece grows
                    // from 3 stems to 4, the older variants get a fourth, empty file and a default
                    // envelope.
                    variant.envelopes.resize (piece.stems.size());
                    forEachTake (variant, [&] (Piece::Robin& take) { take.files.resize (piece.stems.size()); });
                }
            }

            if (entry.contains ("velocityVolume"))
                piece.velocityVolume = std::clamp (jsonToFloat (entry.at ("velocityVolume")), 0.0f, 1.0f);
            if (entry.contains ("trimDb"))
                piece.trimDb = jsonToFloat (entry.at ("trimDb"));
            // Comes after the merge so that ranges can also name merged variants by their new ids.
            if (entry.contains ("velocityRanges"))
                applyVelocityRanges (piece, entry.at ("velocityRanges"));

            kit.pieces.push_back (std::move (piece));
            taken.push_back ({ source, sourceIndex, newId });
        }

        template <typename Function>
        static void forEachTake (Piece::Variant& variant, Function&& function)
        {
            for (auto& articulation : variant.articulations)
                for (auto& alteration : articulation.alterations)
                    for (auto& layer : alteration.layers)
                        for (auto& take : layer.robins)
                            function (take);
        }

        // Adds variants of another piece to this one. First each source stem is given a stem of
        // the piece, adding stems where needed; only then are the variants copied, with their
        // files and envelopes rearranged into the piece's stem order. The second step relies on
        // the number of stems no longer changing.
        void mergeVariants (Piece& piece, const Json& variantSource, const Json& stems)
        {
            const auto& from = variantSource.at ("from");
            const auto kitName = from.at ("kit").get<std::string>();
            const auto pieceId = from.at ("piece").get<std::string>();
            const auto* source = fetchSourceKit (kitName, from.value ("path", std::string()));
            const int sourceIndex = source != nullptr ? findPieceIndex (*source, pieceId) : -1;
            if (sourceIndex < 0)
            {
                kit.skipped.push_back (kitName + " / " + pieceId);
                return;
            }
            const auto& sourcePiece = source->pieces[(std::size_t) sourceIndex];

            // Which stem of the piece receives each stem of the source piece.
            static const Json noMics = Json::object();
            const auto& mics = memberOr (variantSource, "mics", noMics);
            // Keeps the automatic matching from giving one stem to two source stems. A stem named
            // under "mics" is used even if it is taken.
            std::vector<bool> stemTaken (piece.stems.size(), false);
            // receiving[i] is the index in piece.stems for source stem i.
            std::vector<int> receiving;
            for (const auto& sourceStem : sourcePiece.stems)
            {
                int target = -1;
                if (mics.is_object() && mics.contains (sourceStem.id))
                {
                    const auto wanted = mics.at (sourceStem.id).get<std::string>();
                    target = stemIndex (piece, wanted);
                    if (target < 0)
                        target = addStemCopy (piece, sourceStem, wanted, stems, *source);
                }
                else
                {
                    // Without a "mics" entry, three choices are tried in order: the stem with the
                    // same id, the first free stem with the same placement, and a new stem. A
                    // source stem "top" with the role "oh" thus takes a free stem "over" of that
                    // role before a new one is made.
                    target = stemIndex (piece, sourceStem.id);
                    if (target >= 0 && stemTaken[(std::size_t) target])
                        target = -1;
                    if (target < 0)
                    {
                        const int placement = stemPlacement (sourceStem, source->buses);
                        // Each side is read with its own bus list, because the piece's stems
                        // already index kit.buses while the source stem still indexes its source
                        // kit.
                        for (std::size_t i = 0; i < piece.stems.size() && target < 0; ++i)
                            if (! stemTaken[i] && stemPlacement (piece.stems[i], kit.buses) == placement)
                                target = (int) i;
                    }
                    if (target < 0)
                        target = addStemCopy (piece, sourceStem, sourceStem.id, stems, *source);
                }
                // addStemCopy may have added a stem, so the flags must grow before the target is
                // marked.
                stemTaken.resize (piece.stems.size(), false);
                stemTaken[(std::size_t) target] = true;
                receiving.push_back (target);
            }

            // An empty filter takes every variant of the source piece.
            const auto filter = from.value ("variant", std::string());
            for (const auto& sourceVariant : sourcePiece.variants)
            {
                if (! filter.empty() && filter != sourceVariant.id)
                    continue;
                auto variant = sourceVariant;
                // Variant "main" of kit "Oak" becomes "Oak:main", and "Oak:main_2" if that id is
                // in use. The kit name keeps it apart from the piece's own "main".
                const auto baseId = kitName + ":" + sourceVariant.id;
                variant.id = baseId;
                for (int n = 2; hasId (piece.variants, variant.id); ++n)
                    variant.id = baseId + "_" + std::to_string (n);
                variant.name = sourceVariant.name + " (" + kitName + ")";

                // With three stems and receiving holding 2 and 0, the files a and b become b,
                // empty, a. Stems that receive nothing keep an empty name.
                forEachTake (variant, [&] (Piece::Robin& take) {
                    std::vector<std::string> files (piece.stems.size());
                    // Both limits are needed, since a take may list fewer files than the source
                    // piece has stems.
                    for (std::size_t i = 0; i < receiving.size() && i < take.files.size(); ++i)
                        if (! take.files[i].empty())
                            files[(std::size_t) receiving[i]] = resolveSamplePath (*source, take.files[i]);
                    take.files = std::move (files);
                });
                // Envelopes follow the microphone mapping like the files, so that each stem keeps
                // the envelope of the source stem it plays.
                std::vector<Piece::Envelope> envelopes (piece.stems.size());
                // Variants may also have fewer envelopes than stems; the others stay at their
                // defaults.
                for (std::size_t i = 0; i < receiving.size() && i < sourceVariant.envelopes.size(); ++i)
                    envelopes[(std::size_t) receiving[i]] = sourceVariant.envelopes[i];
                variant.envelopes = std::move (envelopes);

                piece.variants.push_back (std::move (variant));
            }
        }

        static int stemIndex (const Piece& piece, const std::string& id)
        {
            for (std::size_t i = 0; i < piece.stems.size(); ++i)
                if (piece.stems[i].id == id)
                    return (int) i;
            return -1;
        }

        // The object goes from variant id to articulation id to a list of low and high pairs,
        // which replace the velocity limits of the layers in order. Unknown ids and unusable lists
        // are passed over and leave the source's ranges as they were.
        static void applyVelocityRanges (Piece& piece, const Json& ranges)
        {
            for (const auto& variantMember : ranges.items())
            {
                for (auto& variant : piece.variants)
                {
                    if (variant.id != variantMember.key())
                        continue;
                    for (const auto& articulationMember : variantMember.value().items())
                    {
                        const auto list = velocityRangesOf (requireArray (articulationMember.value()));
                        if (! list)
                            continue;
                        Piece::Articulation* articulation = nullptr;
                        for (auto& a : variant.articulations)
                            if (a.id == articulationMember.key())
                                articulation = &a;
                        if (articulation == nullptr || articulation->alterations.empty())
                            continue;
                        // All alterations are checked before any is written. With three ranges and
                        // alterations of 3 and 2 layers, neither is changed.
                        const bool fits = std::all_of (articulation->alterations.begin(), articulation->alterations.end(),
                                                       [&] (const auto& alteration) { return alteration.layers.size() == list->size(); });
                        if (! fits)
                            continue;
                        for (auto& alteration : articulation->alterations)
                            for (std::size_t k = 0; k < list->size(); ++k)
                            {
                                alteration.layers[k].low = (*list)[k].first;
                                alteration.layers[k].high = (*list)[k].second;
                            }
                    }
                }
            }
        }

        // The custom kit's piece taken from `source` at `sourceIndex` first, or -1.
        int takenPieceFor (const KitDescription* source, int sourceIndex) const
        {
            // Comparing pointers is enough, because sourceKits holds one description per resolved
            // path. If a source piece was taken as pieces 0 and 3, the answer is 0.
            for (std::size_t i = 0; i < taken.size(); ++i)
                if (taken[i].source == source && taken[i].sourceIndex == sourceIndex)
                    return (int) i;
            return -1;
        }

        // The custom kit's copy of `source`'s trigger, preferring the copy made for `pieceIndex`.
        int copiedTriggerFor (const KitDescription* source, int triggerIndex, int pieceIndex) const
        {
            int first = -1;
            for (std::size_t i = 0; i < origins.size(); ++i)
            {
                if (origins[i].source != source || origins[i].triggerIndex != triggerIndex)
                    continue;
                // If source trigger 4 was copied as trigger 2 for piece 0 and as trigger 7 for
                // piece 1, asking for piece 1 gives 7. Asking with -1 matches no piece and gives
                // the first copy, 2.
                if (origins[i].pieceIndex == pieceIndex)
                    return (int) i;
                if (first < 0)
                    first = (int) i;
            }
            return first;
        }

        // Adds the trigger and its origin together to keep both lists parallel. The copy still
        // holds source indexes in its piece, layers, double kick and ranges until the last loop of
        // takeTriggers translates them.
        void copyTrigger (const KitDescription* source, int triggerIndex, int pieceIndex)
        {
            auto trigger = source->triggers[(std::size_t) triggerIndex];
            // A second trigger "snare", copied for piece "sn2", becomes "sn2:snare". The "notes"
            // member of the document is matched against these final ids.
            if (givenTriggerIds.count (trigger.id) != 0)
                trigger.id = kit.pieces[(std::size_t) pieceIndex].id + ":" + trigger.id;
            givenTriggerIds.insert (trigger.id);
            // The slot is the trigger's index in the new kit, so it must be set before the push.
            trigger.slot = (int) kit.triggers.size();
            kit.triggers.push_back (std::move (trigger));
            origins.push_back ({ source, triggerIndex, pieceIndex });
        }

        // Copies all triggers first and translates their indexes afterwards, because a range may
        // point to a trigger that is copied later.
        void takeTriggers()
        {
            for (std::size_t p = 0; p < taken.size(); ++p)
            {
                const auto* source = taken[p].source;
                // Goes by piece taken, so a source piece taken twice gets its own set of triggers
                // each time.
                for (std::size_t t = 0; t < source->triggers.size(); ++t)
                    if (source->triggers[t].piece == taken[p].sourceIndex)
                        copyTrigger (source, (int) t, (int) p);
            }

            // Triggers without a piece that switch between copied triggers (hi-hat pedals).
            for (const auto& cached : sourceKits)
            {
                const KitDescription* source = cached.second.get();
                // A source kit that could not be read leaves a null entry in the map.
                if (source == nullptr)
                    continue;
                for (std::size_t t = 0; t < source->triggers.size(); ++t)
                {
                    const auto& trigger = source->triggers[t];
                    // Triggers with a piece were handled above, and one with neither a piece nor
                    // ranges has nothing to switch between.
                    if (trigger.piece >= 0 || trigger.ranges.empty())
                        continue;
                    // A single range without a copied trigger keeps the whole trigger out of the
                    // kit.
                    const bool allCopied = std::all_of (trigger.ranges.begin(), trigger.ranges.end(), [&] (const auto& range) {
                        return copiedTriggerFor (source, range.trigger, -1) >= 0;
                    });
                    if (allCopied)
                    {
                        // Such a trigger has no piece of its own, so it borrows the piece of its
                        // first range's copy. That piece supplies the id prefix on a clash, the
                        // preferred copies for the ranges and the velocity curve.
                        const int firstCopy = copiedTriggerFor (source, trigger.ranges.front().trigger, -1);
                        copyTrigger (source, (int) t, origins[(std::size_t) firstCopy].pieceIndex);
                    }
                }
            }

            for (std::size_t i = 0; i < kit.triggers.size(); ++i)
            {
                auto& trigger = kit.triggers[i];
                const auto& origin = origins[i];
                // A negative index stays, so that triggers without a piece remain without one.
                if (trigger.piece >= 0)
                    trigger.piece = origin.pieceIndex;

                std::vector<Trigger::LayerEntry> layers;
                // A layer that plays a piece absent from the new kit is dropped. The others point
                // to the first copy of their piece.
                for (auto layer : trigger.layers)
                {
                    layer.piece = takenPieceFor (origin.source, layer.piece);
                    if (layer.piece >= 0)
                        layers.push_back (std::move (layer));
                }
                trigger.layers = std::move (layers);

                // When the other piece was not taken, the index becomes -1 and the window 0, so no
                // time window is left for a missing partner.
                if (trigger.doubleKick.other >= 0)
                {
                    trigger.doubleKick.other = takenPieceFor (origin.source, trigger.doubleKick.other);
                    if (trigger.doubleKick.other < 0)
                        trigger.doubleKick.windowMs = 0.0f;
                }

                std::vector<Trigger::PedalRange> ranges;
                for (auto range : trigger.ranges)
                {
                    // Passing the origin's piece makes the triggers of a piece taken twice switch
                    // within their own copy where there is one.
                    range.trigger = copiedTriggerFor (origin.source, range.trigger, origin.pieceIndex);
                    if (range.trigger >= 0)
                        ranges.push_back (range);
                }
                trigger.ranges = std::move (ranges);

                trigger.velocityCurve = kit.pieces[(std::size_t) origin.pieceIndex].id;
            }
        }

        // Makes one mapping for each mapping name found in the source kits. A trigger's notes come
        // from the document if it gives any list for that trigger, and otherwise from the mapping
        // of that name in the trigger's own source kit.
        void takeMappings (const Json& document)
        {
            std::vector<std::string> names;
            // A plain search instead of a set keeps the names in the order they first appear.
            for (const auto& piece : taken)
                for (const auto& mapping : piece.source->mappings)
                    if (std::find (names.begin(), names.end(), mapping.name) == names.end())
                        names.push_back (mapping.name);

            std::map<int, std::vector<int>> overrides;
            if (document.contains ("notes"))
            {
                for (const auto& member : document.at ("notes").items())
                {
                    // Looks among the new kit's trigger ids, after any prefix was added. Unknown
                    // ids are ignored.
                    const int trigger = findTrigger (member.key());
                    if (trigger < 0)
                        continue;
                    std::vector<int> notes;
                    for (const auto& note : requireArray (member.value()))
                        notes.push_back (jsonToInt (note));
                    // An empty list counts as an override too and leaves the trigger without
                    // notes. If two ids were equal, the first trigger would get the list.
                    overrides[trigger] = std::move (notes);
                }
            }

            for (const auto& name : names)
            {
                // Starts afresh for each mapping with the notes of all overrides, so no copied
                // trigger can claim them. If an override uses note 38, a trigger whose source has
                // 38 and 40 keeps only 40.
                std::set<int> reserved;
                for (const auto& [trigger, notes] : overrides)
                    reserved.insert (notes.begin(), notes.end());

                Mapping mapping { name, {} };
                for (std::size_t i = 0; i < kit.triggers.size(); ++i)
                {
                    std::vector<int> notes;
                    // Copied, not moved, because the same override serves the next mapping as
                    // well.
                    if (const auto found = overrides.find ((int) i); found != overrides.end())
                        notes = found->second;
                    else
                    {
                        const auto& origin = origins[i];
                        for (const auto& sourceMapping : origin.source->mappings)
                        {
                            if (sourceMapping.name != name)
                                continue;
                            // Inserting into reserved succeeds once per note, so when two source
                            // kits use the same note the earlier trigger in kit.triggers gets it.
                            for (const auto& entry : sourceMapping.notes)
                                if (entry.trigger == origin.triggerIndex)
                                    for (const int note : entry.notes)
                                        if (reserved.insert (note).second)
                                            notes.push_back (note);
                        }
                    }
                    // A trigger left with no notes gets no entry in the mapping.
                    if (! notes.empty())
                        mapping.notes.push_back ({ (int) i, std::move (notes) });
                }
                kit.mappings.push_back (std::move (mapping));
            }
        }

        int findTrigger (const std::string& id) const
        {
            for (std::size_t i = 0; i < kit.triggers.size(); ++i)
                if (kit.triggers[i].id == id)
                    return (int) i;
            return -1;
        }

        // Merges rule sets by name across the source kits, keeping only rules for pieces that were
        // taken. A source piece taken twice contributes its rules twice, once under each new
        // index.
        void takeRuleSets()
        {
            for (std::size_t p = 0; p < taken.size(); ++p)
            {
                for (const auto& sourceSet : taken[p].source->rules)
                {
                    auto target = std::find_if (kit.rules.begin(), kit.rules.end(),
                                                [&] (const auto& set) { return set.name == sourceSet.name; });
                    if (target == kit.rules.end())
                    {
                        kit.rules.push_back ({ sourceSet.name, {} });
                        // push_back may move the vector's storage, so the iterator is taken again.
                        target = kit.rules.end() - 1;
                    }
                    for (auto rule : sourceSet.rules)
                    {
                        // The comparison uses the source index, so it must come before rule.piece
                        // is overwritten.
                        if (rule.piece != taken[p].sourceIndex)
                            continue;
                        rule.piece = (int) p;
                        target->rules.push_back (std::move (rule));
                    }
                }
            }
        }

        // One source kit without samples is enough to mark the new kit as lacking them. The first
        // such piece, in kit order, decides which sampleSource is passed on.
        void takeSampleSource()
        {
            for (const auto& piece : taken)
            {
                if (! piece.source->samplesFound)
                {
                    kit.samplesFound = false;
                    kit.sampleSource = piece.source->sampleSource;
                    return;
                }
            }
        }

        std::string path;
        const KitResolver& resolver;
        const SampleLocator* locator;
        KitDescription kit;
        std::map<std::string, std::unique_ptr<KitDescription>> sourceKits; // by resolved path; null: failed
        std::vector<TakenPiece> taken; // parallel to kit.pieces
        std::vector<TriggerOrigin> origins; // parallel to kit.triggers
        std::set<std::string> givenTriggerIds;
    };
} // namespace

// Returns the first piece with the id, or -1, which the builder treats as a piece to skip.
int findPieceIndex (const KitDescription& kit, const std::string& pieceId)
{
    for (std::size_t i = 0; i < kit.pieces.size(); ++i)
        if (kit.pieces[i].id == pieceId)
            return (int) i;
    return -1;
}

// The file is parsed before readCustomKitDocument is entered, so an exception from parseKitJson
// does not pass through the handlers there.
KitDescription readCustomKit (const std::string& path, const KitResolver& resolver, const SampleLocator* locator)
{
    return readCustomKitDocument (path, parseKitJson (path), resolver, locator);
}

KitDescription readCustomKitDocument (const std::string& path, const Json& document, const KitResolver& resolver,
                                      const SampleLocator* locator)
{
    // JSON exceptions do not derive from std::runtime_error and need a handler of their own. Other
    // kinds, such as std::bad_alloc, leave the function unchanged.
    try
    {
        return CustomKitBuilder (path, resolver, locator).build (document);
    }
    catch (const std::runtime_error& e)
    {
        // A message that already starts with this path is passed on as it is. substr shortens the
        // range when the message is shorter than the path, so the comparison simply fails then.
        if (std::string_view (e.what()).substr (0, path.size()) == path)
            throw;
        rethrowWithPath (path);
    }
    catch (const Json::exception&)
    {
        rethrowWithPath (path);
    }
}
} // namespace halvek::sampler
