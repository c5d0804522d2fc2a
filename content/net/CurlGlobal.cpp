/*
 * Runs curl_global_init under a once_flag, so concurrent first callers wait for it.
 */
#include "content/net/CurlGlobal.h"

#include <curl/curl.h>

#include <mutex>

namespace halvek::net
{
void ensureCurl()
{
    static std::once_flag once;
    std::call_once (once, [] { curl_global_init (CURL_GLOBAL_DEFAULT); });
}
} // namespace halvek::net
