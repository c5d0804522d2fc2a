// Starts and stops the test servers; every one listens on 127.0.0.1 only.
#include "tests/support/net/TestServers.h"

#include <arpa/inet.h>
#include <cstdlib>
#include <netinet/in.h>
#include <stdexcept>
#include <sys/socket.h>
#include <unistd.h>

namespace halvek::test
{
namespace
{
// Both servers follow one path: the constructor makes a temporary folder, writes the server's
// input there, starts a child process and polls until it is ready, and only then sets the port. A
// server that cannot be started leaves the reason in startProblem, while a folder or certificates
// that cannot be made throw. Requests are read back from log files in that folder, so they are
// available only while the server object lives. The certificates are generated once per process
// and shared by the servers and TrustTestAuthority.
juce::File makeTemporaryFolder (const char* prefix)
{
    auto pattern = juce::File::getSpecialLocation (juce::File::tempDirectory)
                       .getChildFile (juce::String (prefix) + "-XXXXXX")
                       .getFullPathName()
                       .toStdString();
    if (::mkdtemp (pattern.data()) == nullptr)
        throw std::runtime_error ("cannot create a folder like " + pattern);
    return juce::File (pattern);
}

// Runs a program to its end; its output when it failed.
juce::String runToEnd (const juce::StringArray& arguments, int timeoutMs = 60000)
{
    juce::ChildProcess child;
    if (!child.start (arguments, juce::ChildProcess::wantStdOut | juce::ChildProcess::wantStdErr))
        return "cannot start " + arguments[0];
    // The output is read before the wait: a child that writes more than the pipe holds would
    // otherwise block and never finish.
    const auto output = child.readAllProcessOutput();
    if (!child.waitForProcessToFinish (timeoutMs))
    {
        child.kill();
        return arguments[0] + " did not finish";
    }
    // An empty string means success, which is what TestCertificates::get() tests for.
    return child.getExitCode() == 0 ? juce::String() : arguments[0] + " failed: " + output;
}

// Tells whether something listens on the loopback port by making a real connection and closing it
// at once. Failing to create the socket counts as no.
bool accepts (int port)
{
    const int socket = ::socket (AF_INET, SOCK_STREAM, 0);
    if (socket < 0)
        return false;
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons ((uint16_t)port);
    address.sin_addr.s_addr = htonl (INADDR_LOOPBACK);
    const bool connected = ::connect (socket, (sockaddr*)&address, sizeof (address)) == 0;
    ::close (socket);
    return connected;
}

// Prefers the usual full path, because a user's PATH may leave out folders such as /usr/sbin;
// otherwise the bare name is left to the search through PATH.
juce::String programPath (const char* name, const char* usual)
{
    if (juce::File (usual).existsAsFile())
        return usual;
    return name;
}

// The command run so that it dies with the test process, however that ends (a crash or a
// sanitizer's stop skips every destructor): setpriv sets the parent-death signal and execs it.
juce::StringArray boundToThisProcess (const juce::StringArray& command)
{
    // Without setpriv the command runs unbound, and then only stopServer() ends it.
    if (!juce::File ("/usr/bin/setpriv").existsAsFile())
        return command;
    // The "--" ends setpriv's own options, so that those of the command, such as nginx's -p, reach
    // the command.
    juce::StringArray bound{"/usr/bin/setpriv", "--pdeathsig", "KILL", "--"};
    bound.addArray (command);
    return bound;
}

// Ends a server the test started and removes its folder.
void stopServer (std::unique_ptr<juce::ChildProcess>& process, const juce::File& folder)
{
    if (process != nullptr)
    {
        // The process is killed and waited for before its folder goes, since a running server
        // could still write there. The pointer is null when the start failed; the folder is
        // removed all the same.
        process->kill();
        process->waitForProcessToFinish (5000);
    }
    folder.deleteRecursively();
}

// Owns the certificates' folder: made with the object and deleted with it, which for the static in
// TestCertificates::get() means at process exit.
struct CertificateFolder
{
    juce::File folder = makeTemporaryFolder ("halvek-test-certs");
    ~CertificateFolder() { folder.deleteRecursively(); }
};
} // namespace

// Looks for test-support/net beside the test executable and then in each folder above it, eight
// folders at most. From /b/tests/unit it tries /b/tests/unit, /b/tests, /b and /, where it stops
// because the root is its own parent. If nothing is found the result is an empty File, whose path
// is empty too.
juce::File supportScript (const juce::String& name)
{
    auto folder = juce::File::getSpecialLocation (juce::File::currentExecutableFile).getParentDirectory();
    for (int up = 0; up < 8 && folder != folder.getParentDirectory();
         ++up, folder = folder.getParentDirectory())
        if (const auto script = folder.getChildFile ("test-support/net").getChildFile (name);
            script.existsAsFile())
            return script;
    return {};
}

const TestCertificates& TestCertificates::get()
{
    // Must come before `certificates`, whose initialiser writes into this folder. Both are
    // initialised once, even when several threads make the first call.
    static const CertificateFolder made;
    static const TestCertificates certificates = []
    {
        const auto problem = runToEnd (
            {"bash", supportScript ("make-test-certs.sh").getFullPathName(), made.folder.getFullPathName()});
        if (problem.isNotEmpty())
            throw std::runtime_error (problem.toStdString());
        const auto& f = made.folder;
        return TestCertificates{f.getChildFile ("ca.pem"),        f.getChildFile ("server.pem"),
                                f.getChildFile ("server.key"),    f.getChildFile ("expired.pem"),
                                f.getChildFile ("untrusted.pem"), f.getChildFile ("untrusted.key")};
    }();
    return certificates;
}

TrustTestAuthority::TrustTestAuthority()
{
    // Whether the variable existed is kept apart from its value, so the destructor can tell a
    // variable that was empty from one that was not set.
    if (const char* value = std::getenv ("HALVEK_CA_FILE"))
    {
        previous = value;
        hadPrevious = true;
    }
    ::setenv ("HALVEK_CA_FILE", TestCertificates::get().authority.getFullPathName().toRawUTF8(), 1);
}

TrustTestAuthority::~TrustTestAuthority()
{
    if (hadPrevious)
        ::setenv ("HALVEK_CA_FILE", previous.toRawUTF8(), 1);
    else
        ::unsetenv ("HALVEK_CA_FILE");
}

// Binds to port 0, left so by the zeroed address, which makes the kernel pick a free port, and
// reads the choice back with getsockname. Returns 0 on failure. The socket is closed again, so the
// port is only a candidate: another process can take it before the caller does.
int freeLoopbackPort()
{
    const int socket = ::socket (AF_INET, SOCK_STREAM, 0);
    if (socket < 0)
        return 0;
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl (INADDR_LOOPBACK);
    socklen_t size = sizeof (address);
    int port = 0;
    if (::bind (socket, (sockaddr*)&address, sizeof (address)) == 0 &&
        ::getsockname (socket, (sockaddr*)&address, &size) == 0)
        port = ntohs (address.sin_port);
    ::close (socket);
    return port;
}

//==================================================================================================

NginxServer::NginxServer (const juce::File& root, Certificate certificate)
    : folder (makeTemporaryFolder ("halvek-nginx"))
{
    const auto& certificates = TestCertificates::get();
    const auto& chosen = certificate == Certificate::trusted   ? certificates.serverCertificate
                         : certificate == Certificate::expired ? certificates.expiredCertificate
                                                               : certificates.untrustedCertificate;
    // The expired certificate is used with the server's ordinary key; only the untrusted one has a
    // key of its own.
    const auto& key =
        certificate == Certificate::untrusted ? certificates.untrustedKey : certificates.serverKey;
    const auto at = [this] (const char* name) { return folder.getChildFile (name).getFullPathName(); };
    folder.getChildFile ("temp").createDirectory();
    // The configuration scripts/content-server serves with, copied beside the support scripts.
    const auto nginxTemplate = supportScript ("content-server.conf.in").loadFileAsString();
    if (nginxTemplate.isEmpty())
    {
        startProblem = "the nginx configuration template content-server.conf.in is not in test-support/net";
        return;
    }

    // A port taken between the probe and nginx's bind makes nginx end at once: try another.
    for (int attempt = 0; attempt < 5 && port == 0; ++attempt)
    {
        const int candidate = freeLoopbackPort();
        // The configuration is written anew for each attempt, because the port in it changes.
        const auto config = nginxTemplate.replace ("@STATE@", folder.getFullPathName())
                                .replace ("@PORT@", juce::String (candidate))
                                .replace ("@CERTIFICATE@", chosen.getFullPathName())
                                .replace ("@KEY@", key.getFullPathName())
                                .replace ("@ROOT@", root.getFullPathName());
        folder.getChildFile ("nginx.conf").replaceWithText (config);
        process = std::make_unique<juce::ChildProcess>();
        if (!process->start (
                boundToThisProcess ({programPath ("nginx", "/usr/sbin/nginx"), "-p", folder.getFullPathName(),
                                     "-c", at ("nginx.conf"), "-e", at ("error.log")}),
                juce::ChildProcess::wantStdErr))
        {
            startProblem = "nginx cannot be started (apt-get install nginx-light)";
            process.reset();
            return;
        }
        // Waits up to 100 times 50 ms, about five seconds, and stops early when nginx has ended,
        // for example because it could not bind the port.
        for (int wait = 0; wait < 100 && process->isRunning(); ++wait)
        {
            if (accepts (candidate))
            {
                // Set only once the port takes connections, so a port other than 0 also ends the
                // outer loop.
                port = candidate;
                break;
            }
            juce::Thread::sleep (50);
        }
        if (port == 0)
        {
            startProblem = "nginx did not start: " + folder.getChildFile ("error.log").loadFileAsString();
            // The process is ended before the next attempt, which starts a new one in the same
            // folder.
            process->kill();
            process.reset();
        }
    }
}

NginxServer::~NginxServer()
{
    stopServer (process, folder);
}

juce::String NginxServer::url (const juce::String& path) const
{
    return "https://127.0.0.1:" + juce::String (port) + "/" + path;
}

// Reads the access log afresh on each call and drops each line's first word: "a b c" gives "b c".
// A line without a space still adds an entry, an empty one, so the number of entries matches the
// number of logged lines.
juce::StringArray NginxServer::ranges() const
{
    juce::StringArray found;
    for (const auto& line :
         juce::StringArray::fromLines (folder.getChildFile ("access.log").loadFileAsString()))
        if (line.isNotEmpty())
            found.add (line.fromFirstOccurrenceOf (" ", false, false));
    return found;
}

//==================================================================================================

FaultServer::FaultServer (const juce::var& plan, bool plain)
    : folder (makeTemporaryFolder ("halvek-faults")), secure (!plain)
{
    const auto& certificates = TestCertificates::get();
    // The plan has to be on disk before the script starts, since the script is given only its
    // path.
    folder.getChildFile ("plan.json").replaceWithText (juce::JSON::toString (plan));
    // The script reports its port through this file, so no port is probed beforehand and no retry
    // is needed as with nginx.
    const auto portFile = folder.getChildFile ("port");
    juce::StringArray arguments{"python3",     supportScript ("fault-server.py").getFullPathName(),
                                "--plan",      folder.getChildFile ("plan.json").getFullPathName(),
                                "--log",       folder.getChildFile ("requests.log").getFullPathName(),
                                "--port-file", portFile.getFullPathName(),
                                "--lifetime",  "240"};
    if (secure)
        arguments.addArray ({"--cert", certificates.serverCertificate.getFullPathName(), "--key",
                             certificates.serverKey.getFullPathName()});
    process = std::make_unique<juce::ChildProcess>();
    if (!process->start (boundToThisProcess (arguments), juce::ChildProcess::wantStdErr))
    {
        startProblem = "python3 cannot be started";
        process.reset();
        return;
    }
    // Waits up to 200 times 25 ms, about five seconds, or until the script ends.
    for (int wait = 0; wait < 200 && process->isRunning(); ++wait)
    {
        if (portFile.existsAsFile())
        {
            port = portFile.loadFileAsString().getIntValue();
            break;
        }
        juce::Thread::sleep (25);
    }
    // Still 0 when the script ended early, when the wait ran out or when the file held no number.
    if (port == 0)
    {
        startProblem = "the fault server did not start: " + process->readAllProcessOutput();
        process->kill();
        process.reset();
    }
}

FaultServer::~FaultServer()
{
    stopServer (process, folder);
}

juce::String FaultServer::url (const juce::String& path) const
{
    return juce::String (secure ? "https" : "http") + "://127.0.0.1:" + juce::String (port) + "/" + path;
}

std::vector<FaultServer::Logged> FaultServer::requests() const
{
    std::vector<Logged> found;
    for (const auto& line :
         juce::StringArray::fromLines (folder.getChildFile ("requests.log").loadFileAsString()))
    {
        // Each line is parsed as JSON by itself; one that gives no object, such as the blank end
        // of the log, is skipped.
        const auto entry = juce::JSON::parse (line);
        if (entry.isObject())
            found.push_back (
                {entry["path"].toString(), entry["range"].isString() ? entry["range"].toString() : ""});
    }
    return found;
}
} // namespace halvek::test
