// The factory preset table in the product description's form.
#include "product/presets/FactoryPresets.h"

namespace kiru
{
std::vector<halvek::drums::FactoryPreset> factoryPresets()
{
    std::vector<halvek::drums::FactoryPreset> presets;
    presets.reserve (factoryPresetCount);
    for (std::size_t i = 0; i < factoryPresetCount; ++i)
    {
        const auto& entry = factoryPresetTable[i];
        presets.push_back ({entry.kit, entry.title,
                            reinterpret_cast<const char*> (factoryPresetBytes) + entry.offset, entry.size});
    }
    return presets;
}
} // namespace kiru
