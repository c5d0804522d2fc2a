// Loading the chosen groove step by step: file data, the session's copy, source and current maps,
// building, the copy kept, reporting, the groove's own tempo and publication.
#include "grooves/loading/GrooveLoader.h"

#include "core/log/DiagLog.h"
#include "grooves/library/GrooveIds.h"
#include "kit/container/ReadKitFileText.h"

namespace halvek::drums
{
GrooveLoader::GrooveLoader (KitSurface& s, GroovePlayback& p) : surface (s), playback (p) {}

GrooveLoader::~GrooveLoader()
{
    // The owner stops the audio thread first; nothing may read the grooves after this.
    playback.publishedGroove.store (nullptr);
}

// The text is cut at the first line feed and must match the id exactly, so a copy kept for another
// groove yields none.
std::optional<std::string> GrooveLoader::decodeCopy (const std::string& grooveData, const std::string& id)
{
    const auto lineEnd = grooveData.find ('\n');
    if (id.empty() || lineEnd == std::string::npos || grooveData.compare (0, lineEnd, id) != 0)
        return std::nullopt;
    const std::string_view encoded = std::string_view (grooveData).substr (lineEnd + 1);
    // JUCE's decoder sizes its block from the announced count before it looks at the text, so
    // the count is checked here: at most 1 MiB, and no more bytes than the text can carry.
    const auto dot = encoded.find ('.');
    // One to eight digits keep std::stoll from overflowing or throwing; the largest, 99999999,
    // still meets the size check below.
    if (dot == std::string_view::npos || dot == 0 || dot > 8 ||
        encoded.substr (0, dot).find_first_not_of ("0123456789") != std::string_view::npos)
        return std::nullopt;
    const auto count = std::stoll (std::string (encoded.substr (0, dot)));
    const auto characters = (long long)(encoded.size() - dot - 1);
    // A base-64 character carries 6 bits and a byte needs 8. With four characters a count of 3
    // passes (24 > 24 is false) and a count of 4 is refused (32 > 24).
    if (count < 0 || count > maxCopySize || count * 8 > characters * 6)
        return std::nullopt;
    juce::MemoryBlock block;
    if (!block.fromBase64Encoding (juce::String (std::string (encoded))))
        return std::nullopt;
    return std::string (static_cast<const char*> (block.getData()), block.getSize());
}

std::string GrooveLoader::encodeCopy (const std::string& id, const std::string& bytes)
{
    return id + "\n" + juce::MemoryBlock (bytes.data(), bytes.size()).toBase64Encoding().toStdString();
}

// Ends in publish() on every path: with no id, no kit or a failed build it publishes null, which
// takes the previous groove out of play.
void GrooveLoader::load()
{
    const auto id = settings.groove ? settings.groove() : std::string();
    const auto kit = surface.drumMaps.kitHost ? surface.drumMaps.kitHost() : nullptr;
    std::unique_ptr<Groove> built;
    bool notFound = false;
    std::string error;

    if (kit != nullptr && !id.empty())
    {
        const auto path = surface.grooveFilePath (id);
        std::optional<std::string> fileData;
        const auto& listed = surface.kitGrooves();
        const bool markedEmpty = std::any_of (listed.begin(), listed.end(),
                                              [&] (const GrooveEntry& e) { return e.id == id && e.empty; });
        // A groove listed as empty and a read of no bytes both count as having no file; the
        // session's copy can still supply the notes.
        if (!path.empty() && !markedEmpty)
            if (const auto block = readKitFileText (juce::File (juce::String (path))); block.getSize() > 0)
                fileData = std::string (static_cast<const char*> (block.getData()), block.getSize());

        const auto copy = decodeCopy (settings.grooveData ? settings.grooveData() : std::string(), id);
        // The copy wins over the file when the file is missing or its bytes have changed. A copy
        // equal to the file takes the file branch.
        const bool copyDiffers = copy.has_value() && (!fileData.has_value() || *copy != *fileData);

        sourceMap = surface.sourceMapOf (id);
        auto reference = sourceMap;
        // The session's reference is used only beside a matching copy; without one the field may
        // still describe another groove.
        if (copy.has_value() && reference.empty() && settings.grooveMap)
            reference = settings.grooveMap();

        auto source = surface.drumMaps.grooveMap (reference);
        if (!source.has_value())
            source = surface.drumMaps.grooveMap (productGrooveMap);
        // Without the fallback mapping, neither branch below can build, and this text is what gets
        // logged for the groove.
        if (!source.has_value())
            error = std::string ("the kit has no ") + productGrooveMap + " mapping";
        const auto currentMap =
            parseMapText (kit->record, defaultMappingIndex (kit->record), surface.drumMaps.effectiveText());

        if (copyDiffers)
        {
            notFound = !fileData.has_value();
            if (source.has_value())
                if (auto groove = buildGrooveFromBytes (*copy, id, currentMap, *source, &error))
                    built = std::make_unique<Groove> (std::move (*groove));
        }
        else if (fileData.has_value())
        {
            if (source.has_value())
                if (auto groove = buildGrooveFromBytes (*fileData, path, currentMap, *source, &error))
                {
                    built = std::make_unique<Groove> (std::move (*groove));
                    // A larger file still plays, but the session fields stay as they were. A copy
                    // of another id left there is turned down by decodeCopy().
                    if ((std::int64_t)fileData->size() <= maxCopySize)
                    {
                        if (settings.setGrooveData)
                            settings.setGrooveData (encodeCopy (id, *fileData));
                        if (settings.setGrooveMap)
                            settings.setGrooveMap (reference);
                    }
                }
        }
        else
        {
            notFound = true;
        }

        if (built == nullptr)
        {
            const auto write = [this] (const std::string& line)
            { log ? log (line) : DiagLog::logAll ("%s", line.c_str()); };
            // The notice is kept for a groove whose file was read but which could not be built. A
            // missing file is logged here and shown through the status below.
            if (notFound)
                write ("groove not found: " + id +
                       (copyDiffers ? ", its copy failed: " + error : ", no copy"));
            else
            {
                write ("groove failed: " + error);
                if (report)
                    report ({1, "groove-load", "Couldn't load this groove", "Try another one.", 1});
            }
        }
    }
    else
    {
        sourceMap.clear();
    }

    // Only an empty id clears the copy; with an id but no kit, the session keeps it for a later
    // load.
    if (id.empty())
    {
        if (settings.setGrooveData)
            settings.setGrooveData ({});
        if (settings.setGrooveMap)
            settings.setGrooveMap ({});
    }

    if (built != nullptr)
        surface.setGrooveStatus (id, built->name, notFound);
    else if (notFound)
        surface.setGrooveStatus (id, grooveNameFromId (id), true);
    else
        surface.setGrooveStatus ({}, {}, false);

    // The groove's own tempo: the one its name gives, else the one its file starts at.
    float tempo = 0.0f;
    if (built != nullptr && !isLibraryGrooveId (id))
    {
        tempo = grooveTempoFromName (id);
        // Written as a negation so that a NaN also falls through to the file's tempo.
        if (!(tempo > 0.0f))
            tempo = (float)built->tempoBpm;
    }
    playback.grooveTempo.store (tempo);
    publish (std::move (built));
}

void GrooveLoader::publish (std::unique_ptr<Groove> groove)
{
    // The pointer is swapped before the count is raised, so a thread that acquires the new count
    // also sees the new pointer. The old groove is retired, not destroyed, since a block in
    // progress may still be reading it.
    playback.publishedGroove.exchange (groove.get(), std::memory_order_acq_rel);
    playback.publications.fetch_add (1, std::memory_order_acq_rel);
    if (owned != nullptr)
        retired.push_back (std::move (owned));
    owned = std::move (groove);
    // The count has just gone up, so grooves usually stay retired here until a later call finds it
    // acknowledged.
    freeRetired();
}

void GrooveLoader::freeRetired()
{
    // Once a block has begun after the last publication, the render holds no older pattern.
    if (playback.acknowledgedPublication.load (std::memory_order_acquire) ==
        playback.publications.load (std::memory_order_relaxed))
        retired.clear();
}
} // namespace halvek::drums
