#pragma once
// The test server (ZQW_TEST_SERVER) as a child of a test: started with its arguments, its log read
// line by line from its standard output, commands written to its standard input. Reading never
// blocks unless asked to wait, so a test can poll it from inside the event loop's passes.
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

class TestServerProcess {
public:
    explicit TestServerProcess(std::vector<std::string> args = {}) {
        int in[2], out[2];
        if (pipe2(in, O_CLOEXEC) != 0 || pipe2(out, O_CLOEXEC) != 0) return;
        pid_ = fork();
        if (pid_ == 0) {
            // The server goes when the test goes, however the test ends.
            prctl(PR_SET_PDEATHSIG, SIGKILL);
            dup2(in[0], 0);
            dup2(out[1], 1);
            std::vector<char*> argv;
            argv.push_back(const_cast<char*>(ZQW_TEST_SERVER));
            for (std::string& a : args) argv.push_back(a.data());
            argv.push_back(nullptr);
            execv(ZQW_TEST_SERVER, argv.data());
            _exit(97);
        }
        close(in[0]);
        close(out[1]);
        input_ = in[1];
        output_ = out[0];
        fcntl(output_, F_SETFL, fcntl(output_, F_GETFL) | O_NONBLOCK);
        std::string port;
        if (WaitFor("PORT ", 10000, &port)) port_ = std::atoi(port.c_str() + 5);
    }
    ~TestServerProcess() { Stop(); }
    TestServerProcess(const TestServerProcess&) = delete;
    TestServerProcess& operator=(const TestServerProcess&) = delete;

    int Port() const { return port_; }
    std::string Address() const { return "127.0.0.1:" + std::to_string(port_); }

    // Takes what the server has written so far.
    void Poll() {
        char buffer[65536];
        for (;;) {
            const ssize_t n = output_ >= 0 ? read(output_, buffer, sizeof buffer) : -1;
            if (n <= 0) break;
            partial_.append(buffer, size_t(n));
        }
        size_t nl;
        while ((nl = partial_.find('\n')) != std::string::npos) {
            lines_.push_back(partial_.substr(0, nl));
            partial_.erase(0, nl + 1);
        }
    }
    const std::vector<std::string>& Lines() {
        Poll();
        return lines_;
    }
    // The lines from `from` on that start with the prefix and contain every one of the parts.
    std::vector<std::string> Find(const std::string& prefix, std::vector<std::string> parts = {}, size_t from = 0) {
        Poll();
        std::vector<std::string> found;
        for (size_t i = from; i < lines_.size(); ++i) {
            const std::string& l = lines_[i];
            if (l.compare(0, prefix.size(), prefix) != 0) continue;
            bool all = true;
            for (const std::string& p : parts) all = all && l.find(p) != std::string::npos;
            if (all) found.push_back(l);
        }
        return found;
    }
    bool Has(const std::string& prefix, std::vector<std::string> parts = {}) { return !Find(prefix, parts).empty(); }
    size_t Mark() { return Lines().size(); }   // for Find's `from`

    // Waits (real time) for a line with the prefix and parts; the line goes to *line.
    bool WaitFor(const std::string& prefix, int ms = 10000, std::string* line = nullptr,
                 std::vector<std::string> parts = {}, size_t from = 0) {
        const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
        for (;;) {
            const std::vector<std::string> f = Find(prefix, parts, from);
            if (!f.empty()) {
                if (line) *line = f.front();
                return true;
            }
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(until - std::chrono::steady_clock::now());
            if (left.count() <= 0 || output_ < 0) return false;
            pollfd p = {output_, POLLIN, 0};
            poll(&p, 1, int(left.count()));
        }
    }
    // Writes a command and waits for its answer; true for "ACK".
    bool Command(const std::string& line) {
        const size_t from = Mark();
        const std::string text = line + "\n";
        if (input_ < 0 || write(input_, text.data(), text.size()) != ssize_t(text.size())) return false;
        const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (std::chrono::steady_clock::now() < until) {
            if (!Find("ACK " + line, {}, from).empty()) return true;
            if (!Find("ERR " + line, {}, from).empty()) return false;
            pollfd p = {output_, POLLIN, 0};
            poll(&p, 1, 100);
        }
        return false;
    }
    // "BAD" lines: the client broke its protocol.
    std::vector<std::string> Bad() { return Find("BAD "); }

    // Ends the server: quit, then its exit status (-1 when it had to be killed).
    int Stop() {
        if (pid_ <= 0) return exitStatus_;
        if (input_ >= 0) {
            const char quit[] = "quit\n";
            ssize_t ignored = write(input_, quit, sizeof quit - 1);
            (void)ignored;
            close(input_);
            input_ = -1;
        }
        int status = 0;
        pid_t done = 0;
        for (int i = 0; i < 500 && (done = waitpid(pid_, &status, WNOHANG)) == 0; ++i) usleep(10000);
        if (done == 0) {
            kill(pid_, SIGKILL);
            waitpid(pid_, &status, 0);
            exitStatus_ = -1;
        } else {
            exitStatus_ = done > 0 && WIFEXITED(status) ? WEXITSTATUS(status) : -1;
        }
        Poll();
        close(output_);
        output_ = -1;
        pid_ = -1;
        return exitStatus_;
    }

private:
    pid_t pid_ = -1;
    int input_ = -1;
    int output_ = -1;
    int port_ = 0;
    int exitStatus_ = -1;
    std::string partial_;
    std::vector<std::string> lines_;
};
