// The program's processor.
#include "product/app/AppProcessor.h"

#include "product/app/AppEditor.h"

namespace kiru
{
namespace
{
halvek::drums::DrumProduct appProduct()
{
    return halvek::drums::DrumProcessor::adjustForWrapper (halvek::drums::minimalProduct ("Kiru Vazez"), false);
}
} // namespace

// appProduct() runs twice: one product goes to the base class, the other only supplies the folder
// kept for startupKit().
AppProcessor::AppProcessor() : DrumProcessor (appProduct(), 0), kitsFolder (appProduct().kitsFolder) {}

juce::AudioProcessorEditor* AppProcessor::createEditor()
{
    return createAppEditor (*this);
}

juce::File AppProcessor::firstKitIn (const juce::File& folder)
{
    auto entries = folder.findChildFiles (juce::File::findFilesAndDirectories, false, "*");
    // Sorting makes the choice repeatable, as the search promises no order. With an "Alpha" folder
    // lacking kit.json, "Beta.hkit" and a "Gamma" kit folder, Beta.hkit is returned.
    entries.sort();
    for (const auto& entry : entries)
    {
        if (entry.isDirectory() && entry.getChildFile ("kit.json").existsAsFile())
            return entry.getChildFile ("kit.json");
        if (entry.existsAsFile() && entry.hasFileExtension (".hkit"))
            return entry;
    }
    return {};
}

std::optional<juce::String> AppProcessor::startupKit()
{
    // A saved value that is empty counts as none.
    if (auto saved = DrumProcessor::startupKit(); saved.has_value() && saved->isNotEmpty())
        return saved;
    const auto kit = firstKitIn (kitsFolder);
    // Without a kit the result is an empty string, not an empty optional.
    return kit == juce::File() ? juce::String() : kit.getFullPathName();
}

std::unique_ptr<juce::AudioProcessor> createProcessor()
{
    return std::make_unique<AppProcessor>();
}
} // namespace kiru
