// Typed fields of the state, instantiated for text, bool, float and int.
#include "core/state/Field.h"
#include "core/state/StoredValues.h"

namespace halvek
{
// Gives one value of the state a type, a range and a change callback. The value itself lives in
// the state's trees; the field keeps the last value it reported and, if mirrored, an atomic copy.
// set writes through the state and then calls refresh, which updates the copy and runs onChange on
// a difference. The state holds the same refresh as its notify callback, so the field must stay in
// place for as long as the state can notify.
template <typename T>
Field<T>::Field (State& s, juce::Identifier idIn, T defaultIn, Traits traitsIn, std::optional<T> factoryIn,
                 std::optional<std::pair<T, T>> rangeIn)
    : state (s), id (std::move (idIn)), defaultValue (defaultIn), factoryValue (factoryIn.value_or (defaultIn)),
      traits (traitsIn), lastSeen (defaultIn), range (rangeIn)
{
    if constexpr (! std::is_same_v<T, juce::String>)
        if (traits.mirrored)
            mirror = std::make_shared<Mirror> (defaultValue);

    state.declareField ({ id, traits, juce::var (defaultValue), juce::var (factoryValue), [this] { refresh(); } });
}

template <typename T>
T Field<T>::fromVar (const juce::var& v)
{
    if constexpr (std::is_same_v<T, juce::String>)
        return v.toString();
    else if constexpr (std::is_same_v<T, bool>)
        return (bool) v;
    else if constexpr (std::is_same_v<T, float>)
        return (float) (double) v;
    else
        return storedInt (v);
}

// For a bool the range is a mapping, not an interval: false becomes first and true becomes second,
// so {false, false} turns a stored true into false.
template <typename T>
T Field<T>::clamp (T value) const
{
    if constexpr (std::is_same_v<T, juce::String>)
        return value;
    else if constexpr (std::is_same_v<T, bool>)
        return range ? (value ? range->second : range->first) : value;
    else
        return range ? juce::jlimit (range->first, range->second, value) : value;
}

template <typename T>
T Field<T>::get() const
{
    return clamp (fromVar (state.getValue (id, traits, juce::var (defaultValue))));
}

template <typename T>
void Field<T>::set (T value, const juce::String& undoLabel)
{
    value = clamp (value);
    if (value == get())
        return;
    // Comes before the write, while the state still holds the old value.
    if (traits.undoable)
        state.checkpoint (undoLabel);
    state.setValue (id, traits, juce::var (value));
    refresh();
}

template <typename T>
void Field<T>::refresh()
{
    const T value = get();
    if constexpr (! std::is_same_v<T, juce::String>)
        if (mirror != nullptr)
            mirror->store (value);

    if (value == lastSeen)
        return;
    // Stored before the callback, so a refresh made inside onChange doesn't report the same value
    // again.
    lastSeen = value;
    if (onChange)
        onChange (value);
}

template class Field<juce::String>;
template class Field<bool>;
template class Field<float>;
template class Field<int>;
} // namespace halvek
