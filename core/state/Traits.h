// How a stored value behaves: where it lives, whether slots, presets and undo see it, and its tags.
#pragma once

#include <cstdint>

namespace halvek
{
// Tags group values that are reset together; bit t of Traits::tags is tag t.
enum class Tag : std::uint32_t
{
    kit = 0, // values that belong to the loaded kit; reset whenever another kit loads
};

// What applyFactoryDefaults resets: 0 every session value (at attach), 1 what presets hold.
enum class FactoryScope : int
{
    session = 0,
    presets = 1,
};

struct Traits
{
    std::uint32_t scope = 1; // 0 app config, 2 transient, anything else session
    bool perSlot = false;
    bool inPresets = false;
    bool undoable = false;
    bool mirrored = false;
    bool pinDefault = false;
    std::uint32_t tags = 0;

    // The traits of a parameter id that has no recorded entry.
    static constexpr Traits unlisted() { return { 1, true, true, true, false, false, 0 }; }

    constexpr bool isAppConfig() const { return scope == 0; }
    constexpr bool isTransient() const { return scope == 2; }
    constexpr bool isSession() const { return scope != 0 && scope != 2; }
    constexpr bool hasTag (Tag t) const { return (tags >> static_cast<std::uint32_t> (t)) & 1u; }

    friend constexpr bool operator== (const Traits&, const Traits&) = default;
};
} // namespace halvek
