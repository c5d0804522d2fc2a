// A preset manager on a temporary data folder with the fixtures' factory set, and helpers to put
// user preset files in place; shared by the preset command tests and the preset bar's tests.
#pragma once

#include "presets/PresetManager.h"
#include "tests/presets/PresetStateFixture.h"
#include "tests/support/TestEnvironment.h"

#include <memory>

namespace halvek::test
{
struct PresetLibraryTest : IsolatedTest
{
    juce::File data = env.root().getChildFile ("data");
    PresetSpec spec = fixtureSpec (data);
    PresetState state;
    std::unique_ptr<PresetManager> manager;
    int changes = 0;

    void make()
    {
        data.createDirectory();
        manager = std::make_unique<PresetManager> (state, spec);
        manager->addSource ("Factory", factorySet(), false);
        manager->onChange = [this] { ++changes; };
    }

    juce::File userFolder() const { return juce::File (data.getFullPathName() + "/User Presets"); }

    // Joined as text so that names beginning with "~" stay where the test means them.
    juce::File userFile (const juce::String& relative) const
    {
        return juce::File (userFolder().getFullPathName() + "/" + relative);
    }

    juce::File putUser (const juce::String& relative, const std::string& bytes)
    {
        const auto file = userFile (relative);
        file.getParentDirectory().createDirectory();
        writeBytes (file, bytes);
        return file;
    }

    juce::File putPreset (const juce::String& relative, double drive = 0.25)
    {
        return putUser (relative, presetDocument (fixtureTag, {{"kitName", "Kit A"}}, {{"drive", drive}}));
    }

    // Every file below a folder, relative paths sorted.
    static juce::StringArray filesBelow (const juce::File& folder)
    {
        juce::StringArray names;
        for (const auto& f : folder.findChildFiles (juce::File::findFiles, true, "*"))
            names.add (f.getRelativePathFrom (folder));
        names.sort (false);
        return names;
    }
};
} // namespace halvek::test
