// Group and child objects of the mix JSON.
#include "params/ids/MixJsonObjects.h"

namespace halvek::drums::mixer
{

// Fetches nested JSON objects and creates the absent ones, so a builder can write into them
// without testing first. The returned pointers own nothing: the map entry or the parent's property
// holds the reference that keeps the object alive.
juce::DynamicObject* groupObject (std::map<std::string, juce::DynamicObject::Ptr>& groups,
                                  const std::string& name)
{
    auto& entry = groups[name];
    if (entry == nullptr)
        entry = new juce::DynamicObject();
    return entry.get();
}

juce::DynamicObject* childObject (juce::DynamicObject* parent, const std::string& name)
{
    if (parent == nullptr)
        return nullptr;

    const juce::Identifier key (juce::String::fromUTF8 (name.data(), static_cast<int> (name.size())));

    // A missing property and one holding a plain value both give null here, so both go on to the
    // creation below.
    if (auto* existing = parent->getProperty (key).getDynamicObject())
        return existing;

    // The Ptr keeps the new object alive until the property holds its own reference; after the
    // return only that reference remains.
    juce::DynamicObject::Ptr child (new juce::DynamicObject());
    parent->setProperty (key, juce::var (child.get()));
    return child.get();
}

} // namespace halvek::drums::mixer
