#pragma once
// The elision search on its own, over any measure, so that tests can count
// the measurements it makes. The log of drawn texts, which drawText,
// drawTextAt and a toast's wrapped lines feed as the toolkit's texts do, is
// the toolkit's (ui/text_internal.h).
#include <functional>
#include <string>
#include <string_view>

#include "ui/text_internal.h"

namespace qm {

std::string elideWith(std::string_view text, double maxWidth, const std::function<double(std::string_view)>& measure);
std::string elideMiddleWith(
    std::string_view text, double maxWidth, const std::function<double(std::string_view)>& measure);

}  // namespace qm
