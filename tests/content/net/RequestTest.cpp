#include "content/net/Request.h"

#include "tests/support/net/TestServers.h"

#include <gtest/gtest.h>

#include <thread>

using namespace halvek::net;
using halvek::test::Certificate;
using halvek::test::FaultServer;
using halvek::test::NginxServer;

namespace
{
struct Folder
{
    juce::File root = juce::File::createTempFile ("net-test");
    Folder() { root.createDirectory(); }
    ~Folder() { root.deleteRecursively(); }
};

// Bytes that show where in a file a range starts: byte i is (i * 7 + i / 251) mod 256.
juce::MemoryBlock patternBytes (int size)
{
    juce::MemoryBlock bytes ((size_t)size);
    for (int i = 0; i < size; ++i)
        static_cast<std::uint8_t*> (bytes.getData())[i] = (std::uint8_t) ((i * 7 + i / 251) & 0xff);
    return bytes;
}

std::string slice (const juce::MemoryBlock& bytes, size_t from)
{
    return std::string (static_cast<const char*> (bytes.getData()) + from, bytes.getSize() - from);
}

juce::var answer (std::initializer_list<std::pair<const char*, juce::var>> fields)
{
    auto* object = new juce::DynamicObject();
    for (const auto& [name, value] : fields)
        object->setProperty (name, value);
    return juce::var (object);
}

juce::var plan (std::initializer_list<std::pair<const char*, juce::Array<juce::var>>> paths)
{
    auto* object = new juce::DynamicObject();
    for (const auto& [path, answers] : paths)
        object->setProperty (path, answers);
    return juce::var (object);
}

class NetRequest : public ::testing::Test
{
protected:
    halvek::test::TrustTestAuthority trust;
    Folder folder;
    juce::MemoryBlock bytes = patternBytes (300000);
    juce::File file = folder.root.getChildFile ("part.bin");
    void SetUp() override { ASSERT_TRUE (file.replaceWithData (bytes.getData(), bytes.getSize())); }
};
} // namespace

TEST_F (NetRequest, NginxOverHttpsWithTheTestAuthorityGivesTheWholeFile)
{
    NginxServer server (folder.root);
    ASSERT_TRUE (server.isRunning()) << server.problem();
    Request request;
    std::string body;
    const auto response = request.get (server.url ("part.bin").toStdString(), {}, body);
    EXPECT_FALSE (response.failure.failed()) << response.failure.text;
    EXPECT_EQ (response.status, 200);
    EXPECT_EQ (response.announcedLength, 300000);
    EXPECT_EQ (body, slice (bytes, 0));
}

TEST_F (NetRequest, ARangeRequestGetsTheRestFromTheOffsetWithItsContentRange)
{
    NginxServer server (folder.root);
    ASSERT_TRUE (server.isRunning()) << server.problem();
    Request request;
    std::string body;
    Options options;
    options.rangeFrom = 123457;
    const auto response = request.get (server.url ("part.bin").toStdString(), options, body);
    EXPECT_EQ (response.status, 206);
    ASSERT_TRUE (response.contentRange);
    EXPECT_EQ (response.contentRange->first, 123457);
    EXPECT_EQ (response.contentRange->total, 300000);
    EXPECT_EQ (response.contentRangeText, "bytes 123457-299999/300000");
    EXPECT_EQ (body, slice (bytes, 123457));
    EXPECT_EQ (server.ranges(), juce::StringArray ({"bytes=123457-"}));
}

TEST_F (NetRequest, CertificatesAreAlwaysChecked)
{
    struct Case
    {
        Certificate certificate;
        bool trustAuthority;
        long verifyResult; // OpenSSL's X509_V_ERR_*
    };
    const Case cases[] = {
        {Certificate::trusted, false,
         20}, // unable to get the local issuer: the test authority is not trusted
        {Certificate::untrusted, true, 20}, // signed by somebody else
        {Certificate::expired, true, 10},   // certificate has expired
    };
    for (const auto& c : cases)
    {
        NginxServer server (folder.root, c.certificate);
        ASSERT_TRUE (server.isRunning()) << server.problem();
        if (!c.trustAuthority)
            ::unsetenv (authorityFileVariable);
        Request request;
        std::string body;
        const auto response = request.get (server.url ("part.bin").toStdString(), {}, body);
        EXPECT_EQ (response.status, 0);
        EXPECT_EQ (response.failure.domain, "curl");
        EXPECT_EQ (response.failure.code, 60) << response.failure.text; // CURLE_PEER_FAILED_VERIFICATION
        EXPECT_EQ (response.failure.underlying, c.verifyResult);
        EXPECT_TRUE (body.empty());
        ::setenv (authorityFileVariable,
                  halvek::test::TestCertificates::get().authority.getFullPathName().toRawUTF8(), 1);
    }
}

