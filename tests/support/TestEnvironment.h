// A fresh home for one test: HOME, the XDG folders and the product's folder and address overrides
// point into a new temporary folder (addresses at loopback), and everything is put back afterwards.
#pragma once

#include <juce_core/juce_core.h>

#include <gtest/gtest.h>

#include <map>
#include <optional>
#include <string>

namespace halvek::test
{
class TestEnvironment
{
public:
    TestEnvironment();
    ~TestEnvironment();

    TestEnvironment (const TestEnvironment&) = delete;
    TestEnvironment& operator= (const TestEnvironment&) = delete;

    const juce::File& root() const { return rootFolder; }
    juce::File home() const { return rootFolder.getChildFile ("home"); }
    juce::File configHome() const { return rootFolder.getChildFile ("home/.config"); }
    juce::File cacheHome() const { return rootFolder.getChildFile ("home/.cache"); }
    juce::File dataHome() const { return rootFolder.getChildFile ("home/.local/share"); }
    juce::File runtimeDir() const { return rootFolder.getChildFile ("run"); }
    juce::File appConfigFile() const { return rootFolder.getChildFile ("app/config.xml"); }
    juce::File cacheFolder() const { return rootFolder.getChildFile ("cache"); }
    juce::File kitsFolder() const { return rootFolder.getChildFile ("kits"); }
    juce::File groovesFolder() const { return rootFolder.getChildFile ("grooves"); }

    // Loopback address on a port nothing listens on; a test that serves something sets its own.
    static constexpr const char* unreachableUrl = "http://127.0.0.1:9";

private:
    void set (const std::string& name, const std::string& value);

    juce::File rootFolder;
    std::map<std::string, std::optional<std::string>> saved;
};

// GoogleTest fixture that gives every test its own TestEnvironment.
class IsolatedTest : public ::testing::Test
{
protected:
    TestEnvironment env;
};
} // namespace halvek::test
