// The kit description reader: one fixed order of sections, the first problem ends the read.
#include "kit/reader/KitReader.h"

#include "kit/container/KitContainer.h"
#include "kit/container/KitText.h"
#include "kit/edits/KitEdits.h"
#include "kit/facts/NaturalFactsReader.h"
#include "kit/reader/CustomKitReader.h"
#include "kit/reader/KitPaths.h"
#include "kit/record/IndexById.h"
#include "kit/record/DrumRecordReader.h"
#include "kit/record/RuleReader.h"
#include "kit/record/TriggerReader.h"
#include "kit/text/JsonNesting.h"
#include "sampler/samples/ProbeSamplesPack.h"
#include "sampler/samples/SampleLocator.h"

#include <algorithm>
#include <stdexcept>

namespace halvek::sampler
{
namespace
{
    // The parser also reports numbers beyond the double range ("1e400") as out_of_range 406: that
    // is a parse error of the text too, not an exception that may escape the reader. Texts that
    // nest too deep are refused before parsing: every later copy of the value recurses per level.
    Json parseText (const std::string& path, const std::string& text)
    {
        if (! jsonNestsWithin (text, maxKitJsonNesting))
            throw std::runtime_error (path + ": " + kitJsonTooDeepMessage());
        try
        {
            return Json::parse (text, nullptr, true, false);
        }
        catch (const Json::exception& e)
        {
            throw std::runtime_error (path + ": parse error: " + e.what());
        }
    }

    // Counts of the description's lists are checked before any of their records is built.
    void checkCount (const Json& list, std::size_t most, const char* what)
    {
        // A list of exactly `most` entries passes: with 1024 allowed pieces, 1025 is the first
        // refused count.
        if (list.size() > most)
            throw std::runtime_error ("more than " + std::to_string (most) + " " + what);
    }

    // id, name and stereo are required, since at() throws when one is missing. Only pan has a
    // default, and it is clamped, so 2.5 is kept as 1.0.
    KitBus readBus (const Json& json)
    {
        KitBus bus;
        bus.id = json.at ("id").get<std::string>();
        bus.name = json.at ("name").get<std::string>();
        bus.stereo = json.at ("stereo").get<bool>();
        bus.pan = std::clamp (optionalFloat (json, "pan", 0.0f), -1.0f, 1.0f);
        return bus;
    }

    // Looks the node up in the buses and returns already stored in `kit`, so both lists must be
    // filled before any chain is checked.
    bool hasChainNode (const KitDescription& kit, const std::string& node)
    {
        if (node == "master")
            return true;
        // rfind from position 0 can only match at the start, so this is a prefix test. "bus:room"
        // then leaves "room" as the id to look for.
        if (node.rfind ("bus:", 0) == 0)
        {
            const auto id = node.substr (4);
            return std::any_of (kit.buses.begin(), kit.buses.end(), [&] (const auto& b) { return b.id == id; });
        }
        if (node.rfind ("return:", 0) == 0)
        {
            const auto id = node.substr (7);
            return std::any_of (kit.returns.begin(), kit.returns.end(), [&] (const auto& r) { return r.id == id; });
        }
        return false;
    }

    InsertSpec readInsert (const Json& json)
    {
        InsertSpec insert;
        insert.type = json.at ("type").get<std::string>();
        insert.bypass = json.value ("bypass", false);
        insert.version = optionalInt (json, "version", 1);
        if (json.contains ("params"))
            for (const auto& member : json.at ("params").items())
                insert.params[member.key()] = jsonToFloat (member.value());
        return insert;
    }

    // A member with an empty list still adds a chain without inserts. For a reverb return that is
    // enough to keep addDefaultReverbChains from adding its own reverb.
    void readChains (const Json& chains, KitDescription& kit)
    {
        for (const auto& member : chains.items())
        {
            if (! hasChainNode (kit, member.key()))
                throw std::runtime_error ("chain for unknown node " + member.key());
            InsertChain chain { member.key(), {} };
            for (const auto& insert : member.value())
                chain.inserts.push_back (readInsert (insert));
            kit.chains.push_back (std::move (chain));
        }
    }

    // Looping over a JSON number or text visits it as one element, and over an object visits its
    // values, so without this check "notes": { "kick": 36 } would pass as a list. The error has
    // the form of the library's own type errors and is caught with them.
    const Json& requireArray (const Json& value)
    {
        if (! value.is_array())
            throw Json::type_error::create (302, std::string ("type must be array, but is ") + value.type_name(), nullptr);
        return value;
    }

    // Each key of "notes" is a trigger id, looked up in `triggers`, so the trigger list must be
    // complete before the first mapping is read.
    Mapping readMapping (const Json& json, const std::vector<Trigger>& triggers)
    {
        Mapping mapping;
        mapping.name = json.at ("name").get<std::string>();
        for (const auto& member : json.at ("notes").items())
        {
            MappingNotes entry;
            entry.trigger = indexById (triggers, member.key(), "trigger");
            for (const auto& note : requireArray (member.value()))
                entry.notes.push_back (jsonToInt (note));
            mapping.notes.push_back (std::move (entry));
        }
        return mapping;
    }