TEST_F (NetRequest, AnUnreadableAuthorityFileIsAFailureThatNamesIt)
{
    ::setenv (authorityFileVariable, "/nonexistent/ca.pem", 1);
    Request request;
    std::string body;
    const auto response = request.get ("https://127.0.0.1:9/x", {}, body);
    EXPECT_EQ (response.failure.domain, "net");
    EXPECT_EQ (response.failure.code, (int)NetCode::authorityFile);
    EXPECT_EQ (response.failure.text, "/nonexistent/ca.pem: the file does not exist");
}

TEST_F (NetRequest, FailuresWithoutAnAnswerKeepLibcurlsCode)
{
    FaultServer server (plan (
        {{"/cut", {answer ({{"file", file.getFullPathName()}, {"cutAfter", 1000}})}},
         {"/reset", {answer ({{"reset", true}})}},
         {"/resetLater", {answer ({{"file", file.getFullPathName()}, {"cutAfter", 5000}, {"reset", true}})}},
         {"/stall", {answer ({{"file", file.getFullPathName()}, {"cutAfter", 10}, {"stallSeconds", 20}})}}}));
    ASSERT_TRUE (server.isRunning()) << server.problem();
    struct Case
    {
        const char* path;
        int curlCode;
        int status;
    };
    const Case cases[] = {
        {"cut", 18, 200},        // CURLE_PARTIAL_FILE: the body ended before its length
        {"reset", 56, 0},        // CURLE_RECV_ERROR: reset before any answer
        {"resetLater", 56, 200}, // reset in the middle of the body
        {"stall", 28, 200},      // CURLE_OPERATION_TIMEDOUT: nothing arrives for the stall time
    };
    for (const auto& c : cases)
    {
        Request request;
        Options options;
        options.stallSeconds = 1;
        std::string body;
        const auto response = request.get (server.url (c.path).toStdString(), options, body);
        EXPECT_EQ (response.failure.domain, "curl") << c.path;
        EXPECT_EQ (response.failure.code, c.curlCode) << c.path << ": " << response.failure.text;
        EXPECT_EQ (response.status, c.status) << c.path;
        EXPECT_EQ ((std::int64_t)body.size(), response.received);
    }
    const auto refused =
        Request().get ("https://127.0.0.1:" + std::to_string (halvek::test::freeLoopbackPort()) + "/x", {},
                       [] (const Response&, const char*, std::size_t) { return true; });
    EXPECT_EQ (refused.failure.code, 7); // CURLE_COULDNT_CONNECT
}

TEST_F (NetRequest, ANameUnderInvalidIsNeverLookedUp)
{
    std::string body;
    const auto response = Request().get ("https://kits.content.invalid/list.json", {}, body);
    EXPECT_EQ (response.failure.domain, "net");
    EXPECT_EQ (response.failure.code, (int)NetCode::unresolvableName);
    EXPECT_EQ (response.failure.text, "Could not resolve host: kits.content.invalid");
}

