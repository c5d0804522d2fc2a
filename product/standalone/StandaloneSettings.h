// The standalone application's ".settings" file as a property set: read in JUCE's properties-file
// layout (a "PROPERTIES" root with one "VALUE" per key), saved a while after the last change and
// when the application ends, every save through platform::replaceFileSafely, so that a write that
// fails (a full disk) keeps the file as it was and is reported instead of cutting the file short.
// Message thread, except the property set's own reads and writes, which lock.
#pragma once

#include <juce_data_structures/juce_data_structures.h>

#include <functional>

namespace halvek
{
class StandaloneSettings : public juce::PropertySet, private juce::Timer
{
public:
    // Reads `file` when it exists; `options` gives the save delay and the key case rule.
    StandaloneSettings (juce::File file, const juce::PropertiesFile::Options& options);
    // Saves what is not saved yet; a failure is reported to `onSaveFailed` when it is still set.
    ~StandaloneSettings() override;

    StandaloneSettings (const StandaloneSettings&) = delete;
    StandaloneSettings& operator= (const StandaloneSettings&) = delete;

    // False when the file is there but could not be read as settings (it is left as it is).
    bool loadedOk() const { return readable; }
    const juce::File& getFile() const { return file; }

    // Writes every value now. A failure keeps the old file and the values in memory, leaves them
    // to be saved again, tells `onSaveFailed` and answers the "path: problem" text.
    juce::Result save();
    // save() when a value changed since the last successful save.
    juce::Result saveIfNeeded();
    bool needsToBeSaved() const;

    // Told of every failed save with its "path: problem" text (message thread).
    std::function<void (const juce::String&)> onSaveFailed;

private:
    void propertyChanged() override;
    void timerCallback() override;
    juce::String documentText();

    const juce::File file;
    const int saveDelayMs;
    bool readable = true;
    bool unsaved = false;
};
} // namespace halvek
