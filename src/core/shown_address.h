#pragma once
// Addresses as messages show them. An address may carry a password in its
// user part, or a token in its query or fragment, and a message is read
// over a shoulder, kept in a screenshot or sent in a crash report; and a
// message about a server's answer names the server the program called,
// which QUENMRK_SERVER or the settings may have moved from the built-in one.
#include <string>
#include <string_view>

namespace qm {

// The address without its user part, query or fragment.
std::string addressForMessage(std::string_view url);

// The server as a message about its answer names it: the host (and port)
// of an https address, any other address whole (as addressForMessage shows
// it), so that a message tells which server was called.
std::string serviceName(std::string_view serverUrl);

}  // namespace qm