TEST_F (NetRequest, RedirectsAreFollowedOnlyToHttpsOnTheSameHost)
{
    FaultServer server (plan (
        {{"/plain",
          {answer ({{"status", 302}, {"headers", answer ({{"Location", "http://127.0.0.1:1/x"}})}})}},
         {"/other",
          {answer ({{"status", 301}, {"headers", answer ({{"Location", "https://localhost:1/x"}})}})}},
         {"/same", {answer ({{"status", 307}, {"headers", answer ({{"Location", "/target"}})}})}},
         {"/loop", {answer ({{"status", 302}, {"headers", answer ({{"Location", "/loop"}})}})}},
         {"/target", {answer ({{"body", "arrived"}, {"headers", answer ({{"cf-ray", "8a1b2c-AMS"}})}})}}}));
    ASSERT_TRUE (server.isRunning()) << server.problem();
    Request request;
    std::string body;
    auto response = request.get (server.url ("plain").toStdString(), {}, body);
    EXPECT_EQ (response.status, 302);
    EXPECT_FALSE (response.failure.failed());
    EXPECT_TRUE (body.empty());
    response = request.get (server.url ("other").toStdString(), {}, body);
    EXPECT_EQ (response.status, 301);
    response = request.get (server.url ("same").toStdString(), {}, body);
    EXPECT_EQ (response.status, 200);
    EXPECT_EQ (body, "arrived");
    EXPECT_EQ (response.cfRay, "8a1b2c-AMS");
    EXPECT_EQ (response.url, server.url ("target").toStdString());
    response = request.get (server.url ("loop").toStdString(), {}, body);
    EXPECT_EQ (response.status, 302);
    int loops = 0;
    for (const auto& logged : server.requests())
        loops += logged.path == "/loop" ? 1 : 0;
    EXPECT_EQ (loops, 6); // the first request and five redirects
}

TEST_F (NetRequest, BodiesLargerThanTheCapAreCutOffAndSaySo)
{
    NginxServer server (folder.root);
    ASSERT_TRUE (server.isRunning()) << server.problem();
    Options options;
    options.maxBodyBytes = 100000;
    std::string body;
    const auto response = Request().get (server.url ("part.bin").toStdString(), options, body);
    EXPECT_EQ (response.status, 200);
    EXPECT_EQ (response.failure.domain, "net");
    EXPECT_EQ (response.failure.code, (int)NetCode::bodyTooLarge);
    EXPECT_LE (body.size(), 100000u);
}

TEST_F (NetRequest, ErrorPagesAreNotHandedOnAsBodies)
{
    NginxServer server (folder.root);
    ASSERT_TRUE (server.isRunning()) << server.problem();
    std::string body;
    const auto response = Request().get (server.url ("missing.json").toStdString(), {}, body);
    EXPECT_EQ (response.status, 404);
    EXPECT_FALSE (response.failure.failed());
    EXPECT_TRUE (body.empty());
}

TEST_F (NetRequest, CancelFromAnotherThreadEndsAStalledRequestAtOnce)
{
    FaultServer server (plan (
        {{"/stall", {answer ({{"file", file.getFullPathName()}, {"cutAfter", 10}, {"stallSeconds", 60}})}}}));
    ASSERT_TRUE (server.isRunning()) << server.problem();
    Request request;
    std::atomic<bool> bodyStarted{false};
    Response response;
    std::thread fetch (
        [&]
        {
            response = request.get (server.url ("stall").toStdString(), {},
                                    [&] (const Response&, const char*, std::size_t)
                                    {
                                        bodyStarted = true;
                                        return true;
                                    });
        });
    while (!bodyStarted)
        std::this_thread::sleep_for (std::chrono::milliseconds (5));
    const auto cancelledAt = juce::Time::getMillisecondCounterHiRes();
    request.cancel();
    fetch.join();
    EXPECT_LT (juce::Time::getMillisecondCounterHiRes() - cancelledAt, 500.0);
    EXPECT_TRUE (response.cancelled);
    EXPECT_FALSE (response.failure.failed());
    std::string body;
    EXPECT_TRUE (request.get (server.url ("stall").toStdString(), {}, body).cancelled);
}

TEST (NetLocalFile, AFileAddressReadsARegularFileOrAnswers404)
{
    const auto file = juce::File::createTempFile ("list.json");
    ASSERT_TRUE (file.replaceWithText ("{\"format\": 2}"));
    Options options;
    options.allowFile = true;
    std::string body;
    auto response = Request().get (juce::URL (file).toString (false).toStdString(), options, body);
    EXPECT_EQ (response.status, 200);
    EXPECT_EQ (body, "{\"format\": 2}");
    response = Request().get ("file:///nonexistent/list.json", options, body);
    EXPECT_EQ (response.status, 404);
    response = Request().get ("file:///tmp", options, body);
    EXPECT_EQ (response.status, 404);
    options.maxBodyBytes = 4;
    response = Request().get (juce::URL (file).toString (false).toStdString(), options, body);
    EXPECT_EQ (response.failure.code, (int)NetCode::bodyTooLarge);
    file.deleteFile();
}
