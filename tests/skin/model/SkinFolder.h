// A skin folder in a temporary place, with files written by the test.
#pragma once

#include <juce_core/juce_core.h>

#include <string>

namespace halvek::test
{
class SkinFolder
{
public:
    explicit SkinFolder (const juce::File& parent) : folder (parent.getChildFile ("skin")) { folder.createDirectory(); }

    juce::File write (const std::string& relative, const std::string& text) const
    {
        const auto file = folder.getChildFile (relative);
        file.getParentDirectory().createDirectory();
        file.replaceWithData (text.data(), text.size());
        return file;
    }

    juce::File skinFile() const { return folder.getChildFile ("skin.json"); }
    const juce::File& root() const { return folder; }

private:
    juce::File folder;
};
} // namespace halvek::test
