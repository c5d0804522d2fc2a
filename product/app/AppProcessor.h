// The processor the standalone program hosts: the drum processor built from the minimal product
// under the name "Kiru Vazez", without an editor of its own yet. At its first start (nothing saved)
// it plays the first kit found in the product's kits folder.
#pragma once

#include "processor/drum/DrumProcessor.h"

#include <memory>

namespace kiru
{
class AppProcessor : public halvek::drums::DrumProcessor
{
public:
    AppProcessor();

    bool hasEditor() const override { return false; }
    juce::AudioProcessorEditor* createEditor() override { return nullptr; }

    // The first kit in the kits folder, by folder name: a "kit.json" in a subfolder or a ".hkit"
    // file; none when the folder holds no kit.
    static juce::File firstKitIn (const juce::File& kitsFolder);

protected:
    std::optional<juce::String> startupKit() override;

private:
    juce::File kitsFolder;
};

// The plug-in factory of the program.
std::unique_ptr<juce::AudioProcessor> createProcessor();
} // namespace kiru
