/*
 * Serves HTTP/1.x requests over TLS on the loopback address, one request for each connection. The
 * constructor loads the certificate and key and opens the listener; start() runs an acceptor
 * thread, which gives each client a thread of its own. That thread does the handshake, reads and
 * parses the request head, and passes the request with a response writer to the handler. mutex_
 * guards the connection list and the stopping flag, which the acceptor, the connection threads and
 * stop() share. stop() wakes all of these threads, joins them and only then closes the
 * descriptors.
 */
#include "platform/net/HttpsServer.h"

#include "platform/net/OpenSslSupport.h"

#include <openssl/err.h>
#include <openssl/pem.h>
#include <openssl/ssl.h>

#include <arpa/inet.h>
#include <csignal>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <pthread.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <fstream>
#include <optional>
#include <stdexcept>
#include <system_error>

namespace quarn::platform {
namespace {

// Checked between reads of up to 4096 bytes, so a head can grow past it by part of one read: 16383
// bytes plus 4096 gives 20479 at most.
constexpr std::size_t maximumRequestHead = 16 * 1024;

// An unlisted status still makes a valid status line: 418 gives "HTTP/1.1 418 " with nothing after
// the space.
std::string_view reasonPhrase(int status)
{
    switch (status) {
    case 200: return "OK";
    case 204: return "No Content";
    case 301: return "Moved Permanently";
    case 302: return "Found";
    case 303: return "See Other";
    case 307: return "Temporary Redirect";
    case 308: return "Permanent Redirect";
    case 400: return "Bad Request";
    case 403: return "Forbidden";
    case 404: return "Not Found";
    case 405: return "Method Not Allowed";
    case 500: return "Internal Server Error";
    case 503: return "Service Unavailable";
    default: return ""; // the reason phrase may be empty
    }
}

// Writes a response straight to the TLS connection. The first failed write is remembered: every
// later write returns false without touching the connection, and serveConnection() then leaves out
// the TLS shutdown.
class TlsResponseWriter final : public HttpResponseWriter {
public:
    explicit TlsResponseWriter(SSL* ssl) : ssl_(ssl) {}

    bool writeHead(int status, const HttpHeaders& headers) override
    {
        std::string head = "HTTP/1.1 " + std::to_string(status) + ' ' + std::string(reasonPhrase(status)) + "\r\n";
        for (const auto& [name, value] : headers)
            head += name + ": " + value + "\r\n";
        head += "Connection: close\r\n\r\n";
        // Set before sending, so a head that went out only in part also counts as written and no
        // second response follows it.
        headWritten_ = true;
        return send(head);
    }

    bool writeBody(std::string_view bytes) override { return send(bytes); }

    bool headWritten() const { return headWritten_; }
    bool failed() const { return failed_; }

private:
    bool send(std::string_view bytes)
    {
        // SSL_write takes an int length, so one call is given at most 1 MiB (1 << 20 bytes); a
        // larger body goes out in several rounds. Empty input sends nothing and reports the state
        // so far.
        while (!failed_ && !bytes.empty()) {
            const int sent = SSL_write(ssl_, bytes.data(), static_cast<int>(std::min<std::size_t>(bytes.size(), 1 << 20)));
            if (sent <= 0)
                failed_ = true;
            else
                bytes.remove_prefix(static_cast<std::size_t>(sent));
        }
        return !failed_;
    }

