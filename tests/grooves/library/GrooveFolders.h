// A kit surface over a loaded kit whose folder has a "grooves" folder, and a user grooves folder,
// both in the test's own home: the groove library tests' common ground.
#pragma once

#include "grooves/surface/KitSurface.h"
#include "tests/support/TestEnvironment.h"

#include <gtest/gtest.h>

#include <memory>

namespace halvek::drums::testing
{
class GrooveFolders : public test::IsolatedTest
{
protected:
    void SetUp() override
    {
        kitFolder = env.root().getChildFile ("Kit");
        kitFolder.getChildFile ("grooves").createDirectory();
        kitFolder.getChildFile ("kit.json").replaceWithText ("{}");
        loaded = std::make_shared<const MapKit> (
            MapKit{{}, kitFolder.getChildFile ("kit.json").getFullPathName().toStdString()});
        surface.drumMaps.kitHost = [this] { return loaded; };
        surface.userGroovesFolder = env.root().getChildFile ("User");
        surface.userGroovesFolder.createDirectory();
    }

    juce::File kitFolder;
    std::shared_ptr<const MapKit> loaded;
    KitSurface surface;
};
} // namespace halvek::drums::testing
