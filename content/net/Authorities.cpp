/*
 * Joins the system's certificate bundle and an extra PEM file into one text, and reuses the last
 * result while the extra file's path, size and modification time stay the same. A null result with
 * an empty error means that no extra file was named; with an error text it means that the file was
 * refused. The cache is shared between threads under a mutex, and a caller's shared pointer keeps
 * its text alive after the cache moves on.
 */
#include "content/net/Authorities.h"

#include "content/net/CurlGlobal.h"

#include <curl/curl.h>

#include <fstream>
#include <mutex>
#include <sstream>
#include <sys/stat.h>

namespace halvek::net
{
namespace
{
// Authority files are small; anything larger is not one.
constexpr long long maxAuthorityBytes = 4 * 1024 * 1024;

// The sizes of -1 and the null blob mark a cache that has not been filled.
struct Cached
{
    std::string path;
    long long size = -1;
    long long modified = -1;
    std::shared_ptr<const std::string> blob;
};

bool readSmallFile (const std::string& path, std::string& text, std::string& problem)
{
    struct stat facts
    {
    };
    if (::stat (path.c_str(), &facts) != 0)
    {
        problem = "the file does not exist";
        return false;
    }
    // Checked before opening, since a directory holds no text and opening a pipe could block.
    if (!S_ISREG (facts.st_mode))
    {
        problem = "not a regular file";
        return false;
    }
    if (facts.st_size > maxAuthorityBytes)
    {
        problem = "too large for a certificate file";
        return false;
    }
    std::ifstream in (path, std::ios::binary);
    if (!in)
    {
        problem = "cannot be read";
        return false;
    }
    std::ostringstream bytes;
    bytes << in.rdbuf();
    text = bytes.str();
    return true;
}

std::string systemBundlePath()
{
    ensureCurl();
    if (const auto* info = curl_version_info (CURLVERSION_NOW); info != nullptr && info->cainfo != nullptr)
        return info->cainfo;
    return "/etc/ssl/certs/ca-certificates.crt";
}
} // namespace

std::shared_ptr<const std::string> trustedAuthorities (const std::string& extraFile, std::string& error)
{
    error.clear();
    if (extraFile.empty())
        return nullptr;
    struct stat facts
    {
    };
    // The facts are taken before the file is read. If it changes in between, the cache holds the
    // older facts and the next call reads it again.
    const bool exists = ::stat (extraFile.c_str(), &facts) == 0;
    static std::mutex mutex;
    static Cached cached;
    {
        // The lock covers the lookup but not the reading, so a slow disk does not hold up other
        // threads. Two of them may build the text at once; the later one stays cached.
        const std::lock_guard lock (mutex);
        if (exists && cached.blob != nullptr && cached.path == extraFile &&
            cached.size == (long long)facts.st_size && cached.modified == (long long)facts.st_mtime)
            return cached.blob;
    }
    std::string extra, problem;
    if (!readSmallFile (extraFile, extra, problem))
    {
        error = extraFile + ": " + problem;
        return nullptr;
    }
    if (extra.find ("-----BEGIN CERTIFICATE-----") == std::string::npos)
    {
        error = extraFile + ": holds no PEM certificate";
        return nullptr;
    }
    // The system's bundle is optional: a machine without one trusts the extra authority alone.
    std::string bundle, ignored;
    readSmallFile (systemBundlePath(), bundle, ignored);
    // The line break keeps the bundle's last line from running into the first line of the extra
    // certificate.
    auto blob = std::make_shared<std::string> (bundle + "\n" + extra + "\n");
    const std::lock_guard lock (mutex);
    cached = Cached{extraFile, (long long)facts.st_size, (long long)facts.st_mtime, blob};
    return blob;
}
} // namespace halvek::net
