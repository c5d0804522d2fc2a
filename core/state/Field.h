// A typed handle on one value of the state: reads, clamped writes with undo checkpoints, and a
// change callback that runs only when the value really changed.
#pragma once

#include "core/state/State.h"

#include <atomic>
#include <functional>
#include <memory>
#include <optional>
#include <type_traits>
#include <variant>
#include <utility>

namespace halvek
{
template <typename T>
class Field
{
    static_assert (std::is_same_v<T, juce::String> || std::is_same_v<T, bool> || std::is_same_v<T, float>
                   || std::is_same_v<T, int>);

public:
    // Text fields have no lock-free copy; the others may keep one for readers without the mutex.
    using Mirror = std::conditional_t<std::is_same_v<T, juce::String>, std::monostate, std::atomic<T>>;

    Field (State& state, juce::Identifier id, T defaultValue, Traits traits = {},
           std::optional<T> factoryValue = std::nullopt, std::optional<std::pair<T, T>> range = std::nullopt);

    T get() const;
    void set (T value, const juce::String& undoLabel = {});
    virtual void refresh();

    const juce::Identifier& getId() const { return id; }
    // The state the field reads and writes.
    State& getState() const { return state; }
    const Traits& getTraits() const { return traits; }
    const T& getDefault() const { return defaultValue; }
    const T& getFactoryValue() const { return factoryValue; }
    const std::optional<std::pair<T, T>>& getRange() const { return range; }
    // The shared lock-free copy (null unless the traits ask for one).
    std::shared_ptr<Mirror> getMirror() const { return mirror; }

    std::function<void (T)> onChange;

private:
    T clamp (T value) const;
    static T fromVar (const juce::var& v);

    State& state;
    juce::Identifier id;
    T defaultValue;
    T factoryValue;
    Traits traits;
    T lastSeen;
    std::shared_ptr<Mirror> mirror;
    std::optional<std::pair<T, T>> range;
};

extern template class Field<juce::String>;
extern template class Field<bool>;
extern template class Field<float>;
extern template class Field<int>;
} // namespace halvek
