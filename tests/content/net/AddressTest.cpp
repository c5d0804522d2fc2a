#include "content/net/Address.h"
#include "content/net/Request.h"

#include <gtest/gtest.h>

using namespace halvek::net;

TEST (NetAddress, OnlyHttpsAnywherePlainHttpToThisComputerAndFilesWhereAllowed)
{
    struct Case
    {
        const char* text;
        bool allowFile;
        bool fetched;
    };
    const Case cases[] = {
        {"https://content.example/kiru/content-v26.json", false, true},
        {"HTTPS://Content.Example:8443/a", false, true},
        {"http://127.0.0.1:8080/list.json", false, true},
        {"http://localhost/list.json", false, true},
        {"http://[::1]:99/list.json", false, true},
        {"http://content.example/list.json", false, false},
        {"http://127.0.0.2/list.json", false, false},
        {"http://10.0.0.1/list.json", false, false},
        {"file:///tmp/list.json", true, true},
        {"file:///tmp/list.json", false, false},
        {"ftp://content.example/list.json", true, false},
        {"gopher://content.example/", true, false},
    };
    for (const auto& c : cases)
    {
        const auto address = parseAddress (c.text);
        if (!address)
        {
            EXPECT_FALSE (c.fetched) << c.text;
            continue;
        }
        EXPECT_EQ (refusal (*address, c.allowFile).empty(), c.fetched) << c.text;
    }
}

TEST (NetAddress, BlanksControlCharactersAndMalformedTextAreNotAddresses)
{
    for (const char* text :
         {"", "https://a b.example/", "https://content.example/a b", "https://content.example/\n",
          "https://content.example/\x7f", "content.example/list.json", "https://", "https://:80/",
          "https://content.example:99999/"})
        EXPECT_FALSE (parseAddress (text)) << text;
}

TEST (NetAddress, RedirectsStayOnHttpsAndTheSameHostAndPort)
{
    const auto from = *parseAddress ("https://content.example/kits/list.json");
    struct Case
    {
        const char* location;
        bool followed;
    };
    const Case cases[] = {
        {"/kits/other.json", true},
        {"other.json", true},
        {"https://content.example/elsewhere.json", true},
        {"https://CONTENT.example/elsewhere.json", true},
        {"http://content.example/kits/list.json", false},
        {"https://other.example/kits/list.json", false},
        {"https://content.example:8443/kits/list.json", false},
        {"file:///etc/passwd", false},
    };
    for (const auto& c : cases)
    {
        const auto to = resolveReference (from, c.location);
        ASSERT_TRUE (to) << c.location;
        EXPECT_EQ (mayRedirect (from, *to), c.followed) << c.location;
    }
    EXPECT_EQ (resolveReference (from, "other.json")->text, "https://content.example/kits/other.json");
    const auto plain = *parseAddress ("http://127.0.0.1:8080/list.json");
    EXPECT_FALSE (mayRedirect (plain, *resolveReference (plain, "/other.json")));
}

TEST (NetAddress, LogsNeverShowQueriesFragmentsOrLogins)
{
    EXPECT_EQ (forLog ("https://user:secret@content.example/list.json?token=abc#part"),
               "https://content.example/list.json");
    EXPECT_EQ (forLog ("https://content.example/p/x.hpart"), "https://content.example/p/x.hpart");
    EXPECT_EQ (forLog ("not an address?token=abc"), "not an address");
}

TEST (NetAddress, ContentRangeHeaders)
{
    const auto range = parseContentRange ("bytes 100-199/1000");
    ASSERT_TRUE (range);
    EXPECT_EQ (range->first, 100);
    EXPECT_EQ (range->last, 199);
    EXPECT_EQ (range->total, 1000);
    EXPECT_EQ (parseContentRange ("bytes 0-9/*")->total, -1);
    for (const char* bad : {"", "bytes", "bytes */1000", "items 0-9/10", "bytes 9-0/10", "bytes 0-9/5",
                            "bytes -1-9/10", "bytes 0-9/10x"})
        EXPECT_FALSE (parseContentRange (bad)) << bad;
}
