/*
 * Builds a complete farm service inside the process and takes it down again in a fixed order.
 * Start opens the store, puts the service on top of it, binds the server and only then starts the
 * network thread that runs the io_context. A failure on the way returns null, and the half-built
 * Impl cleans up after itself. The other members read what Start left in Impl, or the outbox file,
 * except for the static probe of an address.
 */
#include "backend/farmd/EmbeddedFarmService.h"

#include <algorithm>
#include <arpa/inet.h>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <netinet/in.h>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>
#include <utility>

#include <boost/asio/io_context.hpp>
#include <boost/asio/thread_pool.hpp>
#include <nlohmann/json.hpp>

#include "FarmService.h"
#include "HttpServer.h"
#include "Store.h"

namespace sotka {

namespace asio = boost::asio;

// Members are destroyed from the bottom up, so whatever holds a reference stands below what it
// refers to: the service below the store and the pool, the server below the io_context, the
// service and the log.
struct EmbeddedFarmService::Impl {
    Options options;
    std::unique_ptr<farmd::Store> store;
    asio::io_context ioc{1};
    asio::thread_pool blocking{2};
    std::unique_ptr<farmd::FarmService> service;
    std::FILE* accessFile = nullptr;
    std::unique_ptr<farmd::AccessLog> log;
    std::unique_ptr<farmd::HttpServer> server;
    std::thread network;
    int port = 0;

    // Stop comes while the network thread still runs, since the connections are finished on that
    // thread; the wait for them ends after five seconds at the latest. The thread, the store's
    // watch and the pool end next, and only then does the server go. The access file closes last,
    // when nothing is running that could log to it.
    ~Impl() {
        if (server) {
            server->Stop();
            const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
            while (server->Connections() > 0 && std::chrono::steady_clock::now() < deadline)
                std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        ioc.stop();
        if (network.joinable()) network.join();
        if (store) store->StopWatching();
        blocking.join();
        server.reset();
        if (accessFile) std::fclose(accessFile);
    }
};

EmbeddedFarmService::EmbeddedFarmService(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}
EmbeddedFarmService::~EmbeddedFarmService() = default;

std::unique_ptr<EmbeddedFarmService> EmbeddedFarmService::Start(const Options& options, std::string* error) {
    auto fail = [&](const std::string& why) {
        if (error) *error = why;
        return std::unique_ptr<EmbeddedFarmService>();
    };
    auto impl = std::make_unique<Impl>();
    impl->options = options;
    std::error_code ec;
    if (options.database.has_parent_path()) std::filesystem::create_directories(options.database.parent_path(), ec);
    try {
        impl->store = farmd::OpenStore("sqlite:" + options.database.string(), 2);
    } catch (const std::exception& e) {
        return fail(std::string("the farm database cannot be opened: ") + e.what());
    }
    farmd::ServiceOptions serviceOptions;
    serviceOptions.outboxPath = options.outbox.string();
    serviceOptions.pollTimeout = std::chrono::seconds(options.pollTimeoutSeconds);
    impl->service = std::make_unique<farmd::FarmService>(*impl->store, impl->blocking, serviceOptions);
    // accessFile is null both without a path and when the file cannot be opened, so a log that
    // cannot be written does not keep the service from starting.
    if (!options.accessLog.empty()) impl->accessFile = std::fopen(options.accessLog.c_str(), "a");
    impl->log = std::make_unique<farmd::AccessLog>(impl->accessFile);
    impl->server = std::make_unique<farmd::HttpServer>(impl->ioc, *impl->service, *impl->log, farmd::HttpLimits{});
    try {
        boost::system::error_code bad;
        const auto address = asio::ip::make_address(options.host, bad);
        if (bad) return fail("not a numeric address: " + options.host);
        impl->server->Listen({address, static_cast<unsigned short>(options.port)});
    } catch (const boost::system::system_error& e) {
        impl->server.reset();
        return fail("the address cannot be taken: " + e.code().message());
    }
    // Port 0 lets the system choose, so the real number is read back from the bound socket.
    impl->port = impl->server->LocalEndpoint().port();
    farmd::FarmService* service = impl->service.get();
    impl->store->WatchChanges([service](std::int32_t farmId) { service->Watch().Changed(farmId); },
                              [service] { service->Watch().ChangedAll(); });
    impl->server->Start();
    // The thread keeps a plain pointer: moving the unique_ptr below does not move the Impl, and
    // its destructor joins the thread before the memory goes.
    Impl* raw = impl.get();
    impl->network = std::thread([raw] { raw->ioc.run(); });
    return std::unique_ptr<EmbeddedFarmService>(new EmbeddedFarmService(std::move(impl)));
}

int EmbeddedFarmService::Port() const { return impl_->port; }

std::string EmbeddedFarmService::BaseAddress() const {
    return "http://" + impl_->options.host + ":" + std::to_string(impl_->port) + "/api/";
}

const EmbeddedFarmService::Options& EmbeddedFarmService::options() const { return impl_->options; }

std::optional<std::string> EmbeddedFarmService::LastCode(int playerId) const {
    std::ifstream in(impl_->options.outbox);
    std::optional<std::string> code;
    // The whole file is read and the last match wins. A broken line parses to a discarded value,
    // which is not an object, and is passed over; a missing file gives no lines and so no code.
    for (std::string line; std::getline(in, line);) {
        const auto j = nlohmann::json::parse(line, nullptr, false);
        if (j.is_object() && j.value("PlayerId", 0) == playerId && j.contains("Code") && j["Code"].is_string())
            code = j["Code"].get<std::string>();
    }
    return code;
}

bool EmbeddedFarmService::SomeoneListens(const std::string& host, int port) {
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) return false;
    sockaddr_in where{};
    where.sin_family = AF_INET;
    where.sin_port = htons(static_cast<std::uint16_t>(port));
    // inet_pton takes only dotted IPv4, so a host name answers false.
    const bool ok = ::inet_pton(AF_INET, host.c_str(), &where.sin_addr) == 1 &&
                    ::connect(fd, reinterpret_cast<const sockaddr*>(&where), sizeof where) == 0;
    ::close(fd);
    return ok;
}

}  // namespace sotka
