#pragma once
// A stand-in Internet gateway on 127.0.0.1 for the port-mapping tests: an SSDP responder on a UDP
// port of its own (the tests aim the search there instead of the multicast group), an HTTP server
// for the device description and a SOAP control endpoint. Plain blocking POSIX sockets in one
// thread; it shares nothing with the client. Every wait is bounded.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <cstdint>
#include <cstdlib>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace upnppeer {

struct Config {
    // Datagrams sent back, in order, for the search numbered answerOn (1 = the first); "%PORT%"
    // becomes the HTTP port. Empty: the router stays silent.
    std::vector<std::string> searchAnswers;
    int answerOn = 1;
    bool answerLater = false;   // also answer every search after answerOn
    std::string description;   // the GET's body; "%PORT%" becomes the HTTP port
    std::string soapAnswer;    // the whole HTTP answer to the POST; empty: close without a word
    size_t descriptionPadding = 0;   // extra bytes sent after the description
    // Sent before the answers on the first search, each floodCount times, in turn.
    std::vector<std::string> flood;
    int floodCount = 0;
    // Accept the connection, read the request and never answer (until the router goes).
    bool stallDescription = false;
    bool stallSoap = false;
};

inline std::string Replace(std::string s, const std::string& from, const std::string& to) {
    for (size_t at = s.find(from); at != std::string::npos; at = s.find(from, at + to.size()))
        s.replace(at, from.size(), to);
    return s;
}

// A search answer as a gateway sends it.
inline std::string SearchAnswer(const std::string& location,
                                const std::string& st = "urn:schemas-upnp-org:service:WANIPConnection:1") {
    return "HTTP/1.1 200 OK\r\nCACHE-CONTROL: max-age=120\r\nST: " + st +
           "\r\nUSN: uuid:0b1c2d3e::" + st + "\r\nEXT:\r\nSERVER: Test/1.0 UPnP/1.0 Router/1.0\r\nLOCATION: " +
           location + "\r\n\r\n";
}

// A device description holding one WANIPConnection service with the given control URL.
inline std::string Description(const std::string& controlUrl,
                               const std::string& type = "urn:schemas-upnp-org:service:WANIPConnection:1") {
    return "<?xml version=\"1.0\"?>\r\n<root xmlns=\"urn:schemas-upnp-org:device-1-0\">\r\n<device>\r\n"
           "<deviceType>urn:schemas-upnp-org:device:WANConnectionDevice:1</deviceType>\r\n<serviceList>\r\n"
           "<service>\r\n<serviceType>urn:schemas-upnp-org:service:WANCommonInterfaceConfig:1</serviceType>\r\n"
           "<controlURL>/ctl/CmnIfCfg</controlURL>\r\n</service>\r\n<service>\r\n<serviceType>" +
           type + "</serviceType>\r\n<serviceId>urn:upnp-org:serviceId:WANIPConn1</serviceId>\r\n<controlURL>" +
           controlUrl + "</controlURL>\r\n</service>\r\n</serviceList>\r\n</device>\r\n</root>\r\n";
}

class Router {
public:
    explicit Router(Config config) : config_(std::move(config)) {
        udp_ = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
        tcp_ = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in sa{};
        sa.sin_family = AF_INET;
        sa.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        bind(udp_, reinterpret_cast<sockaddr*>(&sa), sizeof sa);
        bind(tcp_, reinterpret_cast<sockaddr*>(&sa), sizeof sa);
        listen(tcp_, 8);
        udpPort_ = PortOf(udp_);
        httpPort_ = PortOf(tcp_);
        thread_ = std::thread([this] { Run(); });
    }
    ~Router() {
        stop_ = true;
        thread_.join();
        for (int fd : stalled_) close(fd);
        close(udp_);
        close(tcp_);
    }
    // One datagram to whoever sent the last search.
    void SendToSearcher(const std::string& text) {
        std::lock_guard<std::mutex> g(mutex_);
        if (searcherLength_)
            sendto(udp_, text.data(), text.size(), 0, reinterpret_cast<sockaddr*>(&searcher_), searcherLength_);
    }
    std::string SearchAddress() const { return "127.0.0.1:" + std::to_string(udpPort_); }
    uint16_t HttpPort() const { return httpPort_; }
    std::vector<std::string> Searches() {
        std::lock_guard<std::mutex> g(mutex_);
        return searches_;
    }
    std::vector<std::string> Requests() {
        std::lock_guard<std::mutex> g(mutex_);
        return requests_;
    }

private:
    static uint16_t PortOf(int fd) {
        sockaddr_in sa{};
        socklen_t n = sizeof sa;
        getsockname(fd, reinterpret_cast<sockaddr*>(&sa), &n);
        return ntohs(sa.sin_port);
    }
    std::string Fill(const std::string& s) const { return Replace(s, "%PORT%", std::to_string(httpPort_)); }

