// Web addresses as the network layer takes them: parsed by libcurl's own parser, judged by the
// rules of what may be fetched, and written for logs without their query, fragment or login.
#pragma once

#include <optional>
#include <string>

namespace halvek::net
{
struct Address
{
    std::string scheme; // lower case
    std::string host;   // lower case; an IPv6 host keeps its brackets ("[::1]")
    int port = 0;       // the scheme's default when the address names none
    std::string path;   // as written, percent escapes kept
    std::string query;
    std::string text; // the whole address as libcurl writes it back
};

// Nothing when libcurl's parser does not take the text (blanks, control characters, no scheme, a
// scheme it does not know, a malformed host or port).
std::optional<Address> parseAddress (const std::string& text);

// 127.0.0.1, ::1 and localhost: the only hosts that plain http may reach.
bool isLoopbackHost (const std::string& host);

// Why the address may not be fetched, or an empty text: https anywhere, http only to a loopback
// host, file only where the caller allows it (the catalogue), nothing else.
std::string refusal (const Address& address, bool allowFile);

// A redirect target may be followed only from https to https on the same host and port.
bool mayRedirect (const Address& from, const Address& to);

// A reference (a Location header, a relative folder) resolved against an address as RFC 3986 says:
// relative paths join the base's folder, ".." stops at the root. Nothing when it cannot be parsed.
std::optional<Address> resolveReference (const Address& from, const std::string& location);

// The address without query, fragment or user name and password, for logs and support texts;
// text that does not parse is given back up to its first "?" or "#".
std::string forLog (const std::string& text);

// The local path of a file address, percent escapes decoded; empty for other addresses.
std::string localPath (const Address& address);
} // namespace halvek::net
