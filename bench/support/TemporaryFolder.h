// A private folder under the system's temporary folder for a benchmark's fixture files, made
// atomically and removed with everything in it when the owner goes (at exit for a static one).
#pragma once

#include <cstdlib>
#include <filesystem>
#include <string>
#include <system_error>

#include <stdlib.h>

namespace halvek::bench
{
class TemporaryFolder
{
public:
    explicit TemporaryFolder (const std::string& prefix)
    {
        std::string pattern = (std::filesystem::temp_directory_path() / (prefix + "-XXXXXX")).string();
        if (::mkdtemp (pattern.data()) == nullptr)
            std::abort();
        folder = pattern;
    }

    ~TemporaryFolder()
    {
        std::error_code ignored;
        std::filesystem::remove_all (folder, ignored);
    }

    TemporaryFolder (const TemporaryFolder&) = delete;
    TemporaryFolder& operator= (const TemporaryFolder&) = delete;

    const std::filesystem::path& path() const noexcept { return folder; }

private:
    std::filesystem::path folder;
};
} // namespace halvek::bench
