/*
 * Checks how settings are saved and loaded in a private folder: the fixture points XDG_CONFIG_HOME
 * at a temp dir, so settingsPath, loadSettings and writeSettings all work inside it. Tests either
 * write raw text with put and compare loadSettings to defaults with at most one key changed, or
 * write Settings and parse the file back. The cases require that unreadable, oversized or wrongly
 * typed input falls back to defaults, and that each write emits all seventeen keys.
 */
#include "app/settings.h"

#include "app/env_helpers.h"
#include "app/paths.h"
#include "core/files.h"

#include <filesystem>
#include <gtest/gtest.h>

namespace qm {
namespace {

using testing::ScopedEnv;
using testing::TempDir;

struct SettingsFile : ::testing::Test {
    TempDir tmp;
    ScopedEnv env;
    void SetUp() override { env.set("XDG_CONFIG_HOME", tmp.path()); }
    void put(const std::string& text) { testing::writeText(settingsPath(), text); }
};

TEST_F(SettingsFile, DefaultsRenderAsNineteenLines)
{
    // Seventeen keys at a two-space indent plus the two braces make nineteen lines; doubles keep a
    // decimal point, as in 1.0 and 0.0.
    writeSettings(defaultSettings());
    EXPECT_EQ(readFile(settingsPath()),
        "{\n"
        "  \"themeMode\": 2,\n"
        "  \"darkTheme\": false,\n"
        "  \"view\": \"month\",\n"
        "  \"uiScale\": 1.0,\n"
        "  \"checkUpdates\": true,\n"
        "  \"lastUpdateCheck\": 0.0,\n"
        "  \"skippedVersion\": \"\",\n"
        "  \"crashReports\": true,\n"
        "  \"server\": \"\",\n"
        "  \"syncMinutes\": 5,\n"
        "  \"lastBudget\": \"\",\n"
        "  \"windowW\": 1280,\n"
        "  \"windowH\": 820,\n"
        "  \"weekStartsMonday\": false,\n"
        "  \"lastDir\": \"\",\n"
        "  \"legalAccepted\": \"\",\n"
        "  \"legalAcceptedAt\": 0.0\n"
        "}");
    EXPECT_EQ(loadSettings(), defaultSettings());
}

TEST_F(SettingsFile, EveryValueRoundTrips)
{
    Settings s;
    s.themeMode = themeLight;
    s.darkTheme = true;
    s.view = "week";
    s.uiScale = 1.25;
    s.checkUpdates = false;
    // The values sit at edges the format must keep: a timestamp with six decimals, negative
    // minutes, a zero and an INT32_MAX width, and a path with UTF-8 and quotes that need escaping.
    s.lastUpdateCheck = 1765000000.123456;
    s.skippedVersion = "1.2.0";
    s.crashReports = false;
    s.server = "http://localhost:8080";
    s.syncMinutes = -3;
    s.lastBudget = "42";
    s.windowW = 0;
    s.windowH = 2147483647;
    s.weekStartsMonday = true;
    s.lastDir = "/home/\xc3\xa5sa/\"q\"";
    s.legalAccepted = "2026-01";
    s.legalAcceptedAt = 0.1;
    writeSettings(s);
    EXPECT_EQ(loadSettings(), s);
}

TEST_F(SettingsFile, OneKeyGivesItsValueAndTheNextWriteAllSeventeen)
{
    // A file with one key loads as the defaults plus that key, and 1 is themeDark.
    put("{\"themeMode\": 1}");
    Settings s = loadSettings();
    Settings expected;
    expected.themeMode = themeDark;
    EXPECT_EQ(s, expected);
    writeSettings(s);
    Json written = parseJson(readFile(settingsPath()));
    // Writing back fills in the other sixteen keys.
    EXPECT_EQ(written.size(), 17u);
    EXPECT_EQ(written["themeMode"], 1);
}

// The file holds each mode as its number, which older and newer builds read.
TEST_F(SettingsFile, EachThemeModeIsStoredAsItsNumber)
{
    // Each expected text includes the trailing comma, so the match also shows themeMode is not the
    // last key.
    const std::pair<ThemeMode, const char*> cases[] = {
        {themeLight, "\"themeMode\": 0,"}, {themeDark, "\"themeMode\": 1,"}, {themeSystem, "\"themeMode\": 2,"}};
    for (const auto& [mode, line] : cases) {
        SCOPED_TRACE(line);
        Settings s;
        s.themeMode = mode;
        EXPECT_NE(renderSettings(s).find(line), std::string::npos) << renderSettings(s);
        writeSettings(s);
        EXPECT_EQ(loadSettings().themeMode, mode);
    }
}

TEST_F(SettingsFile, CorruptAndHostileFilesGiveDefaults)
{
    struct Case {
        std::string name;
        std::optional<std::string> text;  // nullopt: no file
        void (*expect)(Settings&);        // the one key that differs from the defaults
    };
    auto none = [](Settings&) {};
    // One hundred thousand levels of nesting, alone or under a key, must still give defaults and
    // not fail the load.
    std::string nested = std::string(100000, '[') + std::string(100000, ']');
    // 10 << 20 is 10 MiB, filled from each byte's own index so every run sees the same junk.
    std::string junk(10 << 20, '\0');
    for (size_t i = 0; i < junk.size(); ++i)
        junk[i] = char((i * 2654435761u) >> 13);
    // Only four cases keep a value: bad UTF-8 in view drops just view, -1 for themeMode loads as
    // themeLight, an integer 2 and 0.5 are accepted scales, and -2147483648 is accepted as a
    // width. Every other case, including out-of-range numbers, 1.0 for an integer, 1 for a bool
    // and numbers given as text, gives the defaults.
    const Case cases[] = {
        {"missing", std::nullopt, none},
        {"empty", "", none},
        {"open brace", "{", none},
        {"array", "[]", none},
        {"number", "42", none},
        {"binary", std::string("\x00\x01\xff\xfe{\"themeMode\":1}", 19), none},
        {"invalid UTF-8 file", "\xff\xfe\xfd", none},
        {"invalid UTF-8 value", "{\"themeMode\":1,\"view\":\"w\xffk\"}", [](Settings& s) { s.themeMode = themeDark; }},
        {"nested arrays", nested, none},
        {"nested under a key", "{\"themeMode\":1,\"x\":" + nested + "}", none},
        {"10 MB of junk", junk, none},
        {"10 MB valid but too large", "{\"themeMode\":1,\"x\":\"" + std::string(10 << 20, 'a') + "\"}", none},
        {"truncated", "{\"themeMode\": 1, \"view\": \"we", none},
        {"mode as text", "{\"themeMode\":\"2\"}", none},
        {"mode as other text", "{\"themeMode\":\"0\"}", none},
        {"mode as float", "{\"themeMode\":1.0}", none},
        {"mode beyond 32 bits", "{\"themeMode\":4294967296}", none},
        {"mode beyond 64 bits", "{\"themeMode\":18446744073709551616}", none},
        {"mode above range", "{\"themeMode\":7}", none},
        {"mode below range", "{\"themeMode\":-1}", [](Settings& s) { s.themeMode = themeLight; }},
        {"scale too small", "{\"uiScale\":0.25}", none},
        {"scale too large", "{\"uiScale\":3.5}", none},
        {"scale overflows", "{\"uiScale\":1e999}", none},
        {"scale as text", "{\"uiScale\":\"2\"}", none},
        {"scale integer", "{\"uiScale\":2}", [](Settings& s) { s.uiScale = 2.0; }},
        {"scale at the edges", "{\"uiScale\":0.5}", [](Settings& s) { s.uiScale = 0.5; }},
        {"view capitalised", "{\"view\":\"Week\"}", none},
        {"view a number", "{\"view\":1}", none},
        {"bool as integer", "{\"darkTheme\":1}", none},
        {"time overflows", "{\"lastUpdateCheck\":-1e999}", none},
        {"width beyond 32 bits", "{\"windowW\":-2147483649}", none},
        {"width at the limit", "{\"windowW\":-2147483648}", [](Settings& s) { s.windowW = -2147483648; }},
        {"sync beyond 64 bits", "{\"syncMinutes\":99999999999999999999}", none},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Removing the file first keeps one case's text from carrying into the next, which the
        // missing case relies on.
        std::filesystem::remove(settingsPath());
        if (c.text)
            put(*c.text);
        Settings expected;
        c.expect(expected);
        EXPECT_EQ(loadSettings(), expected);
    }
}

TEST_F(SettingsFile, FolderInPlaceOfTheFileGivesDefaults)
{
    // A directory at the settings path cannot be read as settings, so load gives defaults and the
    // write must leave the directory in place.
    std::filesystem::create_directories(settingsPath());
    EXPECT_EQ(loadSettings(), defaultSettings());
    Settings s;
    s.themeMode = themeDark;
    writeSettings(s);  // fails quietly
    EXPECT_TRUE(std::filesystem::is_directory(settingsPath()));
}

TEST_F(SettingsFile, TruncatedFileIsRewrittenWhole)
{
    // Truncation discards even the complete themeMode key, and the next write replaces the file
    // with all seventeen keys.
    put("{\"themeMode\": 1, \"vi");
    Settings s = loadSettings();
    EXPECT_EQ(s, defaultSettings());
    writeSettings(s);
    EXPECT_EQ(parseJson(readFile(settingsPath())).size(), 17u);
}

TEST_F(SettingsFile, CreatesMissingFoldersAndLeavesNoTemporary)
{
    // Pointing the variable at folders that do not exist yet makes writeSettings create them; no
    // .tmp file may be left beside the result.
    env.set("XDG_CONFIG_HOME", tmp / "a/b");
    writeSettings(defaultSettings());
    EXPECT_TRUE(isRegularFile(settingsPath()));
    EXPECT_FALSE(std::filesystem::exists(settingsPath() + ".tmp"));
}

TEST_F(SettingsFile, SymbolicLinkStaysALink)
{
    std::string real = tmp / "dotfiles/settings.json";
    testing::writeText(real, "{}");
    std::filesystem::create_directories(configDir());
    std::filesystem::create_symlink("../dotfiles/settings.json", settingsPath());
    Settings s;
    s.view = "day";
    // The write must go through the link into the real file rather than replace the link with a
    // regular file.
    writeSettings(s);
    EXPECT_TRUE(std::filesystem::is_symlink(settingsPath()));
    EXPECT_EQ(parseJson(readFile(real))["view"], "day");
    EXPECT_EQ(loadSettings(), s);
}

}  // namespace
}  // namespace qm