    SSL* ssl_;
    bool headWritten_ = false;
    bool failed_ = false;
};

// The request head up to and including its blank line; what arrived when the
// head is longer than allowed; nothing when the peer left or fell silent first.
std::optional<std::string> readRequestHead(SSL* ssl)
{
    std::string head;
    char buffer[4096];
    while (head.size() < maximumRequestHead) {
        const int received = SSL_read(ssl, buffer, sizeof buffer);
        if (received <= 0)
            return std::nullopt;
        // The blank line may be split between two reads, so the search goes back three bytes. If
        // 4096 bytes end in "\r\n\r" and the next read starts with "\n", searching from 4093 finds
        // it.
        const std::size_t searchFrom = head.size() < 3 ? 0 : head.size() - 3;
        head.append(buffer, static_cast<std::size_t>(received));
        if (const auto end = head.find("\r\n\r\n", searchFrom); end != std::string::npos) {
            head.resize(end + 4); // a GET has no body; anything after the head is dropped
            return head;
        }
    }
    // This head lacks its blank line, so parseRequestHead() refuses it and the client gets a 400.
    return head;
}

std::string_view trimmed(std::string_view text)
{
    // Text of blanks alone gives an empty view. Past that check, a last non-blank character surely
    // exists.
    const auto first = text.find_first_not_of(" \t");
    if (first == std::string_view::npos)
        return {};
    return text.substr(first, text.find_last_not_of(" \t") - first + 1);
}

// Nothing when the head is not an HTTP/1.x request.
std::optional<HttpRequest> parseRequestHead(std::string_view head)
{
    if (!head.ends_with("\r\n\r\n"))
        return std::nullopt;
    // Dropping the blank line's own CRLF leaves each line with exactly one at its end. nextLine()
    // therefore finds a CRLF as long as head is not empty, and head is empty after the last
    // header.
    head.remove_suffix(2);
    auto nextLine = [&head] {
        const auto end = head.find("\r\n");
        const std::string_view line = head.substr(0, end);
        head.remove_prefix(end + 2);
        return line;
    };
    const std::string_view requestLine = nextLine();
    const auto firstSpace = requestLine.find(' ');
    // For "GET /a HTTP/1.1" the spaces are at 3 and 6, so the target is the two characters from 4.
    // With no space at all, firstSpace + 1 wraps to 0 and this search finds nothing either.
    const auto secondSpace = requestLine.find(' ', firstSpace + 1);
    if (firstSpace == 0 || firstSpace == std::string_view::npos || secondSpace == std::string_view::npos
        || secondSpace == firstSpace + 1 || !requestLine.substr(secondSpace + 1).starts_with("HTTP/1."))
        return std::nullopt;
    HttpRequest request;
    request.method = requestLine.substr(0, firstSpace);
    request.target = requestLine.substr(firstSpace + 1, secondSpace - firstSpace - 1);
    while (!head.empty()) {
        const std::string_view line = nextLine();
        // One line without a colon, or with an empty name, refuses the whole request. Names keep
        // the case in which they arrived.
        const auto colon = line.find(':');
        if (colon == 0 || colon == std::string_view::npos)
            return std::nullopt;
        request.headers.emplace_back(line.substr(0, colon), trimmed(line.substr(colon + 1)));
    }
    return request;
}

// The server's threads leave the process's signals to the program's own
// threads (a program waiting for SIGTERM gets it), and a write to a peer that
// left fails with EPIPE in place of raising SIGPIPE. Faults stay deliverable.
class ServerThreadSignalMask {
public:
    ServerThreadSignalMask()
    {
        sigset_t blocked;
        sigfillset(&blocked);
        for (const int fault : {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGTRAP, SIGSYS, SIGABRT})
            sigdelset(&blocked, fault);
        pthread_sigmask(SIG_BLOCK, &blocked, &previous_);
    }
    ~ServerThreadSignalMask() { pthread_sigmask(SIG_SETMASK, &previous_, nullptr); }
    ServerThreadSignalMask(const ServerThreadSignalMask&) = delete;
    ServerThreadSignalMask& operator=(const ServerThreadSignalMask&) = delete;

private:
    sigset_t previous_;
};

// Resetting the descriptor to -1 makes a second call harmless, which lets stop() run again from
// the destructor.
void closeDescriptor(int& descriptor)
{
    if (descriptor >= 0)
        ::close(descriptor);
    descriptor = -1;
}

} // namespace

// Sends at most limit bytes, one block at a time. A file shorter than limit is no failure: its
// last short read ends the loop, and only a read error or a failed write gives false.
bool HttpResponseWriter::writeFileBody(const std::filesystem::path& file, std::uint64_t limit)
{
    std::ifstream in(file, std::ios::binary);
    if (!in)
        return false;
    std::vector<char> block(fileBlockSize);
    while (limit > 0 && in) {
        in.read(block.data(), static_cast<std::streamsize>(std::min<std::uint64_t>(block.size(), limit)));
        const auto got = static_cast<std::size_t>(in.gcount());
        if (got > 0 && !writeBody({block.data(), got}))
            return false;
        limit -= got;
    }
    return !in.bad();
}

bool HttpResponseWriter::respond(int status, HttpHeaders headers, std::string_view body)
{
    // The length is added here, so callers leave it out of their headers.
    headers.emplace_back("Content-Length", std::to_string(body.size()));
    return writeHead(status, headers) && writeBody(body);
}

bool HttpResponseWriter::respondWithFile(int status, HttpHeaders headers, const std::filesystem::path& file)
{
    // file_size() throws for a missing file before any head is written, so an exception that the
    // handler lets through can still become a 500.
    headers.emplace_back("Content-Length", std::to_string(std::filesystem::file_size(file)));
    return writeHead(status, headers) && writeFileBody(file);
}

struct HttpsServer::TlsContext {
    OpenSslOwned<SSL_CTX, SSL_CTX_free> context{SSL_CTX_new(TLS_server_method())};
};

HttpsServer::HttpsServer(const PemCredentials& credentials, std::uint16_t port)
    : HttpsServer(credentials, port, Limits{})
{
}

HttpsServer::HttpsServer(const PemCredentials& credentials, std::uint16_t port, Limits limits)
    : tls_(std::make_unique<TlsContext>()), limits_(limits)
{
    SSL_CTX* context = tls_->context.get();
    if (!context || SSL_CTX_set_min_proto_version(context, TLS1_2_VERSION) != 1)
        throwOpenSslError("cannot make a TLS context");
    // The BIO reads the string's own memory without copying it, so the credentials must outlive
    // it; both BIOs end with this constructor.
    auto pem = [](const std::string& text) {
        return OpenSslOwned<BIO, BIO_free_all>(BIO_new_mem_buf(text.data(), static_cast<int>(text.size())));
    };
    const auto certificateText = pem(credentials.certificate);
    const auto keyText = pem(credentials.privateKey);
    const OpenSslOwned<X509, X509_free> certificate(
        certificateText ? PEM_read_bio_X509(certificateText.get(), nullptr, nullptr, nullptr) : nullptr);
    const OpenSslOwned<EVP_PKEY, EVP_PKEY_free> key(
        keyText ? PEM_read_bio_PrivateKey(keyText.get(), nullptr, nullptr, nullptr) : nullptr);
    // The context takes its own references, so the local owners may release theirs. The last check
    // refuses a key that does not belong to the certificate.
    if (!certificate || !key || SSL_CTX_use_certificate(context, certificate.get()) != 1
        || SSL_CTX_use_PrivateKey(context, key.get()) != 1 || SSL_CTX_check_private_key(context) != 1)
        throwOpenSslError("cannot load the server's certificate and key");

    // The destructor does not run when a constructor throws, so the descriptors are closed here.
    // errno is saved first because close() may change it.
    auto fail = [this](const std::string& what) {
        const std::error_code error(errno, std::generic_category());
        closeDescriptor(listener_);
        closeDescriptor(wakePipe_[0]);
        closeDescriptor(wakePipe_[1]);
        throw std::system_error(error, what);
    };
    if (::pipe2(wakePipe_, O_CLOEXEC) != 0)
        fail("cannot make the server's wake-up pipe");
    // Non-blocking, so that accept4() cannot hang when a client leaves between poll() and the
    // accept.
    listener_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    if (listener_ < 0)
        fail("cannot make a socket");
    const int reuse = 1;
    ::setsockopt(listener_, SOL_SOCKET, SO_REUSEADDR, &reuse, sizeof reuse);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(port);
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    // With port 0 the kernel picks a free port; getsockname() reads back the one in use for port_.
    if (::bind(listener_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 || ::listen(listener_, 16) != 0
        || ::getsockname(listener_, reinterpret_cast<sockaddr*>(&address), &length) != 0)
        fail("cannot listen on 127.0.0.1:" + std::to_string(port));
    port_ = ntohs(address.sin_port);
}

HttpsServer::~HttpsServer()
{
    stop();
}

// The handler runs on the connections' threads, several at a time if the limit allows, so it must
// cope with concurrent calls.
void HttpsServer::start(Handler handler)
{
    const std::lock_guard lock(mutex_);
    if (stopping_ || acceptor_.joinable())
        throw std::logic_error("the HTTPS server starts once, before it stops");
    handler_ = std::move(handler);
    const ServerThreadSignalMask mask; // inherited by the acceptor and the connections' threads
    acceptor_ = std::thread([this] { acceptConnections(); });
}

// Must not be called from a handler, since it joins the handler's thread. stopping_ stays set, so
// the server cannot start again.
void HttpsServer::stop()
{
    {
        const std::lock_guard lock(mutex_);
        stopping_ = true;
        // Wakes every connection thread blocked in a read or a write.
        for (const Connection& connection : connections_)
            ::shutdown(connection.socket, SHUT_RDWR);
    }
    // The acceptor waits in one of two places: on the condition variable for a free slot, or in
    // poll(). The notification reaches the first, the pipe's byte the second. Nobody reads that
    // byte, so a poll() that starts late returns at once too.
    connectionFinished_.notify_all();
    if (wakePipe_[1] >= 0) {
        const char wake = 0;
        [[maybe_unused]] const auto written = ::write(wakePipe_[1], &wake, 1);
    }
    if (acceptor_.joinable())
        acceptor_.join();
    // The acceptor is gone and added nothing after stopping_ was set: these are all.
    std::list<Connection> remaining;
    {
        // The joins happen without the lock, because each thread needs it to mark itself finished.
        // Swapping a std::list leaves its elements in place, so the threads' references to them
        // stay valid.
        const std::lock_guard lock(mutex_);
        remaining.swap(connections_);
    }
    for (Connection& connection : remaining) {
        connection.thread.join();
        ::close(connection.socket);
    }
    closeDescriptor(listener_);
    closeDescriptor(wakePipe_[0]);
    closeDescriptor(wakePipe_[1]);
}

void HttpsServer::acceptConnections()
{
    for (;;) {
        std::list<Connection> finished;
        {
            std::unique_lock lock(mutex_);
            // Only unfinished connections count towards the limit. While it is reached nothing is
            // accepted, and new clients wait in the listen queue.
            connectionFinished_.wait(lock, [this] {
                return stopping_
                    || static_cast<std::size_t>(std::ranges::count(connections_, false, &Connection::finished))
                    < limits_.connections;
            });
            if (stopping_)
                return;
            for (auto it = connections_.begin(); it != connections_.end();) {
                // Taken before the splice, after which the iterator belongs to the other list.
                const auto next = std::next(it);
                if (it->finished)
                    finished.splice(finished.end(), connections_, it);
                it = next;
            }
        }
        // Sockets are closed only after the join and once their entry has left connections_, so
        // stop() never shuts down a descriptor number that has since been reused.
        for (Connection& connection : finished) {
            connection.thread.join();
            ::close(connection.socket);
        }

        pollfd waiting[2] = {{listener_, POLLIN, 0}, {wakePipe_[0], POLLIN, 0}};
        if (::poll(waiting, 2, -1) < 0 || waiting[1].revents != 0)
            continue; // a signal, or stop() (seen at the top)
        const int client = ::accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
        if (client < 0)
            continue;
        // The limit holds for each single wait on the socket, not for the whole connection. A
        // timed-out read or write makes the TLS call fail; zero would mean waiting without end.
        const timeval timeout{static_cast<time_t>(limits_.idleTimeout.count()), 0};
        ::setsockopt(client, SOL_SOCKET, SO_RCVTIMEO, &timeout, sizeof timeout);
        ::setsockopt(client, SOL_SOCKET, SO_SNDTIMEO, &timeout, sizeof timeout);

        const std::lock_guard lock(mutex_);
        // stop() may have run since the check at the top; a connection added now would miss its
        // shutdown.
        if (stopping_) {
            ::close(client);
            return;
        }
        // The thread keeps a reference to this entry, which holds because list elements do not
        // move when others come or go.
        Connection& connection = connections_.emplace_back();
        connection.socket = client;
        connection.thread = std::thread([this, &connection] { serveConnection(connection); });
    }
}

void HttpsServer::serveConnection(Connection& connection)
{
    {
        // The inner block frees the TLS state before the connection is marked finished.
        // SSL_set_fd() leaves the socket's ownership here, so freeing it does not close the
        // descriptor.
        const OpenSslOwned<SSL, SSL_free> ssl(SSL_new(tls_->context.get()));
        if (ssl && SSL_set_fd(ssl.get(), connection.socket) == 1 && SSL_accept(ssl.get()) == 1) {
            TlsResponseWriter writer(ssl.get());
            // Without a head, because the peer left or was silent too long, the connection ends
            // with no response.
            if (const auto head = readRequestHead(ssl.get())) {
                if (const auto request = parseRequestHead(*head)) {
                    try {
                        handler_(*request, writer);
                    } catch (const std::exception&) {
                        // Once a head is out, a 500 would land in the middle of the body, so the
                        // response just ends there.
                        if (!writer.headWritten())
                            writer.respond(500, {}, {});
                    }
                } else {
                    writer.respond(400, {}, {});
                }
            }
            // Tells the client that the data ended on purpose; OpenSSL forbids this call after a
            // fatal error on the connection.
            if (!writer.failed())
                SSL_shutdown(ssl.get());
        }
    }
    ERR_clear_error();
    const std::lock_guard lock(mutex_);
    // The last use of the entry: from here on the acceptor may join this thread and drop it. The
    // notification frees a slot for an acceptor waiting at the limit.
    connection.finished = true;
    connectionFinished_.notify_all();
}

} // namespace quarn::platform
