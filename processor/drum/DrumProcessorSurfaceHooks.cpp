// The kit surface's hooks into the processor: routing and map folders, the output test, curve
// reset, grooves (choose, export, play, tempo, linked folders, copies), user samples, played-note
// counts, piece errors and the variants the user chose. Message thread.
#include "processor/drum/DrumProcessor.h"

#include "grooves/loading/GrooveExport.h"
#include "kit/container/FileOrEntry.h"

#include <algorithm>

namespace halvek::drums
{
namespace
{
// Whether a "grooveLinks" line names the folder: the text before its first tab, trimmed, is the
// folder's path (a line that is not an absolute path names no folder).
bool linksTo (const juce::String& line, const juce::File& folder)
{
    const int tab = line.indexOfChar ('\t');
    const auto path = (tab >= 0 ? line.substring (0, tab) : line).trim();
    return juce::File::isAbsolutePath (path) && juce::File (path) == folder;
}
} // namespace

void DrumProcessor::installSurfaceHooks()
{
    // Drum maps and routing presets the user saves live in the user's documents.
    const auto documents = juce::File::getSpecialLocation (juce::File::userDocumentsDirectory)
                               .getChildFile ("Halvek")
                               .getChildFile (juce::File::createLegalFileName (product_.name));
    surface.drumMaps.userMapsFolder = documents.getChildFile ("MIDI Maps");
    // A kit map saved with a choke's line left empty takes the choke's notes from the kit's mapping.
    surface.drumMaps.completableTriggers = product_.chokeIds;
    surface.routing.folder = documents.getChildFile ("Routing");
    surface.routing.apply = [this] (const juce::String& text) { state_.outputs.set (text, "Routing preset"); };
    surface.hostIsAudioUnit = wrapperType == wrapperType_AudioUnit;
    surface.channelOrder = product_.channelIds;
    surface.linkGroups = product_.channelGroups;
    surface.stereoChannels = product_.stereoChannels;
    surface.outputAvailable = [this] (int bus) { return outputAvailable (bus); };
    surface.grooveTempo = [this] { return grooves.tempoInUse.load(); };
    surface.hostTempoKnown = [this] { return grooves.hostTempoKnown.load(); };
    surface.grooveOwnTempo = [this] { return grooves.usingGrooveTempo.load(); };
    surface.kitList = [this]() -> const KitList&
    {
        if (listKitFolderFiles (kitList_) != kitList_.signature)
            refreshKitList();
        return kitList_;
    };
    surface.loadingKitPath = [this] { return loadingKitPath(); };
    mixerOutputNames = outputNames (product_.mainOutputName, outputs.stereoOutputs.load(),
                                    outputs.monoOutputs.load(), wrapperType == wrapperType_AudioUnit);

    surface.playNote = [this] (int note, int velocity) { injectNoteOn (note, velocity); };
    surface.loadKit = [this] (const std::string& path) { loadKit (juce::String (path)); };
    surface.kitName = [this]
    {
        const auto* kit = kitHost_.current();
        return kit != nullptr ? kit->kit.name : std::string();
    };
    surface.notePlayed = [this] (int note)
    { keyNoteOns[(std::size_t) (note & 127)].fetch_add (1, std::memory_order_relaxed); };

    surface.resetCurves = [this] { resetCurves(); };

    surface.chooseGroove = [this] (const std::string& id) { chooseGroove (id); };
    surface.exportGroove = [this] (const std::string& id)
    {
        const int speed = parameters.grooveSpeed != nullptr ? parameters.grooveSpeed->getIndex() : 1;
        return exportGrooveMidi (surface, grooveLoader.settings, id, speed);
    };
    surface.playGroove = [this]
    {
        if (parameters.groovePlay != nullptr)
            parameters.groovePlay->setValueNotifyingHost (1.0f);
    };
    surface.setGrooveTempo = [this] (float bpm) { setGrooveTempo (bpm); };
    surface.addGrooveLink = [this] (const juce::File& folder) { linkGrooveFolder (folder, true); };
    surface.removeGrooveLink = [this] (const juce::File& folder) { linkGrooveFolder (folder, false); };
    surface.groovesAddCopies = [this] { return state_.grooveAddsCopies.get(); };
    surface.setGroovesAddCopies = [this] (bool on) { state_.grooveAddsCopies.set (on); };

    surface.storeUserSamples = [this] (const std::string& text) { storeUserSamples (text); };
    state_.userSamples.onChange = [this] (const juce::String& text) { applyUserSamplesSetting (text); };
    surface.onVariantFailed = [this] (const std::string& piece, const std::string& error)
    { reportVariantFailure (piece, error); };
    surface.onVariantsChanged = [this] { variantsChanged(); };
    surface.reportProblem = [this] (const std::string& title, const std::string& message)
    {
        Notice notice;
        notice.severity = 1;
        notice.key = juce::String ("surface-problem: ") + juce::String (message);
        notice.title = juce::String (title);
        notice.message = juce::String (message);
        notices_.report (notice);
    };
    surface.specialPieces = product_.fixedVariantPieces;
    surface.versionText = product_.version.toStdString();
    state_.variants.onChange = [this] (const juce::String&) { applyVariantsSetting(); };
    installSurfaceBindings();
}

void DrumProcessor::chooseGroove (const std::string& id)
{
    if (juce::String (id) != state_.groove.get())
    {
        state_.groove.set (juce::String (id), "Choose groove");
        return;
    }
    // The same groove again: read it anew when it is still there, as a file or as an entry of
    // the packed kit it came with.
    if (!fileOrEntryExists (surface.grooveFilePath (id)))
        return;
    state_.grooveData.set ({});
    loadGroove();
}

void DrumProcessor::setGrooveTempo (float bpm)
{
    if (auto* original = parameters.grooveOrigBpm;
        original != nullptr && static_cast<juce::AudioProcessorParameter*> (original)->getValue() >= 0.5f)
        original->setValueNotifyingHost (0.0f);
    state_.tempo.set (bpm);
}

void DrumProcessor::linkGrooveFolder (const juce::File& folder, bool link)
{
    juce::StringArray lines;
    lines.addLines (state_.grooveLinks.get());
    juce::StringArray kept;
    for (const auto& line : lines)
        if (line.trim().isNotEmpty() && !linksTo (line, folder))
            kept.add (line);
    if (link)
        kept.add (folder.getFullPathName());
    state_.grooveLinks.set (kept.joinIntoString ("\n"));
}

std::string DrumProcessor::loadingKitPath() const
{
    if (kitHost_.status.load() != KitHost::loadingKit)
        return {};
    return !requestedPath.empty() ? requestedPath : state_.kitPath.get().toStdString();
}
} // namespace halvek::drums
