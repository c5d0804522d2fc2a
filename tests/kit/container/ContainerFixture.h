// Shared fixture of the container tests: a fresh folder to write generated containers into.
#pragma once

#include "kit/container/KitContainerWriter.h"
#include "tests/support/TestEnvironment.h"

#include <filesystem>
#include <string>

namespace halvek::sampler::test
{
class ContainerTest : public halvek::test::IsolatedTest
{
protected:
    std::string pathOf (const std::string& name) const
    {
        return env.root().getChildFile (name).getFullPathName().toStdString();
    }

    std::string write (const std::string& name, const std::string& bytes) const
    {
        const auto path = pathOf (name);
        EXPECT_TRUE (writeBytesToFile (path, bytes));
        return path;
    }

    // A file of the given size that is zeros (sparse) except for the tail written at its end.
    std::string writeSparse (const std::string& name, std::uint64_t size, const std::string& tail) const
    {
        const auto path = write (name, "");
        std::filesystem::resize_file (path, size - tail.size());
        std::FILE* file = std::fopen (path.c_str(), "ab");
        std::fwrite (tail.data(), 1, tail.size(), file);
        std::fclose (file);
        return path;
    }
};
} // namespace halvek::sampler::test
