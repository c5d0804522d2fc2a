// Reads key files into the content key ring, wiping the read buffer afterwards.
#include "kit/seal/ContentKeyFile.h"

#include "kit/files/RegularFile.h"
#include "kit/seal/ContentKeyRing.h"
#include "kit/seal/SodiumInit.h"

#include <sodium.h>

#include <cstdlib>
#include <span>
#include <stdexcept>
#include <vector>

namespace halvek::sampler
{
namespace
{
// Turns a key file into content keys and puts them on the ring. The environment or the setting
// picks the path; the file is opened, its size checked, its bytes read and split into 32-byte
// keys. The whole file is read before the first key is added, so a file that fails a check leaves
// the ring as it was.
constexpr std::size_t keySize = 32;

[[noreturn]] void fail (const std::string& path, const std::string& problem)
{
    throw std::runtime_error (path + ": " + problem);
}
} // namespace

std::string contentKeyFilePath (const std::string& configuredPath)
{
    const std::string variable (contentKeyFileVariable);
    if (const char* value = std::getenv (variable.c_str()); value != nullptr && *value != '\0')
        return value;
    return configuredPath;
}

std::vector<ContentKey> readContentKeyFile (const std::string& path)
{
    detail::ensureSodium();
    const auto file = openRegularFile (path);
    if (file == nullptr)
        fail (path, "cannot open the key file");
    const auto size = openFileSize (file.get());
    if (! size)
        fail (path, "cannot read the key file");
    // The file has no header or separators, so its size alone gives the key count: 64 bytes hold
    // two keys, while 40 leave 8 over and are refused.
    if (*size == 0 || *size % keySize != 0)
        fail (path, "the key file must hold whole 32-byte keys");
    // Tested before the buffer is allocated, which caps it at 1024 * 32 = 32768 bytes.
    if (*size > maxContentKeysPerFile * keySize)
        fail (path, "the key file holds too many keys");

    std::vector<std::uint8_t> bytes (static_cast<std::size_t> (*size));
    const auto read = std::fread (bytes.data(), 1, bytes.size(), file.get());
    // A short count means the file shrank after its size was taken; a byte beyond the expected end
    // means it grew.
    const bool complete = read == bytes.size() && std::fgetc (file.get()) == EOF;
    std::vector<ContentKey> keys;
    if (complete)
        for (std::size_t at = 0; at < bytes.size(); at += keySize)
            keys.push_back (
                ContentKey::fromBytes (std::span<const std::uint8_t, keySize> (bytes.data() + at, keySize)));
    // Wiped before the check below can throw, so a partial read is cleared too.
    sodium_memzero (bytes.data(), bytes.size());
    if (! complete)
        fail (path, "the key file changed while it was read");
    return keys;
}

std::size_t addContentKeysFromFile (const std::string& path)
{
    const auto keys = readContentKeyFile (path);
    for (const auto& key : keys)
        addContentKey (key);
    return keys.size();
}

std::size_t loadContentKeys (const std::string& configuredPath)
{
    const auto path = contentKeyFilePath (configuredPath);
    if (path.empty())
        return 0;
    return addContentKeysFromFile (path);
}
} // namespace halvek::sampler
