/*
 * Drives an HTTPS server over real TLS connections on the loopback interface and compares what a
 * client receives, byte for byte where it matters. One certificate authority and one set of server
 * credentials are made on first use and shared by the tests; the client trusts that same
 * authority, so its handshakes can succeed. A test constructs a server, starts it with a handler,
 * then sends one request and reads until the connection closes. The other tests cover stopping
 * with connections still open, and constructor failures for bad credentials or a taken port.
 */
#include "platform/net/HttpsServer.h"

#include "platform/tests/TlsTestClient.h"
#include "testing/TemporaryDirectory.h"

#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <future>
#include <mutex>
#include <optional>
#include <vector>

namespace fs = std::filesystem;

namespace quarn::platform::testing {
namespace {

// A function-local static is built once, on first use, so the server's certificate and the
// client's trust come from one and the same authority. A second instance would have another key,
// and handshakes would fail.
const LoopbackCertificateAuthority& testAuthority()
{
    static const LoopbackCertificateAuthority authority({"HTTPS server test CA", {}}, std::chrono::days(1));
    return authority;
}

const PemCredentials& serverCredentials()
{
    static const PemCredentials credentials
        = testAuthority().issueServerCredentials({"localhost", {}}, std::chrono::days(1));
    return credentials;
}

// Opens a new connection for the one request and reads until the server closes it. A failed
// handshake or send gives a text that has no status line and no blank line, so comparisons with a
// real response fail visibly.
std::string exchange(std::uint16_t port, std::string_view request)
{
    TlsTestClient client(port, testAuthority().credentials().certificate);
    if (!client.handshake() || !client.send(request))
        return "no connection";
    return client.readToEnd();
}

std::string bodyOf(const std::string& response)
{
    // The first blank line ends the head; its four characters are skipped. A response without one
    // gives an empty body.
    const auto end = response.find("\r\n\r\n");
    return end == std::string::npos ? std::string() : response.substr(end + 4);
}

TEST(HttpsServerTest, HandsTheParsedRequestToItsHandlerAndSendsItsResponse)
{
    HttpsServer server(serverCredentials());
    ASSERT_NE(server.port(), 0);
    // The handler stores the request on a thread of the server's, so both that write and the later
    // checks hold the mutex.
    std::mutex mutex;
    std::optional<HttpRequest> seen;
    server.start([&](const HttpRequest& request, HttpResponseWriter& response) {
        {
            const std::lock_guard lock(mutex);
            seen = request;
        }
        response.respond(404, {{"Content-Type", "text/plain"}}, "gone!");
    });

    // The header value has two spaces before it and one after; the handler is expected to see just
    // "two words", with the inner space kept.
    const std::string response
        = exchange(server.port(), "DELETE /a/b?c=1 HTTP/1.1\r\nHost: 127.0.0.1\r\nX-Probe:  two words \r\n\r\n");
    EXPECT_EQ(response,
              "HTTP/1.1 404 Not Found\r\nContent-Type: text/plain\r\nContent-Length: 5\r\nConnection: close\r\n\r\ngone!");
    const std::lock_guard lock(mutex);
    ASSERT_TRUE(seen);
    EXPECT_EQ(seen->method, "DELETE");
    EXPECT_EQ(seen->target, "/a/b?c=1");
    EXPECT_EQ(seen->headers, (HttpHeaders{{"Host", "127.0.0.1"}, {"X-Probe", "two words"}}));
}

TEST(HttpsServerTest, StreamsAFileInBlocksWholeOrUpToALimit)
{
    quarn::testing::TemporaryDirectory folder;
    const fs::path file = folder / "image.dmg";
    // Two full blocks and three bytes more, so that sending the whole file takes a short last
    // block as well.
    std::string content(2 * HttpResponseWriter::fileBlockSize + 3, '\0');
    // The pattern repeats every 251 bytes, for example index 36 gives 252 % 251 = 1. A block sent
    // twice or out of order therefore shows, unless the block size is a multiple of 251.
    for (std::size_t i = 0; i < content.size(); ++i)
        content[i] = static_cast<char>(i * 7 % 251);
    // The temporary stream closes at the end of this statement, so the content is on file before a
    // server reads it.
    std::ofstream(file, std::ios::binary) << content;

    struct Case {
        const char* name;
        std::optional<std::uint64_t> limit;
        std::size_t expectedSize;
    };
    // The second limit ends five bytes into the second block. The third is twice the file's size,
    // where the body must end with the file.
    for (const Case& c : {Case{"whole", std::nullopt, content.size()},
                          Case{"past a block's end", HttpResponseWriter::fileBlockSize + 5,
                               HttpResponseWriter::fileBlockSize + 5},
                          Case{"a limit past the file's end", content.size() * 2, content.size()}}) {
        SCOPED_TRACE(c.name);
        HttpsServer server(serverCredentials());
        server.start([&](const HttpRequest&, HttpResponseWriter& response) {
            if (!c.limit) {
                response.respondWithFile(200, {}, file);
            } else {
                response.writeHead(200, {});
                response.writeFileBody(file, *c.limit);
            }
        });
        const std::string response = exchange(server.port(), "GET /image.dmg HTTP/1.1\r\n\r\n");
        if (!c.limit) {
            EXPECT_NE(response.find("Content-Length: " + std::to_string(content.size()) + "\r\n"), std::string::npos);
        }
        // Compared as a boolean so that a failure prints the body's size and not its binary
        // content.
        EXPECT_TRUE(bodyOf(response) == content.substr(0, c.expectedSize)) << bodyOf(response).size() << " bytes";
    }
}

TEST(HttpsServerTest, AnswersWhatItCannotServeWithoutTheHandlerOrAfterItFailed)
{
    struct Case {
        const char* name;
        std::string request;
        const char* expectedStatusLine;
        bool reachesHandler;
    };
    // The long head is 17 bytes of request line, 8 of header name and 16359 letters: 16384 bytes
    // in all, still without the blank line that would end it.
    const Case cases[] = {
        {"no request line", "NONSENSE\r\n\r\n", "HTTP/1.1 400 Bad Request\r\n", false},
        {"no protocol version", "GET /x\r\n\r\n", "HTTP/1.1 400 Bad Request\r\n", false},
        {"an empty target", "GET  HTTP/1.1\r\n\r\n", "HTTP/1.1 400 Bad Request\r\n", false},
        {"a header line without a colon", "GET /x HTTP/1.1\r\nno colon\r\n\r\n", "HTTP/1.1 400 Bad Request\r\n", false},
        {"a head longer than allowed", "GET /x HTTP/1.1\r\nX-Long: " + std::string(16384 - 25, 'a'),
         "HTTP/1.1 400 Bad Request\r\n", false},
        {"a handler that throws", "GET /missing-file HTTP/1.1\r\n\r\n", "HTTP/1.1 500 Internal Server Error\r\n", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Declared before the server, so it is destroyed after it and outlives the handler that
        // refers to it.
        std::atomic<bool> handled{false};
        HttpsServer server(serverCredentials());
        server.start([&](const HttpRequest&, HttpResponseWriter& response) {
            handled = true;
            // The file does not exist, so this call throws. The client must still get a 500, which
            // is possible only while no 200 head has been sent.
            response.respondWithFile(200, {}, "/nonexistent/image.dmg");
        });
        const std::string response = exchange(server.port(), c.request);
        EXPECT_TRUE(response.starts_with(c.expectedStatusLine)) << response;
        EXPECT_EQ(handled, c.reachesHandler);
    }
}

// Stopping must end every connection at once, whatever it waits for, and free
// its TLS state: a server that waited for its peers (or left their threads
// running) would hold the process for the idle timeout, or leak.
TEST(HttpsServerTest, StopClosesOpenConnectionsAtOnceAndFreesTheirTlsState)
{
    enum class Peer { silentBeforeHandshake, idleAfterHandshake, notReadingTheResponse };
    struct Case {
        const char* name;
        Peer peer;
        bool stopThroughDestructor;
    };
    const Case cases[] = {
        {"a peer silent before the handshake", Peer::silentBeforeHandshake, false},
        {"a peer idle after the handshake", Peer::idleAfterHandshake, false},
        {"a peer idle after the handshake, server destroyed", Peer::idleAfterHandshake, true},
        {"a peer that stops reading a long response", Peer::notReadingTheResponse, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The count covers the whole process, so the checks below compare with this starting value
        // and not with zero.
        const int sslObjectsBefore = liveSslObjects();
        std::optional<HttpsServer> server;
        // With an idle timeout of one hour, a connection that ends within seconds was ended by the
        // stop.
        server.emplace(serverCredentials(), 0, HttpsServer::Limits{.connections = 4, .idleTimeout = std::chrono::hours(1)});
        std::promise<void> responding;
        std::atomic<bool> handlerReturned{false};
        server->start([&](const HttpRequest&, HttpResponseWriter& response) {
            response.writeHead(200, {});
            const std::string block(64 * 1024, 'x');
            // Writes without end until writeBody reports failure. The promise is fulfilled after
            // the first block only, because a second set_value would throw.
            for (bool first = true; response.writeBody(block); first = false)
                if (first)
                    responding.set_value();
            handlerReturned = true;
        });

        TlsTestClient client(server->port(), testAuthority().credentials().certificate);
        if (c.peer != Peer::silentBeforeHandshake) {
            ASSERT_TRUE(client.handshake());
            EXPECT_EQ(liveSslObjects(), sslObjectsBefore + 2) << "the client's and the server's";
        }
        if (c.peer == Peer::notReadingTheResponse) {
            ASSERT_TRUE(client.send("GET /endless HTTP/1.1\r\n\r\n"));
            // Waits until the handler is writing; otherwise the stop could come before the request
            // reached it, and handlerReturned would stay false.
            ASSERT_EQ(responding.get_future().wait_for(std::chrono::seconds(20)), std::future_status::ready);
        }

        const auto start = std::chrono::steady_clock::now();
        if (c.stopThroughDestructor)
            server.reset();
        else
            server->stop();
        EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(15)) << "the idle timeout ended it";
        // The handler must have returned by the time the stop does. In the other cases no request
        // was sent, so it never ran.
        EXPECT_EQ(handlerReturned, c.peer == Peer::notReadingTheResponse);
        // The client is still in scope and keeps its own TLS object if it began a handshake; only
        // the server's must be gone.
        const int clientSslObjects = c.peer == Peer::silentBeforeHandshake ? 0 : 1;
        EXPECT_EQ(liveSslObjects(), sslObjectsBefore + clientSslObjects) << "the server's connection freed";
        if (c.peer == Peer::idleAfterHandshake) {
            EXPECT_EQ(client.readToEnd(), "") << "the connection is closed";
        }
    }
}

TEST(HttpsServerTest, RefusesCredentialsThatDoNotLoadOrDoNotMatch)
{
    // Valid credentials for the same name but with their own key. Each half of the second pair
    // below loads by itself, and only the mismatch can be refused.
    const PemCredentials other = testAuthority().issueServerCredentials({"localhost", {}}, std::chrono::days(1));
    for (const PemCredentials& credentials : {PemCredentials{"not PEM", serverCredentials().privateKey},
                                              PemCredentials{serverCredentials().certificate, other.privateKey}})
        EXPECT_THROW(HttpsServer{credentials}, std::runtime_error);
}

TEST(HttpsServerTest, ReportsAPortInUse)
{
    // Never started: the constructor alone already holds the port, and the second server fails in
    // its constructor too.
    HttpsServer first(serverCredentials());
    EXPECT_THROW(HttpsServer(serverCredentials(), first.port()), std::system_error);
}

} // namespace
} // namespace quarn::platform::testing
