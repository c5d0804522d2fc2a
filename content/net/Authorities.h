// The certificate authorities a request trusts: the system's bundle, plus the one extra authority
// file the user or a test names. Read once per file version and shared by every request.
#pragma once

#include <memory>
#include <string>

namespace halvek::net
{
// Nothing when extraFile is empty (libcurl then uses the system's authorities as it is built to).
// Otherwise the system bundle followed by the extra file's certificates; a file that cannot be
// read gives nothing and its path and problem in error.
std::shared_ptr<const std::string> trustedAuthorities (const std::string& extraFile, std::string& error);
} // namespace halvek::net
