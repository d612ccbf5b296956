/*
 * Strips an address of its user part, query and fragment for messages, and names an https server
 * by its host and port alone.
 */
#include "core/shown_address.h"

namespace qm {

std::string addressForMessage(std::string_view url)
{
    std::string_view shown = url.substr(0, url.find_first_of("?#"));
    std::size_t scheme = shown.find("://");
    std::size_t hostStart = scheme == std::string_view::npos ? 0 : scheme + 3;
    std::size_t hostEnd = shown.find('/', hostStart);
    std::size_t at = shown.substr(0, hostEnd).rfind('@');
    if (at == std::string_view::npos || at < hostStart)
        return std::string(shown);
    return std::string(shown.substr(0, hostStart)) + std::string(shown.substr(at + 1));
}

std::string serviceName(std::string_view serverUrl)
{
    constexpr std::string_view https = "https://";
    std::string shown = addressForMessage(serverUrl);
    if (!shown.starts_with(https))
        return shown;
    std::string host = shown.substr(https.size());
    return host.substr(0, host.find('/'));
}

}  // namespace qm
