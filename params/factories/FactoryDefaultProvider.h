// Lets the state ask any parameter for the normalised value that restoring factory defaults puts back.
#pragma once

namespace halvek
{
class FactoryDefaultProvider
{
public:
    virtual ~FactoryDefaultProvider() = default;
    // Normalised (0..1).
    virtual float factoryDefault() const = 0;
};
} // namespace halvek
