// The environment variables that override the product's folders and addresses. Every lookup of
// a folder or service address goes through the platform module, which honours these first.
#pragma once

#include <array>
#include <string_view>

namespace halvek::platform
{
inline constexpr std::string_view appConfigVariable = "HALVEK_VAZEZ_APP_CONFIG";
inline constexpr std::string_view cacheVariable = "HALVEK_VAZEZ_CACHE";
inline constexpr std::string_view kitsVariable = "KIRU_VAZEZ_KITS";
inline constexpr std::string_view groovesVariable = "KIRU_VAZEZ_GROOVES";
inline constexpr std::string_view contentManifestVariable = "KIRU_CONTENT_MANIFEST";
inline constexpr std::string_view promoUrlVariable = "HALVEK_PROMO_URL";

inline constexpr std::array<std::string_view, 6> overrideVariables {
    appConfigVariable, cacheVariable,           kitsVariable,
    groovesVariable,   contentManifestVariable, promoUrlVariable,
};
} // namespace halvek::platform