    void Run() {
        while (!stop_) {
            pollfd p[2] = {{udp_, POLLIN, 0}, {tcp_, POLLIN, 0}};
            if (poll(p, 2, 20) <= 0) continue;
            if (p[0].revents & POLLIN) Search();
            if (p[1].revents & POLLIN) Serve();
        }
    }

    void Search() {
        char buf[2048];
        sockaddr_in from{};
        socklen_t n = sizeof from;
        ssize_t r = recvfrom(udp_, buf, sizeof buf, 0, reinterpret_cast<sockaddr*>(&from), &n);
        if (r < 0) return;
        int number;
        {
            std::lock_guard<std::mutex> g(mutex_);
            searches_.emplace_back(buf, size_t(r));
            number = int(searches_.size());
            searcher_ = from;
            searcherLength_ = n;
        }
        if (number == 1)
            for (int i = 0; i < config_.floodCount; ++i)
                for (const std::string& f : config_.flood)
                    sendto(udp_, f.data(), f.size(), 0, reinterpret_cast<sockaddr*>(&from), n);
        if (number != config_.answerOn && !(config_.answerLater && number > config_.answerOn)) return;
        for (const std::string& a : config_.searchAnswers) {
            const std::string text = Fill(a);
            sendto(udp_, text.data(), text.size(), 0, reinterpret_cast<sockaddr*>(&from), n);
        }
    }

    // One HTTP exchange: the request (headers and a Content-Length body), then the answer, then close.
    void Serve() {
        int fd = accept(tcp_, nullptr, nullptr);
        if (fd < 0) return;
        std::string req;
        size_t need = std::string::npos;
        char buf[4096];
        while (need == std::string::npos || req.size() < need) {
            pollfd p = {fd, POLLIN, 0};
            if (poll(&p, 1, 5000) <= 0) break;
            ssize_t r = recv(fd, buf, sizeof buf, 0);
            if (r <= 0) break;
            req.append(buf, size_t(r));
            const size_t end = req.find("\r\n\r\n");
            if (need == std::string::npos && end != std::string::npos) {
                size_t length = 0;
                const size_t cl = req.find("Content-Length: ");
                if (cl != std::string::npos && cl < end) length = std::strtoul(req.c_str() + cl + 16, nullptr, 10);
                need = end + 4 + length;
            }
        }
        {
            std::lock_guard<std::mutex> g(mutex_);
            requests_.push_back(req);
        }
        if (req.compare(0, 4, "GET ") == 0 ? config_.stallDescription : config_.stallSoap) {
            stalled_.push_back(fd);
            return;
        }
        std::string answer;
        if (req.compare(0, 4, "GET ") == 0) {
            const std::string body = Fill(config_.description) + std::string(config_.descriptionPadding, ' ');
            answer = "HTTP/1.1 200 OK\r\nContent-Type: text/xml\r\nContent-Length: " + std::to_string(body.size()) +
                     "\r\nConnection: close\r\n\r\n" + body;
        } else {
            answer = config_.soapAnswer;
        }
        for (size_t sent = 0; sent < answer.size();) {
            ssize_t w = send(fd, answer.data() + sent, answer.size() - sent, MSG_NOSIGNAL);
            if (w <= 0) break;
            sent += size_t(w);
        }
        close(fd);
    }

    Config config_;
    int udp_ = -1, tcp_ = -1;
    uint16_t udpPort_ = 0, httpPort_ = 0;
    std::atomic<bool> stop_{false};
    std::mutex mutex_;
    std::vector<std::string> searches_, requests_;
    std::vector<int> stalled_;
    sockaddr_in searcher_{};
    socklen_t searcherLength_ = 0;
    std::thread thread_;
};

constexpr const char* kSoapOk =
    "HTTP/1.1 200 OK\r\nContent-Type: text/xml; charset=\"utf-8\"\r\nContent-Length: 0\r\nConnection: close\r\n\r\n";
constexpr const char* kSoapFault =
    "HTTP/1.1 500 Internal Server Error\r\nContent-Type: text/xml\r\nConnection: close\r\n\r\n"
    "<s:Envelope xmlns:s=\"http://schemas.xmlsoap.org/soap/envelope/\"><s:Body><s:Fault><faultcode>s:Client"
    "</faultcode><faultstring>UPnPError</faultstring><detail><UPnPError xmlns=\"urn:schemas-upnp-org:control-1-0\">"
    "<errorCode>718</errorCode><errorDescription>ConflictInMappingEntry</errorDescription></UPnPError></detail>"
    "</s:Fault></s:Body></s:Envelope>";

}  // namespace upnppeer
