/*
 * Turns text into Address values through libcurl's URL parser and decides which of them may be
 * fetched or followed. Parsing and resolving both end in fromUrl, which lower-cases scheme and
 * host so that the rules can compare them as plain strings. Resolving a reference does not judge
 * it: the result still has to pass mayRedirect or refusal. Every function that needs a CURLU
 * handle makes its own and frees it on return, so calls share no handle.
 */
#include "content/net/Address.h"

#include "content/net/AsciiText.h"
#include "content/net/CurlGlobal.h"

#include <curl/curl.h>

#include <memory>

namespace halvek::net
{
namespace
{
using detail::lower;
using detail::trim;
struct UrlDeleter
{
    void operator() (CURLU* url) const { curl_url_cleanup (url); }
};
using Url = std::unique_ptr<CURLU, UrlDeleter>;

// Owns a text that libcurl allocated, which has to be released with curl_free; a null pointer is
// fine there.
struct CurlText
{
    char* text = nullptr;
    ~CurlText() { curl_free (text); }
};

// A part that is absent and one that cannot be read both come back empty.
std::string part (CURLU* url, CURLUPart which, unsigned int flags = 0)
{
    CurlText value;
    if (curl_url_get (url, which, &value.text, flags) != CURLUE_OK || value.text == nullptr)
        return {};
    return value.text;
}

std::optional<Address> fromUrl (CURLU* url)
{
    Address address;
    address.scheme = lower (part (url, CURLUPART_SCHEME));
    address.host = lower (part (url, CURLUPART_HOST));
    address.path = part (url, CURLUPART_PATH);
    address.query = part (url, CURLUPART_QUERY);
    address.text = part (url, CURLUPART_URL);
    const auto port = part (url, CURLUPART_PORT, CURLU_DEFAULT_PORT);
    address.port = port.empty() ? 0 : std::atoi (port.c_str());
    if (address.scheme.empty() || address.text.empty())
        return std::nullopt;
    // A file address normally names no host, so just the other schemes need one.
    if (address.scheme != "file" && address.host.empty())
        return std::nullopt;
    return address;
}

// Control characters and blanks are refused before libcurl sees the text, whatever its options.
bool hasBlankOrControl (const std::string& text)
{
    // The bytes are read as unsigned: as negative signed values, those of UTF-8 text would pass
    // for control characters.
    for (const unsigned char c : text)
        if (c <= 0x20 || c == 0x7f)
            return true;
    return false;
}
} // namespace

std::optional<Address> parseAddress (const std::string& text)
{
    ensureCurl();
    if (text.empty() || hasBlankOrControl (text))
        return std::nullopt;
    const Url url (curl_url());
    if (url == nullptr || curl_url_set (url.get(), CURLUPART_URL, text.c_str(), 0) != CURLUE_OK)
        return std::nullopt;
    return fromUrl (url.get());
}

bool isLoopbackHost (const std::string& host)
{
    const auto name = lower (host);
    return name == "127.0.0.1" || name == "[::1]" || name == "::1" || name == "localhost";
}

std::string refusal (const Address& address, bool allowFile)
{
    if (address.scheme == "https")
        return {};
    if (address.scheme == "http")
        return isLoopbackHost (address.host) ? std::string()
                                             : "plain http only reaches this computer: use https";
    if (address.scheme == "file")
        return allowFile ? std::string() : "a local file address is not taken here";
    return "the address scheme \"" + address.scheme + "\" is not fetched";
}

bool mayRedirect (const Address& from, const Address& to)
{
    // The port counts too: a redirect from port 443 to 8443 on the same host is not followed.
    return from.scheme == "https" && to.scheme == "https" && from.host == to.host && from.port == to.port;
}

std::optional<Address> resolveReference (const Address& from, const std::string& location)
{
    ensureCurl();
    if (location.empty() || hasBlankOrControl (location))
        return std::nullopt;
    const Url url (curl_url());
    if (url == nullptr || curl_url_set (url.get(), CURLUPART_URL, from.text.c_str(), 0) != CURLUE_OK)
        return std::nullopt;
    // Set over an address that is already there, a relative location resolves against it.
    if (curl_url_set (url.get(), CURLUPART_URL, location.c_str(), 0) != CURLUE_OK)
        return std::nullopt;
    return fromUrl (url.get());
}

std::string forLog (const std::string& text)
{
    ensureCurl();
    const Url url (curl_url());
    if (url != nullptr && !hasBlankOrControl (text) &&
        curl_url_set (url.get(), CURLUPART_URL, text.c_str(), 0) == CURLUE_OK)
    {
        // Setting a part to null removes it from the handle, so the address written below lacks
        // it.
        curl_url_set (url.get(), CURLUPART_QUERY, nullptr, 0);
        curl_url_set (url.get(), CURLUPART_FRAGMENT, nullptr, 0);
        curl_url_set (url.get(), CURLUPART_USER, nullptr, 0);
        curl_url_set (url.get(), CURLUPART_PASSWORD, nullptr, 0);
        curl_url_set (url.get(), CURLUPART_OPTIONS, nullptr, 0);
        if (auto written = part (url.get(), CURLUPART_URL); !written.empty())
            return written;
    }
    return text.substr (0, text.find_first_of ("?#"));
}

std::string localPath (const Address& address)
{
    if (address.scheme != "file")
        return {};
    const Url url (curl_url());
    if (url == nullptr || curl_url_set (url.get(), CURLUPART_URL, address.text.c_str(), 0) != CURLUE_OK)
        return {};
    // Decoding happens here because Address keeps the escapes: "/a%20b" becomes "/a b".
    return part (url.get(), CURLUPART_PATH, CURLU_URLDECODE);
}
} // namespace halvek::net
