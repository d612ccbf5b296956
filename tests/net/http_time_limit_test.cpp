// The two kinds of time limit with a real curl against the functional test
// service: a limit on time without progress lets a slow answer that keeps
// moving land however long it takes in all, and still leaves a service that
// answers nothing; a limit on the whole call cuts both.
#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <utility>

#include "net/http.h"
#include "net/net_harness.h"

namespace qm {
namespace {

using test::NetTest;

using Clock = std::chrono::steady_clock;

class HttpTimeLimits : public NetTest { };

TEST_F(HttpTimeLimits, OnlyTimeWithoutProgressEndsACallThatKeepsMoving)
{
    constexpr int kLimitMs = 2000;
    // The answer a piece every quarter second for over twice the limit.
    const Json answer = {{"text", std::string(4000, 'x')}};
    const Json drip = {{"path", "me"}, {"status", 200}, {"json", answer}, {"drip", 5}};
    const Json stall = {{"path", "me"}, {"stall", true}, {"status", 200}, {"json", answer}};
    struct Case {
        const char* what;
        Json rule;
        HttpLimitKind kind;
        bool lands;
    } cases[] = {{"a slow answer, no progress limit", drip, HttpLimitKind::withoutProgress, true},
        {"a slow answer, whole-call limit", drip, HttpLimitKind::wholeCall, false},
        {"a stalled answer, no progress limit", stall, HttpLimitKind::withoutProgress, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        service.control("fault", c.rule);
        const HttpBodyPieces body = [given = false]() mutable {
            return std::exchange(given, true) ? std::string_view() : std::string_view("{}");
        };
        const auto start = Clock::now();
        HttpResult result =
            httpPost(service.base() + "/api/v1/me", body, "application/json", {.ms = kLimitMs, .kind = c.kind}, {});
        const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
        EXPECT_EQ(result.ok, c.lands) << result.text;
        if (c.lands) {
            EXPECT_EQ(result.status, 200);
            EXPECT_EQ(parseJson(result.text), answer);
            // It did run past the limit: only a limit on the whole call
            // could have cut it.
            EXPECT_GT(seconds, kLimitMs / 1000.0);
        } else {
            EXPECT_EQ(result.failure, HttpFailure::timeout) << result.text;
        }
        service.control("release");
        service.control("faults");
    }
}

}  // namespace
}  // namespace qm
