// The process's command table.
#include "editor/menu/DevCommands.h"

#include <map>
#include <mutex>

namespace halvek::e2e
{
namespace
{
struct Entry
{
    const void* owner = nullptr;
    // Shared so that run can keep the command alive after unlocking, even if its entry is replaced
    // or erased meanwhile.
    std::shared_ptr<DevCommands::Command> command;
};

std::mutex tableMutex;
// Callers hold tableMutex for as long as they use the returned reference.
std::map<juce::String, Entry>& table()
{
    static std::map<juce::String, Entry> entries;
    return entries;
}
} // namespace

void DevCommands::set (const juce::String& name, const void* owner, Command command)
{
    const std::lock_guard lock (tableMutex);
    table()[name] = {owner, std::make_shared<Command> (std::move (command))};
}

void DevCommands::remove (const juce::String& name, const void* owner)
{
    const std::lock_guard lock (tableMutex);
    // If B has replaced A's "kit", A's later remove finds B as owner and leaves the entry alone.
    if (const auto found = table().find (name); found != table().end() && found->second.owner == owner)
        table().erase (found);
}

std::optional<DevCommands::Reply> DevCommands::run (const juce::String& name, const juce::StringArray& arguments)
{
    std::shared_ptr<Command> command;
    {
        const std::lock_guard lock (tableMutex);
        if (const auto found = table().find (name); found != table().end())
            command = found->second.command;
    }
    // An empty function counts as unregistered, since calling it would throw.
    if (command == nullptr || !*command)
        return std::nullopt;
    // Called after unlocking, so a command may itself use set, remove or run without deadlocking
    // on the non-recursive mutex.
    return (*command) (arguments);
}
} // namespace halvek::e2e
