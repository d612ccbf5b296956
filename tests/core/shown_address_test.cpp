#include "core/shown_address.h"

#include <gtest/gtest.h>

namespace qm {
namespace {

// A message names the server called by its host and port, never by a user
// part, path, query or fragment; an address that is not https stays whole
// but for those, so that the message shows what was set.
TEST(ShownAddress, ServiceNameIsTheHostCalled)
{
    struct Case {
        const char* url;
        const char* address;
        const char* service;
    };
    const Case cases[] = {
        {"https://quenmark.example", "https://quenmark.example", "quenmark.example"},
        {"https://127.0.0.1:8443", "https://127.0.0.1:8443", "127.0.0.1:8443"},
        {"https://ann:pw@svc.example:8443/api/v1/sync", "https://svc.example:8443/api/v1/sync", "svc.example:8443"},
        {"https://svc.example?token=abc", "https://svc.example", "svc.example"},
        {"https://svc.example#k=abc", "https://svc.example", "svc.example"},
        {"https://svc.example/a@b", "https://svc.example/a@b", "svc.example"},
        {"http://ann:pw@127.0.0.1:9/x?t=1", "http://127.0.0.1:9/x", "http://127.0.0.1:9/x"},
        {"svc.example", "svc.example", "svc.example"},
        {"", "", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.url);
        EXPECT_EQ(addressForMessage(c.url), c.address);
        EXPECT_EQ(serviceName(c.url), c.service);
    }
}

}  // namespace
}  // namespace qm
