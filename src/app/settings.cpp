/*
 * Loads and saves the user's preferences as a JSON object and tolerates any damage to the file.
 * Each key goes through a typed accessor that returns nothing for a missing or wrongly typed
 * member. settingsFromJson can then fall back to the default key by key and bring the values that
 * have a fixed range back inside it. Saving renders the same keys with two-space indentation and
 * writes them atomically.
 */
#include "app/settings.h"

#include "app/paths.h"
#include "core/files.h"
#include "core/json.h"

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <limits>
#include <optional>
#include <sys/stat.h>

namespace qm {

namespace {

// Larger files are not settings anyone wrote; reading them would only cost.
constexpr off_t kMaxSettingsBytes = 1 << 20;

// Returns null both for a document that is not an object and for a missing key, so callers treat
// the two alike.
const JsonNode* member(const JsonNode& node, const char* key)
{
    if (!node.is_object())
        return nullptr;
    auto it = node.find(key);
    return it == node.end() ? nullptr : &*it;
}

std::optional<int32_t> int32Member(const JsonNode& node, const char* key)
{
    const JsonNode* v = member(node, key);
    // A float is never an int32, and an integer beyond 32 bits is as wrong as
    // one of the wrong type.
    if (!v || !v->is_number_integer() || v->is_number_unsigned())
        return std::nullopt;
    int64_t n = v->get<int64_t>();
    // Range check: -3000000000 fits int64 but falls below INT32_MIN, so the key reads as missing.
    if (n < std::numeric_limits<int32_t>::min() || n > std::numeric_limits<int32_t>::max())
        return std::nullopt;
    return int32_t(n);
}

std::optional<double> doubleMember(const JsonNode& node, const char* key)
{
    const JsonNode* v = member(node, key);
    if (!v || !v->is_number())
        return std::nullopt;
    double d = v->get<double>();
    // Infinities and NaN read as missing, so the double fields never take them from the file.
    if (!std::isfinite(d))
        return std::nullopt;
    return d;
}

// Only a JSON boolean counts; 1 or "true" read as missing.
std::optional<bool> boolMember(const JsonNode& node, const char* key)
{
    const JsonNode* v = member(node, key);
    if (!v || !v->is_boolean())
        return std::nullopt;
    return v->get<bool>();
}

}  // namespace

Settings defaultSettings() { return Settings{}; }

void settingsFromJson(const JsonNode& node, Settings& s)
{
    // The defaults each missing key falls back to; every field of `into` is overwritten below.
    const Settings d;
    // A number no mode has reads as the nearest mode.
    s.themeMode = ThemeMode(
        std::clamp(int32Member(node, "themeMode").value_or(d.themeMode), int32_t(themeLight), int32_t(themeSystem)));
    s.darkTheme = boolMember(node, "darkTheme").value_or(d.darkTheme);
    s.view = stringMember(node, "view", d.view);
    // Any other view name, such as "year", becomes "month".
    if (s.view != "day" && s.view != "week" && s.view != "month")
        s.view = "month";
    // Example: 3.5 lies outside 0.5 to 3.0 and becomes 1.0, not 3.0.
    s.uiScale = doubleMember(node, "uiScale").value_or(d.uiScale);
    // Out of range means a damaged value, not a wish for the nearest limit.
    if (s.uiScale < 0.5 || s.uiScale > 3.0)
        s.uiScale = 1.0;
    s.checkUpdates = boolMember(node, "checkUpdates").value_or(d.checkUpdates);
    s.lastUpdateCheck = doubleMember(node, "lastUpdateCheck").value_or(d.lastUpdateCheck);
    s.skippedVersion = stringMember(node, "skippedVersion", d.skippedVersion);
    s.crashReports = boolMember(node, "crashReports").value_or(d.crashReports);
    s.server = stringMember(node, "server", d.server);
    // Sync minutes and window sizes are taken as stored, with no range applied.
    s.syncMinutes = int32Member(node, "syncMinutes").value_or(d.syncMinutes);
    s.lastBudget = stringMember(node, "lastBudget", d.lastBudget);
    s.windowW = int32Member(node, "windowW").value_or(d.windowW);
    s.windowH = int32Member(node, "windowH").value_or(d.windowH);
    s.weekStartsMonday = boolMember(node, "weekStartsMonday").value_or(d.weekStartsMonday);
    s.lastDir = stringMember(node, "lastDir", d.lastDir);
    s.legalAccepted = stringMember(node, "legalAccepted", d.legalAccepted);
    s.legalAcceptedAt = doubleMember(node, "legalAcceptedAt").value_or(d.legalAcceptedAt);
}

// The keys are written in field order, with themeMode as its plain number, so settingsFromJson
// reads back exactly what this writes for values in range.
Json settingsToJson(const Settings& s)
{
    Json j = Json::object();
    setMember(j, "themeMode", int32_t(s.themeMode));
    setMember(j, "darkTheme", s.darkTheme);
    setMember(j, "view", s.view);
    setMember(j, "uiScale", s.uiScale);
    setMember(j, "checkUpdates", s.checkUpdates);
    setMember(j, "lastUpdateCheck", s.lastUpdateCheck);
    setMember(j, "skippedVersion", s.skippedVersion);
    setMember(j, "crashReports", s.crashReports);
    setMember(j, "server", s.server);
    setMember(j, "syncMinutes", s.syncMinutes);
    setMember(j, "lastBudget", s.lastBudget);
    setMember(j, "windowW", s.windowW);
    setMember(j, "windowH", s.windowH);
    setMember(j, "weekStartsMonday", s.weekStartsMonday);
    setMember(j, "lastDir", s.lastDir);
    setMember(j, "legalAccepted", s.legalAccepted);
    setMember(j, "legalAcceptedAt", s.legalAcceptedAt);
    return j;
}

std::string renderSettings(const Settings& settings) { return dumpJson(settingsToJson(settings), 2); }

Settings loadSettings()
{
    Settings s;
    try {
        const std::string path = settingsPath();
        struct stat st;
        // The size is checked on disk and again after reading, since the file can change in
        // between.
        if (!isRegularFile(path) || ::stat(path.c_str(), &st) != 0 || st.st_size > kMaxSettingsBytes)
            return s;
        std::string text = readFile(path);
        if (text.size() > size_t(kMaxSettingsBytes))
            return s;
        // Any std::exception from reading or parsing lands in the catch below.
        settingsFromJson(parseJson(text), s);
    } catch (const std::exception&) {
        // Nothing read before the failure survives.
        return defaultSettings();
    }
    return s;
}

void writeSettings(const Settings& settings)
{
    try {
        makePrivateFolders(configDir());
        AtomicWriteOptions keepLink;
        keepLink.keepSymlink = true;
        keepLink.newFileMode = 0600;
        writeFileAtomic(settingsPath(), renderSettings(settings), keepLink);
    } catch (const std::exception&) {
        // The program runs on with its settings in memory; the next save retries.
    }
}

}  // namespace qm
