// Test helper: runs a reader and gives the text of what it threw, or "" when it threw nothing.
#pragma once

#include <exception>
#include <string>

namespace halvek::sampler::testing
{
template <typename Function>
std::string errorOf (Function&& function)
{
    try
    {
        function();
    }
    catch (const std::exception& e)
    {
        return e.what();
    }
    return {};
}
} // namespace halvek::sampler::testing
