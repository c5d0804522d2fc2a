// Export: the source read with JUCE's MidiFile, notes translated, time scaled, and the file
// written beside its final name and renamed into place.
#include "grooves/loading/GrooveExport.h"

#include "core/platform/Folders.h"
#include "core/platform/SafeFileWrite.h"
#include "grooves/library/GrooveIds.h"
#include "grooves/midi/ReadMidiFile.h"
#include "kit/container/ReadKitFileText.h"

#include <cmath>
#include <sys/stat.h>
#include <unistd.h>

namespace halvek::drums
{
namespace
{
// Rounded to the nearest tick, halves away from zero.
double roundTick (double t)
{
    return std::round (t);
}

// Works on its own copy, so the input track keeps its times. Scaling can give half ticks: 481 *
// 0.5 = 240.5 becomes 241.
juce::MidiMessage withTime (juce::MidiMessage message, double time)
{
    message.setTimeStamp (roundTick (time));
    return message;
}
} // namespace

// True only for a real folder that belongs to the effective user and gives group and others no
// rights; a missing one is made that way. An existing folder is not altered: mode 0755 is refused
// because 0755 & 077 is 055.
bool prepareExportFolder (const juce::File& folder)
{
    if (folder == juce::File())
        return false;
    const auto path = folder.getFullPathName();
    struct stat info
    {
    };
    // lstat looks at the entry itself, so a symbolic link is refused even when it leads to a
    // suitable folder.
    if (::lstat (path.toRawUTF8(), &info) != 0)
    {
        if (!folder.getParentDirectory().createDirectory())
            return false;
        // The mode is set at creation, so the folder is never open to others in between. The
        // second lstat fills info for the checks below.
        if (::mkdir (path.toRawUTF8(), 0700) != 0 || ::lstat (path.toRawUTF8(), &info) != 0)
            return false;
    }
    return S_ISDIR (info.st_mode) && !S_ISLNK (info.st_mode) && info.st_uid == ::geteuid() &&
           (info.st_mode & 077) == 0;
}

// Gives the written file, or the empty juce::File when a step fails. Bytes and source map are
// found first, then the notes are translated and retimed in memory, and the disk is written last.
// Speed 0 is half speed, 2 is double speed, and other values keep the timing.
juce::File exportGrooveMidi (KitSurface& surface, const GrooveSettings& settings, const std::string& id,
                             int speed)
{
    const auto kit = surface.drumMaps.kitHost ? surface.drumMaps.kitHost() : nullptr;
    if (kit == nullptr || id.empty())
        return {};
    const auto path = surface.grooveFilePath (id);
    if (path.empty())
        return {};
    const auto& listed = surface.kitGrooves();
    if (std::any_of (listed.begin(), listed.end(),
                     [&] (const GrooveEntry& e) { return e.id == id && e.empty; }))
        return {};

    const auto block = readKitFileText (juce::File (juce::String (path)));
    std::string data (static_cast<const char*> (block.getData()), block.getSize());
    auto reference = surface.sourceMapOf (id);
    // The copy kept in the settings is used only when the file gave no bytes and the settings name
    // this very id. Their map counts only if the table has no reference. A copy that does not
    // decode leaves data empty, which ends the export below.
    if (data.empty() && settings.groove && settings.groove() == id)
    {
        data = GrooveLoader::decodeCopy (settings.grooveData ? settings.grooveData() : std::string(), id)
                   .value_or ("");
        if (reference.empty() && settings.grooveMap)
            reference = settings.grooveMap();
    }
    auto source = surface.drumMaps.grooveMap (reference);
    if (!source.has_value())
        source = surface.drumMaps.grooveMap (GrooveLoader::productGrooveMap);
    // The bytes must pass the groove reader's checks before JUCE's reader sees them.
    if (!source.has_value() || data.empty() || !parseMidiFile (data, nullptr).has_value())
        return {};
    const auto translation =
        noteTranslation (*source, parseMapText (kit->record, defaultMappingIndex (kit->record),
                                                surface.drumMaps.effectiveText()));

    juce::MidiFile input;
    // The stream reads data in place without copying it, so data must stay alive and unchanged
    // while it is read.
    juce::MemoryInputStream stream (data.data(), data.size(), false);
    if (!input.readFrom (stream, true))
        return {};

    const auto fileName = juce::File (juce::String (path)).getFileName();
    const auto name = juce::File (juce::String (path)).getFileNameWithoutExtension();
    const int format = input.getTimeFormat();
    const double bar = ticksPerBar (input);
    double scale = 1.0;
    int outFormat = format;
    if (speed == 0)
        scale = 2.0;
    else if (speed == 2)
    {
        // Doubling the ticks per quarter leaves every tick as it is, so nothing is rounded: 480
        // becomes 960. Above 16383 the doubled value would pass the 15-bit limit of 32767, and
        // time-code formats are negative; both halve the ticks instead.
        if (format >= 1 && format <= 16383)
            outFormat = format * 2;
        else
            scale = 0.5;
    }
    double length = 0.0;
    for (int t = 0; t < input.getNumTracks(); ++t)
        length = std::max (length, input.getTrack (t)->getEndTime());
    const double bars = bar > 0.0 ? length / bar : 0.0;
    // An odd number of whole bars at double speed would end in the middle of a bar, so the groove
    // is written twice: 3 bars shrink to 1.5, and two passes fill 3. With 2 bars one pass already
    // fills 1.
    const bool twice = speed == 2 && bars >= 1.0 && std::floor (bars) == bars && std::fmod (bars, 2.0) == 1.0;

    juce::MidiFile output;
    if (outFormat > 0)
        output.setTicksPerQuarterNote (outFormat);
    else
        output.setSmpteTimeFormat (-(outFormat >> 8), outFormat & 0xFF);
    for (int t = 0; t < input.getNumTracks(); ++t)
    {
        const auto* track = input.getTrack (t);
        juce::MidiMessageSequence out;
        out.addEvent (juce::MidiMessage::textMetaEvent (3, name), 0.0);
        for (int e = 0; e < track->getNumEvents(); ++e)
        {
            auto message = track->getEventPointer (e)->message;
            // Copies notes alone; the track name and end are added separately, and tempo or time
            // signature events are left out.
            if (!message.isNoteOnOrOff())
                continue;
            const int note = translation[(std::size_t) (message.getNoteNumber() & 0x7F)];
            if (note < 0)
                continue;
            message.setNoteNumber (note);
            const double time = message.getTimeStamp() * scale;
            out.addEvent (withTime (message, time));
            // The second pass is shifted by the longest track's length, not this track's own, so
            // all tracks stay aligned.
            if (twice)
                out.addEvent (withTime (message, time + length * scale));
        }
        const double end = (track->getEndTime() + (twice ? length : 0.0)) * scale;
        out.addEvent (withTime (juce::MidiMessage::endOfTrack(), end));
        out.sort();
        out.updateMatchedPairs();
        output.addTrack (out);
    }

    // Reached only once the output is complete, so an earlier failure creates no folder.
    if (!prepareExportFolder (surface.midiExportFolder))
        return {};
    const auto target = platform::childFile (surface.midiExportFolder, fileName);
    if (!target.isAChildOf (surface.midiExportFolder))
        return {};
    juce::MemoryOutputStream bytes;
    // One track is written as MIDI type 0, several as type 1. The bytes are finished in memory
    // first, so a failed conversion leaves an earlier export untouched.
    if (!output.writeTo (bytes, output.getNumTracks() == 1 ? 0 : 1) ||
        platform::replaceFileSafely (target, bytes.getData(), bytes.getDataSize()).failed())
        return {};
    return target;
}
} // namespace halvek::drums
