/*
 * Serves prepared HTTPS answers on the loopback address and records how clients took them. The
 * Response builders describe an answer, route() files it under a path, and answer() copies it out
 * under mutex_ but sends it with the lock released, so a slow or held answer blocks neither other
 * requests nor the test. Waiting calls sleep on changed_, which is notified when an answer starts
 * holding, when a repeated body ends and when the server goes.
 */
#include "updater/core/tests/LocalHttpsServer.h"

#include <algorithm>
#include <fstream>
#include <stdexcept>

namespace quarn::updater::testing {
namespace {

constexpr std::chrono::days certificateValidity{1};

} // namespace

LocalHttpsServer::Response LocalHttpsServer::Response::text(int status, std::string body)
{
    Response response;
    response.status = status;
    response.body = std::move(body);
    return response;
}

LocalHttpsServer::Response LocalHttpsServer::Response::fileContent(std::filesystem::path file)
{
    Response response;
    response.file = std::move(file);
    return response;
}

LocalHttpsServer::Response LocalHttpsServer::Response::redirect(int status, const std::string& location)
{
    Response response = text(status);
    response.headers.emplace_back("Location", location);
    return response;
}

LocalHttpsServer::Response LocalHttpsServer::Response::repeated(std::string block, std::uint64_t total)
{
    // The body keeps a single block, so announcing its size would be wrong for the repeated whole;
    // that is why the length is left out below.
    Response response = text(200, std::move(block));
    response.repeatedLength = total;
    return response.withoutLength();
}

LocalHttpsServer::Response& LocalHttpsServer::Response::withoutLength()
{
    announceLength = false;
    return *this;
}

LocalHttpsServer::Response& LocalHttpsServer::Response::cutAfterBytes(std::uint64_t bytes)
{
    cutAfter = bytes;
    return *this;
}

LocalHttpsServer::Response& LocalHttpsServer::Response::holdAfterBytes(std::uint64_t bytes)
{
    // Shares cutAfter with cutAfterBytes(), so the later of the two calls sets the limit, while
    // holdOpen stays set once this has run.
    cutAfter = bytes;
    holdOpen = true;
    return *this;
}

TestCertificateAuthority::TestCertificateAuthority(const std::filesystem::path& folder)
    : authority_({"Test CA", {}}, certificateValidity), certificateFile_(folder / "ca.pem")
{
    std::filesystem::create_directories(folder);
    std::ofstream out(certificateFile_, std::ios::binary);
    out << authority_.credentials().certificate;
    // Flushing here brings a failed open or a failed buffered write to light; the stream's
    // destructor would swallow it.
    if (!out.flush())
        throw std::runtime_error("cannot write " + certificateFile_.string());
}

TestCertificateAuthority::~TestCertificateAuthority() = default;

LocalHttpsServer::LocalHttpsServer(const TestCertificateAuthority& authority)
    // A client that stops reading or writing cannot hold the server for long.
    : server_(authority.authority_.issueServerCredentials({"localhost", {}}, certificateValidity), 0,
              {.connections = 16, .idleTimeout = std::chrono::seconds(5)})
{
    // Started in the body, once every member exists, because the handler uses the mutex and the
    // maps as soon as a client connects.
    server_.start([this](const platform::HttpRequest& request, platform::HttpResponseWriter& writer) {
        answer(request, writer);
    });
}

// Held answers let go first: the server waits for every answer to end.
LocalHttpsServer::~LocalHttpsServer()
{
    {
        // Set under the lock so that a holder between testing going_ and falling asleep cannot
        // miss the wake-up.
        const std::lock_guard lock(mutex_);
        going_ = true;
    }
    changed_.notify_all();
}

void LocalHttpsServer::route(const std::string& path, Response response)
{
    const std::lock_guard lock(mutex_);
    // Replaces an earlier route for the same path; an answer already under way keeps its own copy.
    routes_[path] = std::move(response);
}

std::string LocalHttpsServer::url(std::string_view path) const
{
    return "https://127.0.0.1:" + std::to_string(port()) + std::string(path);
}

bool LocalHttpsServer::waitUntilHolding(int count, std::chrono::milliseconds limit)
{
    std::unique_lock lock(mutex_);
    // holding_ never goes down, so `count` is a total since the server was made, not a number per
    // path.
    return changed_.wait_for(lock, limit, [&] { return holding_ >= count; });
}

void LocalHttpsServer::holdUntilTheServerGoes()
{
    std::unique_lock lock(mutex_);
    ++holding_;
    changed_.notify_all();
    changed_.wait(lock, [this] { return going_; });
}

std::optional<std::uint64_t> LocalHttpsServer::bodyBytesSent(const std::string& path, std::chrono::milliseconds limit)
{
    std::unique_lock lock(mutex_);
    // Entries come from sendRepeatedly() alone, and one left by an earlier answer to the same path
    // satisfies the wait at once.
    if (!changed_.wait_for(lock, limit, [&] { return bodyBytesSent_.contains(path); }))
        return std::nullopt;
    return bodyBytesSent_.at(path);
}

int LocalHttpsServer::requestCount(const std::string& path) const
{
    const std::lock_guard lock(mutex_);
    const auto found = requestCounts_.find(path);
    return found == requestCounts_.end() ? 0 : found->second;
}

void LocalHttpsServer::answer(const platform::HttpRequest& request, platform::HttpResponseWriter& writer)
{
    Response response;
    {
        const std::lock_guard lock(mutex_);
        // Counted before the route and the method are looked at, so requests answered with 404 or
        // 405 count too.
        ++requestCounts_[request.target];
        const auto found = routes_.find(request.target);
        response = found == routes_.end() ? Response::text(404) : found->second;
    }
    if (request.method != "GET")
        response = Response::text(405);

    const std::uint64_t length = response.file ? std::filesystem::file_size(*response.file) : response.body.size();
    platform::HttpHeaders headers = response.headers;
    // A 204 answer has no body in HTTP, so it gets no length and ends after its head.
    if (response.announceLength && response.status != 204)
        headers.emplace_back("Content-Length", std::to_string(length));
    if (!writer.writeHead(response.status, headers) || response.status == 204)
        return;
    // The announced length stays the full one: a body of 100 bytes with cutAfter 40 announces 100
    // and sends 40, which lets a client notice the cut.
    const std::uint64_t budget = response.cutAfter.value_or(length);
    if (response.file)
        writer.writeFileBody(*response.file, budget);
    else if (response.repeatedLength)
        sendRepeatedly(writer, response.body, *response.repeatedLength, request.target);
    else
        writer.writeBody(std::string_view(response.body).substr(0, std::min<std::uint64_t>(budget, response.body.size())));
    if (response.holdOpen)
        holdUntilTheServerGoes();
}

void LocalHttpsServer::sendRepeatedly(platform::HttpResponseWriter& writer, std::string_view block,
                                      std::uint64_t total, const std::string& path)
{
    std::uint64_t sent = 0;
    while (sent < total) {
        // The last part is shortened to fit: a block of 4 bytes and a total of 10 go out as 4, 4
        // and 2.
        const std::string_view part = block.substr(0, std::min<std::uint64_t>(block.size(), total - sent));
        if (!writer.writeBody(part))
            break;
        sent += part.size();
    }
    // Taken only after the sending, and reached also when the client stopped early; `sent` then
    // leaves out the part that failed.
    const std::lock_guard lock(mutex_);
    bodyBytesSent_[path] = sent;
    changed_.notify_all();
}

} // namespace quarn::updater::testing
