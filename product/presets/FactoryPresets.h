// The product's factory presets: 35 preset documents composed by presetgen at build time and held
// in the program, 18 for TeskGrande then 17 for TeskGroove, in menu order.
#pragma once

#include "processor/product/DrumProduct.h"

#include <cstddef>
#include <vector>

namespace kiru
{
struct FactoryPresetEntry
{
    const char* kit;
    const char* title; // "<group> - <name>"
    std::size_t offset; // into factoryPresetBytes
    std::size_t size;   // the document's length, which alone bounds it
};

extern const unsigned char factoryPresetBytes[];
extern const FactoryPresetEntry factoryPresetTable[];
extern const std::size_t factoryPresetCount;

// The table as the product description carries it: each kit's presets in a folder of its name.
std::vector<halvek::drums::FactoryPreset> factoryPresets();
} // namespace kiru