    // Sets where the samples are expected, then whether they were found there or elsewhere.
    // Samples that are not found do not fail the read: samplesFound stays false and kit.samples
    // keeps the described place.
    void locateSamples (const std::string& kitPath, bool isContainer, const Json& text, KitDescription& kit,
                        const SampleLocator* locator)
    {
        // Read before the container test, so a description without "samples" fails for a container
        // as well, although its value is not used there.
        const auto samplesText = text.at ("samples").get<std::string>();
        if (isContainer)
            kit.samples = kitPath;
        else if (isAbsoluteKitPath (samplesText))
            kit.samples = samplesText;
        else
            kit.samples = joinKitPath (kitFolderOf (kitPath), samplesText);

        if (text.contains ("sampleSource"))
        {
            const auto& source = text.at ("sampleSource");
            kit.sampleSource.id = source.value ("id", std::string());
            kit.sampleSource.name = source.value ("name", std::string());
            kit.sampleSource.probes = source.value ("probes", std::vector<std::string>());
        }
        // kit.name must already be set when this runs; it stands in for a missing or empty source
        // name before the probe and the locator get the source.
        if (kit.sampleSource.name.empty())
            kit.sampleSource.name = kit.name;

        // The samples path is the kit file itself here, so there is nothing to probe and the
        // locator is not asked.
        if (isContainer)
        {
            kit.samplesFound = true;
            return;
        }
        // The described place wins: the locator is asked only after this probe fails, and its
        // answer replaces kit.samples only when it is not empty.
        kit.samplesFound = probeSamplesPack (kit.sampleSource, kit.samples);
        if (! kit.samplesFound && locator != nullptr)
        {
            auto found = locator->resolve (kit.sampleSource, kit.samples);
            if (! found.empty())
            {
                kit.samples = std::move (found);
                kit.samplesFound = true;
            }
        }
    }

