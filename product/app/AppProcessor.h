// The processor the standalone program hosts: the drum processor built from the minimal product
// under the name "Kiru Vazez", with the generic drum editor. At its first start (nothing saved)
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

    bool hasEditor() const override { return true; }
    juce::AudioProcessorEditor* createEditor() override;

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
