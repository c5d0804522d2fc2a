// Named commands that UI automation may run in the process (for example "kit", the loading state
// of the instance that registered it). Nothing in the instrument dispatches them. Each entry
// names its owner; a later registration replaces an earlier one, and an owner removes only its own
// entry, so a command never outlives the object it reaches. Any thread.
#pragma once

#include <juce_core/juce_core.h>

#include <functional>
#include <optional>

namespace halvek::e2e
{
class DevCommands
{
public:
    struct Reply
    {
        bool ok = false;
        juce::String text;
    };
    using Command = std::function<Reply (const juce::StringArray& arguments)>;

    static void set (const juce::String& name, const void* owner, Command command);
    static void remove (const juce::String& name, const void* owner);
    // None when no command of that name is registered.
    static std::optional<Reply> run (const juce::String& name, const juce::StringArray& arguments = {});
};
} // namespace halvek::e2e
