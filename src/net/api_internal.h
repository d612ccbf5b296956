#pragma once
// Steps of the API client that tests and fuzz targets reach: the reading of
// one answer apart from the transfer, and the time a sync is given.
#include "net/api.h"

#include <cstddef>
#include <cstdint>

namespace qm {

ApiResult readApiAnswer(std::string_view server, const HttpResult& http, const ReadReply& read = {});

// A sync carries the whole budget both ways at times (a first upload, a
// snapshot): on a slow link it takes as long as it takes, and only a minute
// without a byte moving gives it up. Nothing moves either while the service
// applies what it was sent, which for the first upload of a large budget
// takes minutes after the last byte: the minute grows by the time a service
// that applies a thousand ops a second would take. curl reads the whole
// body before it connects and says nothing of its upload, so the two waits
// are one: a link that stops in the middle of such an upload is given as
// long.
inline constexpr std::uint64_t kSyncStillMs = 60000;
inline constexpr std::uint64_t kSyncMsPerOp = 1;
HttpTimeLimit syncTimeLimit(std::size_t opCount);

}  // namespace qm