    // Sections are read in dependency order: the kit name before the samples, buses and returns
    // before chains, buses before pieces, pieces before triggers and rules, triggers before
    // mappings. Moving one ahead of what it looks up makes valid ids unknown. `document` is not
    // const because the edits are applied to it in place.
    KitDescription readDocument (const std::string& kitPath, Json& document, const SampleLocator* locator)
    {
        if (document.at ("format") != "halvek-kit" || document.at ("version") != 1)
            throw std::runtime_error ("not a halvek-kit version 1");

        // For "oak.json" the edits are read from "oak.json.edits.json". They are applied before
        // any field below is read, so edited values go through the same checks as described ones.
        // Format and version were tested on the unedited document.
        const auto edits = readKitEdits (kitPath + ".edits.json");
        if (! edits.is_null())
            applyKitEdits (document, edits);

        KitDescription kit;
        kit.id = document.value ("id", std::string());
        kit.name = document.at ("name").get<std::string>();
        // Keeps the value within 2 to 126: 200 becomes 126, 0 and negative values become 2, and 64
        // stays as it is.
        const auto velocityMid = std::min (optionalInt (document, "velocityMid", 64), 126);
        kit.velocityMid = velocityMid < 3 ? 2 : velocityMid;

        const bool isContainer = isKitContainer (kitPath);
        locateSamples (kitPath, isContainer, document, kit, locator);

        for (const auto& bus : document.at ("buses"))
            kit.buses.push_back (readBus (bus));
        if (document.contains ("returns"))
            kit.returns = readReturns (document.at ("returns"));
        if (document.contains ("chains"))
            readChains (document.at ("chains"), kit);
        // Must follow readChains, so that a chain written in the description takes precedence over
        // the default one.
        addDefaultReverbChains (kit);

        if (document.contains ("natural"))
            kit.natural = loadNaturalFacts (kitPath, document.at ("natural").get<std::string>());

        checkCount (document.at ("pieces"), maxKitPieces, "pieces");
        checkCount (document.at ("triggers"), maxKitTriggers, "triggers");
        for (const auto& pieceJson : document.at ("pieces"))
        {
            auto piece = readPiece (pieceJson, kit.buses);
            // Kit "oak" with piece "snare" gives "oak.snare". Without a kit id there is no prefix
            // to build, and the piece stays as readPiece returned it.
            if (! kit.id.empty())
                piece.qualifiedId = kit.id + "." + piece.id;
            kit.pieces.push_back (std::move (piece));
        }

        const auto& triggers = document.at ("triggers");
        for (const auto& trigger : triggers)
            kit.triggers.push_back (readTrigger (trigger, kit.pieces));
        // A second pass over the same JSON list, run once every trigger is built. Each element
        // added exactly one trigger, so both lists have the same length and order.
        if (! kit.triggers.empty())
            readPedalRanges (triggers, kit.triggers);

        for (const auto& mapping : document.at ("mappings"))
            kit.mappings.push_back (readMapping (mapping, kit.triggers));

        for (const auto& member : document.at ("rules").items())
        {
            RuleSet set { member.key(), {} };
            for (const auto& rule : member.value())
                set.rules.push_back (readRule (rule, kit.pieces));
            kit.rules.push_back (std::move (set));
        }
        return kit;
    }
} // namespace

// Must be called from inside a catch block: the bare throw picks up the exception being handled,
// and with none the program terminates. Two handlers are needed because the JSON library's
// exceptions do not derive from std::runtime_error. Other types pass through unchanged. Each call
// adds the path once more, so only one level should use it.
void rethrowWithPath (const std::string& path)
{
    try
    {
        throw;
    }
    catch (const Json::exception& e)
    {
        throw std::runtime_error (path + ": " + e.what());
    }
    catch (const std::runtime_error& e)
    {
        throw std::runtime_error (path + ": " + e.what());
    }
}

std::string readKitTextOrThrow (const std::string& path)
{
    std::string error;
    auto text = readKitText (path, &error);
    if (! text)
        throw std::runtime_error (path + ": " + error);
    // *text is an lvalue, so without the move the whole description would be copied.
    return std::move (*text);
}

// Accepts any JSON value, not just an object; callers that need an object must check for it.
Json parseKitJson (const std::string& path) { return parseText (path, readKitTextOrThrow (path)); }

KitDescription readKit (const std::string& kitPath, const SampleLocator* locator)
{
    return readKitFromText (kitPath, readKitTextOrThrow (kitPath), locator);
}

namespace
{
    // readDocument with its problems reported as "<kitPath>: <problem>".
    KitDescription readDocumentOf (const std::string& kitPath, Json& document, const SampleLocator* locator)
    {
        // Exceptions of other types, such as std::bad_alloc, leave without the path. No return
        // follows the handlers because rethrowWithPath never returns.
        try
        {
            return readDocument (kitPath, document, locator);
        }
        catch (const Json::exception&)
        {
            rethrowWithPath (kitPath);
        }
        catch (const std::runtime_error&)
        {
            rethrowWithPath (kitPath);
        }
    }
} // namespace

// Does not dispatch on the format: a custom kit given here ends in "not a halvek-kit version 1".
// As the source kits of a custom kit come through readKit, one custom kit cannot be built from
// another.
KitDescription readKitFromText (const std::string& kitPath, const std::string& text, const SampleLocator* locator)
{
    auto document = parseText (kitPath, text);
    if (! document.is_object())
        throw std::runtime_error (kitPath + ": not a kit description (a JSON object)");
    return readDocumentOf (kitPath, document, locator);
}

KitDescription readKitDescription (const std::string& kitPath, const KitResolver& resolver, const SampleLocator* locator)
{
    return readKitDescriptionFromText (kitPath, readKitTextOrThrow (kitPath), resolver, locator);
}

KitDescription readKitDescriptionFromText (const std::string& kitPath, const std::string& text,
                                           const KitResolver& resolver, const SampleLocator* locator)
{
    auto document = parseText (kitPath, text);
    // Tested before value() below, which throws on anything but an object, and would do so outside
    // the handlers that add the path.
    if (! document.is_object())
        throw std::runtime_error (kitPath + ": not a kit description (a JSON object)");
    // A missing "format" reads as empty text here, takes the other branch and is refused by
    // readDocument.
    if (document.value ("format", std::string()) == "halvek-custom-kit")
        return readCustomKitDocument (kitPath, document, resolver, locator);
    return readDocumentOf (kitPath, document, locator);
}

// A return without "effect" keeps an empty text, which addDefaultReverbChains passes over, and one
// without "volumeDb" stays at 0 dB, which is unity gain.
std::vector<KitReturn> readReturns (const Json& returns)
{
    std::vector<KitReturn> result;
    for (const auto& json : returns)
    {
        KitReturn kitReturn;
        kitReturn.id = json.at ("id").get<std::string>();
        kitReturn.name = json.at ("name").get<std::string>();
        kitReturn.effect = json.value ("effect", std::string());
        kitReturn.volumeDb = optionalFloat (json, "volumeDb", 0.0f);
        result.push_back (std::move (kitReturn));
    }
    return result;
}

void addDefaultReverbChains (KitDescription& kit)
{
    for (const auto& kitReturn : kit.returns)
    {
        if (kitReturn.effect != "reverb_long" && kitReturn.effect != "reverb_short")
            continue;
        const auto node = "return:" + kitReturn.id;
        // Also sees the chains appended earlier in this loop, so two returns sharing an id get one
        // default chain, not two.
        const bool hasChain = std::any_of (kit.chains.begin(), kit.chains.end(),
                                           [&] (const auto& chain) { return chain.node == node; });
        if (hasChain)
            continue;
        InsertSpec reverb;
        reverb.type = "reverb";
        reverb.params["mode"] = kitReturn.effect == "reverb_long" ? 1.0f : 0.0f;
        // Only kit.chains grows while kit.returns is being walked, so the loop stays valid. Return
        // "hall" with "reverb_long" ends up as node "return:hall" with mode 1.
        kit.chains.push_back ({ node, { reverb } });
    }
}
} // namespace halvek::sampler
