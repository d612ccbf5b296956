/*
 * Turns the QUENMRK_ environment values into an AutomationSwitches record, and later turns that
 * record's wheel and click requests into window events. readAutomationSwitches fetches each
 * variable through an EnvReader, reading an unset one as an empty string. It passes the compound
 * values to the parsers, which split on separators and trim blanks around numbers.
 * automationEvents changes the record it is given, consuming wheelSteps and clickPoints as it
 * emits events.
 */
#include "ui/env_switches.h"

#include "core/ascii.h"
#include "core/whole_number.h"
#include "platform/ui_scale.h"

#include <algorithm>
#include <charconv>
#include <cstdlib>

namespace qm {

namespace {

// Always yields at least one piece: an empty string gives one empty piece, and "a;b;" gives "a",
// "b" and "".
std::vector<std::string> split(const std::string& s, char sep)
{
    std::vector<std::string> out;
    size_t start = 0;
    for (;;) {
        size_t at = s.find(sep, start);
        out.push_back(s.substr(start, at - start));
        if (at == std::string::npos)
            return out;
        start = at + 1;
    }
}

std::optional<double> parseFloat(const std::string& text)
{
    if (text.empty())
        return std::nullopt;
    double v = 0;
    const char* end = text.data() + text.size();
    auto [ptr, ec] = std::from_chars(text.data(), end, v);
    // A number followed by anything else, as in "12px", fails because ptr stops short of end.
    if (ec != std::errc() || ptr != end)
        return std::nullopt;
    return v;
}

}  // namespace

void parseWindowSwitch(AutomationSwitches& s, const std::string& value)
{
    // With an x present, split gives at least two pieces, so pieces[1] below exists; any pieces
    // after the second are ignored.
    if (value.find('x') == std::string::npos)
        return;
    std::vector<std::string> pieces = split(value, 'x');
    auto side = [](const std::string& piece) -> std::optional<int32_t> {
        std::optional<int32_t> n = parseWholeNumber(piece);
        if (!n || *n <= 0)
            return std::nullopt;
        return std::min(*n, kMaxWindowSide);
    };
    std::optional<int32_t> w = side(pieces[0]);
    if (!w)
        return;
    s.windowWidth = *w;
    std::optional<int32_t> h = side(pieces[1]);
    if (!h)
        return;
    s.windowHeight = *h;
    // "20000x600" gives 16384 by 600 and turns maximising off, while "800x0" sets only the width
    // and leaves the maximised flag as it was.
    s.windowMaximised = false;
}

void parseWheelSwitch(AutomationSwitches& s, const std::string& value)
{
    std::vector<std::string> pieces = split(value, '@');
    // Written even when it does not parse, so a bad count turns the wheel off.
    s.wheelSteps = parseWholeNumber(std::string(trimAsciiBlanks(pieces[0]))).value_or(0);
    if (pieces.size() < 2)
        return;
    std::vector<std::string> xy = split(pieces[1], ',');
    if (xy.size() != 2)
        return;
    std::optional<double> x = parseFloat(std::string(trimAsciiBlanks(xy[0]))),
                          y = parseFloat(std::string(trimAsciiBlanks(xy[1])));
    // Otherwise wheelPoint keeps its {-1, -1} default, which automationEvents reads as the view's
    // centre; "3@100,200" gives three steps at (100, 200).
    if (x && y)
        s.wheelPoint = {*x, *y};
}

void parseClickSwitch(AutomationSwitches& s, const std::string& value)
{
    for (const std::string& piece : split(value, ';')) {
        std::vector<std::string> xy = split(piece, ',');
        if (xy.size() != 2)
            continue;
        std::optional<double> x = parseFloat(std::string(trimAsciiBlanks(xy[0]))),
                              y = parseFloat(std::string(trimAsciiBlanks(xy[1])));
        if (x && y)
            s.clickPoints.push_back({*x, *y});
    }
}

std::optional<std::string> processEnv(const char* name)
{
    const char* v = std::getenv(name);
    return v ? std::optional<std::string>(v) : std::nullopt;
}

AutomationSwitches readAutomationSwitches(const EnvReader& reader)
{
    // An empty std::function falls back to the process environment.
    const EnvReader& env = reader ? reader : EnvReader(processEnv);
    auto get = [&](const char* name) { return env(name).value_or(""); };
    AutomationSwitches s;
    parseWindowSwitch(s, get("QUENMRK_WINDOW"));
    s.theme = get("QUENMRK_THEME");
    s.shotPath = get("QUENMRK_SHOT");
    s.testFrames = parseWholeNumber(get("QUENMRK_TEST_FRAMES")).value_or(-1);
    // Only a positive count replaces the default three screenshot frames; 0 and -1 leave it.
    if (s.testFrames > 0)
        s.shotFrames = s.testFrames;
    s.frameDelayMs = std::clamp(parseWholeNumber(get("QUENMRK_TEST_FRAME_DELAY")).value_or(0), 0, 5000);
    parseWheelSwitch(s, get("QUENMRK_TEST_WHEEL"));
    parseClickSwitch(s, get("QUENMRK_TEST_CLICK"));
    s.scale = parseUiScale(get("QUENMRK_SCALE"));
    return s;
}

std::vector<WindowEvent> automationEvents(
    AutomationSwitches& s, int32_t framesOnPage, double viewWidth, double viewHeight)
{
    std::vector<WindowEvent> out;
    if (s.wheelSteps > 0 && framesOnPage >= 5) {
        WindowEvent e;
        e.kind = weMouseMove;
        bool centre = s.wheelPoint.first < 0;
        e.x = centre ? viewWidth / 2 : s.wheelPoint.first;
        e.y = centre ? viewHeight / 2 : s.wheelPoint.second;
        out.push_back(e);
        e.kind = weScroll;
        e.dy = -1.0;
        out.push_back(e);
        --s.wheelSteps;
    }
    int32_t phase = framesOnPage % 8;
    // Each click spends the frames with phase 5 and 6: the first queued point is pressed on frame
    // 5 and released on 6, the next on 13 and 14.
    if (!s.clickPoints.empty() && framesOnPage >= 5 && (phase == 5 || phase == 6)) {
        WindowEvent e;
        e.kind = weMouseMove;
        e.x = s.clickPoints.front().first;
        e.y = s.clickPoints.front().second;
        out.push_back(e);
        e.button = mouseLeft;
        e.kind = phase == 5 ? weMouseDown : weMouseUp;
        out.push_back(e);
        // Dropped only after the release, so both frames of a click use the same point.
        if (phase == 6)
            s.clickPoints.erase(s.clickPoints.begin());
    }
    return out;
}

}  // namespace qm
