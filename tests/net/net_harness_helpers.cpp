/*
 * Helpers for the network tests: the fixture points curl at the test service's CA and installs the
 * network page table, and its frame loops run the harness until a condition holds or a time limit
 * passes. Sign-in and sign-out go through the harness's own request path. closedServer and
 * DroppingPort give local addresses where a connection is refused or left hanging in its
 * handshake.
 */
#include "net/net_harness.h"

#include "app/account_state.h"
#include "app/page_state.h"
#include "model/transaction_edits.h"
#include "net/api.h"
#include "net/net_services.h"
#include "net/network.h"

#include <charconv>
#include <chrono>
#include <fstream>
#include <sstream>
#include <thread>

#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

namespace qm::test {

NetTest::NetTest()
{
    // Proxies are cleared from the environment before curl's CA bundle is set to the service's.
    clearProxies(env);
    env.set("CURL_CA_BUNDLE", service.caBundle());
    PageTable table;
    fillNetServiceTable(table);
    setPageTable(table);
}

NetTest::~NetTest()
{
    // The state goes first, while the page table it was started with is still installed.
    h.state.reset();
    setPageTable({});
}

AppState& NetTest::start(const std::string& server)
{
    // An empty server means the test service's own address.
    h.env.set("QUENMRK_SERVER", server.empty() ? service.base() : server);
    AppState& state = h.start();
    h.frame();
    return state;
}

// One frame always runs before done is first checked, and done is checked after every frame; with
// the 5 ms sleep, a limit of 1 s allows about 200 frames.
bool NetTest::frameUntil(const std::function<bool()>& done, double seconds)
{
    auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    while (std::chrono::steady_clock::now() < end) {
        h.frame();
        if (done())
            return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return false;
}

bool NetTest::answered(double seconds)
{
    return frameUntil([this] { return !h->request.pending; }, seconds);
}

bool NetTest::stalled(int count, double seconds)
{
    // The count must match exactly, so more stalled calls than expected keep this waiting until
    // the limit.
    return frameUntil([this, count] { return service.control("stalled")["count"] == count; }, seconds);
}

// Takes replies straight from the worker without running a frame, polling each millisecond until
// some arrive or time runs out.
bool NetTest::repliesTaken(double seconds)
{
    NetworkState& net = ownState<NetworkState>(*h);
    const auto until = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    while (net.replies.empty() && std::chrono::steady_clock::now() < until) {
        net.replies = net.worker.take();
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    // The next pump starts from the first of the replies just taken.
    net.nextReply = 0;
    return !net.replies.empty();
}

void NetTest::signIn(const std::string& email, bool verified)
{
    // The service's user gets the same password the login below sends.
    service.control("user", {{"email", email}, {"password", "correct horse"}, {"verified", verified}});
    queueAccountRequest(*h, akLogin, {.email = email, .password = "correct horse"});
    ASSERT_TRUE(answered());
    // The form's error is printed when no token came.
    ASSERT_FALSE(h->session.token.empty()) << welcomeForm(*h).error;
}

void NetTest::signOutOffline()
{
    h->online = false;
    h->signOutRequested = true;
    h.frame();
}

void addRent(AppState& state)
{
    Transaction t;
    t.description = "Rent";
    t.amount = -900;
    t.account = state.store->budget->accounts.front().name;
    t.start_date = state.todayDate;
    ASSERT_TRUE(addTransaction(*state.store, t).ok);
}

// Port 0 lets the kernel pick a free loopback port; the socket is closed without listening, so a
// connection there is refused unless something else takes the port meanwhile.
std::string closedServer()
{
    int s = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    bind(s, reinterpret_cast<sockaddr*>(&a), sizeof a);
    socklen_t len = sizeof a;
    getsockname(s, reinterpret_cast<sockaddr*>(&a), &len);
    ::close(s);
    return "https://127.0.0.1:" + std::to_string(ntohs(a.sin_port));
}

DroppingPort::DroppingPort()
{
    m_listener = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof a;
    EXPECT_EQ(::bind(m_listener, reinterpret_cast<sockaddr*>(&a), length), 0);
    EXPECT_EQ(::listen(m_listener, 0), 0);
    EXPECT_EQ(::getsockname(m_listener, reinterpret_cast<sockaddr*>(&a), &length), 0);
    m_port = ntohs(a.sin_port);
    // A queue of none takes one connection; those after it are dropped.
    for (int i = 0; i < 4; ++i) {
        // Non-blocking, so each connect returns at once while its handshake stays pending against
        // the full queue.
        m_fillers.push_back(::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0));
        ::connect(m_fillers.back(), reinterpret_cast<const sockaddr*>(&a), length);
    }
}

DroppingPort::~DroppingPort() { close(); }

// Can run twice: the fillers are cleared and the listener set to -1, so the destructor's call
// after an explicit close closes nothing again.
void DroppingPort::close()
{
    for (int fd : m_fillers)
        ::close(fd);
    m_fillers.clear();
    if (m_listener >= 0)
        ::close(m_listener);
    m_listener = -1;
}

std::string DroppingPort::base() const { return "https://127.0.0.1:" + std::to_string(m_port); }

int DroppingPort::connecting() const
{
    // Each line: "sl local rem st ...", addresses as hex "IP:PORT"; 02 is
    // SYN_SENT.
    std::ifstream table("/proc/net/tcp");
    std::string line;
    // Skips the header line.
    std::getline(table, line);
    int count = 0;
    while (std::getline(table, line)) {
        std::istringstream fields(line);
        std::string slot, local, remote, st;
        fields >> slot >> local >> remote >> st;
        // The remote port is the hex after the colon, so "0100007F:A8C1" gives 0xA8C1 = 43201;
        // only IPv4 connections to m_port in SYN_SENT are counted.
        const std::string_view port = std::string_view(remote).substr(remote.find(':') + 1);
        int value = 0;
        std::from_chars(port.data(), port.data() + port.size(), value, 16);
        if (value == m_port && st == "02")
            ++count;
    }
    return count;
}

}  // namespace qm::test
