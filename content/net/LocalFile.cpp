/*
 * Streams a local file to the sink in chunks of up to 64 KiB and describes the outcome in a
 * Response shaped like a web answer. Each chunk is checked against maxBodyBytes before the sink
 * sees it, and received grows after the sink accepts it. A sink that returns false ends the read
 * as cancelled.
 */
#include "content/net/LocalFile.h"

#include <cstdio>
#include <memory>
#include <sys/stat.h>
#include <vector>

namespace halvek::net
{
Response readLocalFile (const std::string& path, const std::string& logUrl, const Options& options,
                        const Request::Sink& sink)
{
    Response response;
    response.url = logUrl;
    struct stat facts
    {
    };
    if (path.empty() || ::stat (path.c_str(), &facts) != 0 || !S_ISREG (facts.st_mode))
    {
        response.status = 404;
        return response;
    }
    const std::unique_ptr<std::FILE, int (*) (std::FILE*)> file (std::fopen (path.c_str(), "rb"),
                                                                 &std::fclose);
    if (file == nullptr)
    {
        response.status = 404;
        return response;
    }
    response.status = 200;
    response.announcedLength = (std::int64_t)facts.st_size;
    std::vector<char> chunk (64 * 1024);
    for (;;)
    {
        const auto got = std::fread (chunk.data(), 1, chunk.size(), file.get());
        if (got == 0)
            break;
        // With a cap of 100000 the first 65536 bytes pass; a second full chunk would make 131072,
        // so it is refused whole and received stays at 65536.
        if (response.received + (std::int64_t)got > options.maxBodyBytes)
        {
            response.failure =
                Failure{"net", (int)NetCode::bodyTooLarge,
                        "the file is larger than " + std::to_string (options.maxBodyBytes) + " bytes", 0};
            return response;
        }
        if (sink && !sink (response, chunk.data(), got))
        {
            response.cancelled = true;
            return response;
        }
        response.received += (std::int64_t)got;
    }
    return response;
}
} // namespace halvek::net
