// Small helpers the mix JSON builder uses to reach (and create on the way) the group and channel
// objects that mixer identifiers name.
#pragma once

#include <juce_core/juce_core.h>

#include <map>
#include <string>

namespace halvek::drums::mixer
{

/** The object stored under `name`; when the entry is missing or null, an empty object is created,
    stored and returned. */
juce::DynamicObject* groupObject (std::map<std::string, juce::DynamicObject::Ptr>& groups,
                                  const std::string& name);

/** The parent's property `name` when it holds an object; otherwise a new empty object becomes that
    property (replacing whatever value was there) and is returned. A null parent gives null. */
juce::DynamicObject* childObject (juce::DynamicObject* parent, const std::string& name);

} // namespace halvek::drums::mixer
