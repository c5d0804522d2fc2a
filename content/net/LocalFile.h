// The answer to a file address (the catalogue may be a local file): 200 with the file's bytes
// when it is a regular file, 404 otherwise, with the same body cap as a web answer.
#pragma once

#include "content/net/Request.h"

namespace halvek::net
{
Response readLocalFile (const std::string& path, const std::string& logUrl, const Options& options,
                        const Request::Sink& sink);
}
