// Real servers on 127.0.0.1 for the network tests, each started by the test and stopped when it
// goes: nginx (Debian's) serving a folder over HTTPS, and the project's scripted fault server.
// Their certificates come from an authority made once per test program with openssl, which the
// tests trust through HALVEK_CA_FILE.
#pragma once

#include <juce_core/juce_core.h>

#include <memory>

namespace halvek::test
{
// The test authority and the certificates signed for 127.0.0.1, made on first use in a folder
// that lives as long as the test program.
struct TestCertificates
{
    juce::File authority; // ca.pem
    juce::File serverCertificate, serverKey;
    juce::File expiredCertificate; // uses serverKey
    juce::File untrustedCertificate, untrustedKey;

    static const TestCertificates& get();
};

enum class Certificate
{
    trusted,
    expired,
    untrusted,
};

// Sets HALVEK_CA_FILE to the test authority while it lives.
class TrustTestAuthority
{
public:
    TrustTestAuthority();
    ~TrustTestAuthority();

private:
    juce::String previous;
    bool hadPrevious = false;
};

// A loopback port that nothing listens on now (bound and closed at once).
int freeLoopbackPort();

class NginxServer
{
public:
    // Serves the folder's files at https://127.0.0.1:PORT/, Range requests as nginx answers them.
    explicit NginxServer (const juce::File& root, Certificate certificate = Certificate::trusted);
    ~NginxServer();

    bool isRunning() const { return port > 0; }
    juce::String url (const juce::String& path = {}) const;
    // The Range header of each request so far, in order, "-" where there was none.
    juce::StringArray ranges() const;
    juce::String problem() const { return startProblem; }

private:
    juce::File folder;
    std::unique_ptr<juce::ChildProcess> process;
    int port = 0;
    juce::String startProblem;
};

class FaultServer
{
public:
    // plan: the JSON object of answers by path (see fault-server.py); https unless plain.
    explicit FaultServer (const juce::var& plan, bool plain = false);
    ~FaultServer();

    bool isRunning() const { return port > 0; }
    juce::String url (const juce::String& path = {}) const;
    int portNumber() const { return port; }
    struct Logged
    {
        juce::String path, range; // range empty when the request had none
    };
    std::vector<Logged> requests() const;
    juce::String problem() const { return startProblem; }

private:
    juce::File folder;
    std::unique_ptr<juce::ChildProcess> process;
    int port = 0;
    bool secure = true;
    juce::String startProblem;
};

// A file of the test support scripts (copied into the build tree beside the test programs).
juce::File supportScript (const juce::String& name);
} // namespace halvek::test
