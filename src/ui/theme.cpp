/*
 * Builds the light and dark themes from two fixed palettes. fill writes a palette's base colours,
 * shadow alphas, scroll thumb, tints and overlay values into a fresh Theme. deriveThemeColors then
 * sets the computed base slots, copies base slots into derived slots by table and writes the dp
 * metrics, and the result replaces the target. Compile-time checks tie each palette list and both
 * tables to the enums they fill, so an unlisted or doubled slot or metric stops the build.
 */
#include "ui/theme.h"

#include <algorithm>
#include <iterator>

namespace qm {

namespace {

// One theme's raw data. rgb is indexed by ThemeSlot, and a -1 entry leaves that slot for
// deriveThemeColors.
struct Palette {
    const char* name;
    bool dark;
    std::array<int32_t, slotCount> rgb;  // -1: not written by the fill
    double shadowAlpha;
    double shadowSoftAlpha;
    // Written straight to derivedScrollThumb, one of the two derived slots that no kDerivedFrom
    // row sets.
    int32_t scrollThumb;
    double overlayAlpha;
    // Blend weights for tintColor's levels 0 to 3.
    std::array<double, 4> tints;
    Color overlayTint;
    int32_t neutralMid;
};

// A palette's colours in the slots' order; a std::array would take a list
// one short and leave the new slot black.
template <size_t N>
constexpr std::array<int32_t, slotCount> slotColors(const int32_t (&rgb)[N])
{
    // Taking a reference to a C array lets N be the list's true length, so a list one short or one
    // long fails here instead of being zero-filled.
    static_assert(N == slotCount,
        "each palette in ui/theme.cpp lists one colour per ThemeSlot, in the slots' order "
        "(-1 for a slot deriveThemeColors sets)");
    std::array<int32_t, slotCount> colors{};
    std::copy(std::begin(rgb), std::end(rgb), colors.begin());
    return colors;
}

const Palette kLight = {
    "Light",
    false,
    slotColors({0xf9fafc, 0xffffff, 0xffffff, 0xedeff1, 0xf2f4f6, 0xf9fafc, 0xe3e5e7, 0xdbdee2, 0x23272c, 0x5f646a,
        0x8d939a, -1, 0x2a68b7, 0x1059ac, -1, 0x2a68b7, 0xe2f0ff, -1, 0x21763c, 0x09672e, 0xbd3838, 0xac262a, 0xaa6a00,
        0xecf9ee, 0xfff4f2, 0xeac8c4, 0xfff6e3, 0x0f162c, 0x141e3c, 0x378450, 0xad6351, 0xad7b3d, 0x4378ad, 0x2e828b,
        0x8160a5, 0xa55d96, 0x368c74, 0x657b3d, 0x868d95, 0x6e6d94}),
    0.4,
    0.28,
    0xced1d5,
    0.13,
    {0.01, 0.02, 0.04, 0.06},
    {float(20 / 255.0), float(30 / 255.0), float(60 / 255.0), 0.06f},
    0x606469,
};

const Palette kDark = {
    "Dark",
    true,
    slotColors({0x101316, 0x1c1e22, 0x23272b, 0x0b0d11, 0x2b2e33, 0x16191c, 0x303338, 0x393d44, 0xdbdee3, 0xa1a5ab,
        0x767b80, -1, 0x4687db, 0x5897e9, -1, 0x7aadf2, 0x182e4b, -1, 0x62bb78, 0x73cb87, 0xf2716a, 0xff8179, 0xe5a14b,
        0x152318, 0x2c1a18, 0x643a37, 0x2e1e0a, 0x000000, 0x000000, 0x57a26d, 0xce816e, 0xcd995c, 0x6197cd, 0x4fa0a9,
        0x9f7dc5, 0xc67bb6, 0x57aa92, 0x83995b, 0x9aa0ad, 0xa0a0c9}),
    0.55,
    0.6,
    0x3f4348,
    0.22,
    {0.02, 0.04, 0.07, 0.09},
    {1, 1, 1, 0.07f},
    0x9aa0ad,
};

struct DerivedCopy {
    ThemeDerivedSlot slot;
    ThemeSlot from;
};

// The derived slots that copy a base slot; derivedScrollTrack and
// derivedScrollThumb are the two that do not.
// clang-format off
constexpr DerivedCopy kDerivedFrom[] = {
    {derivedBackground, slotBackground},
    {derivedSurface, slotSurface},
    {derivedDivider, slotShadeStrong},
    {derivedRaised, slotRaised},
    {derivedTextAlt, slotText},
    {derivedText, slotText},
    {derivedTextSecondary, slotTextSecondary},
    {derivedTextTertiary, slotTextTertiary},
    {derivedFieldFill, slotSurface},
    {derivedFieldBorder, slotBorder},
    {derivedFieldBorderHover, slotTextTertiary},
    {derivedAccentBackground, slotAccentBackground},
    {derivedFieldFocus, slotAccent},
    {derivedMenuHover, slotHover},
    {derivedSelection, slotAccentBackground},
    {derivedSelectionText, slotText},
    {derivedMenuFill, slotRaised},
    {derivedMenuBorder, slotBorder},
    {derivedScrollThumbHover, slotTextTertiary},
    {derivedBackgroundDeep, slotBackgroundDeep},
    {derivedSurfaceAlt, slotSurface},
    {derivedTooltipFill, slotText},
    {derivedTooltipText, slotSurface},
    {derivedDanger, slotDanger},
    {derivedSuccess, slotSuccess},
};

struct MetricSize {
    ThemeMetric metric;
    double size;  // dp
};

// Sizes in dp; deriveThemeColors stores them in metrics as they are, unscaled.
constexpr MetricSize kMetrics[] = {
    {metricFontSize, 13},
    {metricSmallFontSize, 11},
    {metricTitleFontSize, 16},
    {metricRowHeight, 32},
    {metricSmallRowHeight, 26},
    {metricCornerRadius, 9},
    {metricSpacing, 8},
    {metricWindowPadding, 12},
    {metricCompactButtonHeight, 30},
    {metricToolbarHeight, 58},
    {metricHeaderButtonHeight, 34},
    {metricScrollbarWidth, 8},
    {metricIconSize, 18},
    {metricSmallCornerRadius, 3},
    {metricFieldPadding, 6},
    {metricPopupPadding, 4},
    {metricPopupMargin, 2},
    {metricScrollThumbInset, 2},
};
// clang-format on

// Each key of an enum of `count` values written by exactly one row, but for
// `skipped` keys that no row writes: a key left out or named twice fails.
template <size_t count, class Row, size_t N, class Key>
constexpr bool coversOnce(const Row (&rows)[N], Key Row::*key, size_t skipped)
{
    std::array<int, count> seen{};
    for (const Row& row : rows) {
        // A key outside the enum fails at once, before it could index past the end of seen.
        if (size_t(row.*key) >= count)
            return false;
        ++seen[size_t(row.*key)];
    }
    size_t once = size_t(std::count(seen.begin(), seen.end(), 1));
    // Both tests are needed. The count of keys seen exactly once catches gaps and duplicates, and
    // the N test rules out extra rows. With count 5 and skipped 1, four rows naming four distinct
    // keys pass, while four rows naming one key twice leave only two keys seen once and fail.
    return once == count - skipped && N == count - skipped;
}
static_assert(coversOnce<derivedSlotCount>(kDerivedFrom, &DerivedCopy::slot, 2),
    "every ThemeDerivedSlot but the scroll track and thumb needs one row, its base slot, in kDerivedFrom "
    "(ui/theme.cpp)");
static_assert(coversOnce<metricCount>(kMetrics, &MetricSize::metric, 0),
    "every ThemeMetric needs one row, its size, in kMetrics (ui/theme.cpp)");

void fill(Theme& t, const Palette& p)
{
    // Building into a fresh Theme means the fields the palette leaves alone get the type's
    // defaults, not values kept from the theme being replaced.
    Theme fresh;
    fresh.name = p.name;
    fresh.dark = p.dark;
    for (size_t i = 0; i < slotCount; ++i)
        if (p.rgb[i] >= 0)
            fresh.base[i] = hexColor(p.rgb[i], 1.0);
    // The shadow slots take their colour from the palette list but their alpha from these fields,
    // overriding the 1.0 set in the loop.
    fresh.base[slotShadow].a = float(p.shadowAlpha);
    fresh.base[slotShadowSoft].a = float(p.shadowSoftAlpha);
    fresh.derived[derivedScrollThumb] = hexColor(p.scrollThumb, 1.0);
    fresh.overlayAlpha = p.overlayAlpha;
    fresh.tintLevels = p.tints;
    fresh.overlayTint = p.overlayTint;
    fresh.neutralMid = hexColor(p.neutralMid, 1.0);
    // Must come after the palette writes, because the derived copies read the base slots just
    // filled.
    deriveThemeColors(fresh);
    t = std::move(fresh);
}

}  // namespace

void fillLightTheme(Theme& t) { fill(t, kLight); }

void fillDarkTheme(Theme& t) { fill(t, kDark); }

void deriveThemeColors(Theme& t)
{
    // The pressed accent reuses the hover accent, so the two states look alike.
    t.base[slotAccentPressed] = t.base[slotAccentHover];
    t.base[slotContrastLight] = colorWhite;
    t.base[slotContrastLight2] = colorWhite;
    // Each call recopies every table row from the current base slots. A caller that edits base
    // colours and calls this again gets matching derived slots, while derivedScrollThumb keeps its
    // value.
    for (const DerivedCopy& c : kDerivedFrom)
        t.derived[c.slot] = t.base[c.from];
    t.derived[derivedScrollTrack] = colorTransparent;
    for (const MetricSize& m : kMetrics)
        t.metrics[m.metric] = m.size;
}

Color tintColor(const Theme& t, int32_t level)
{
    // Levels outside 0 to 3 clamp to the ends: level 7 uses tintLevels[3], which in the light
    // palette is a 0.06 blend from surface toward accent.
    size_t i = size_t(std::clamp(level, 0, 3));
    return lerpColor(t.base[slotSurface], t.base[slotAccent], t.tintLevels[i]);
}

Color withOverlayAlpha(const Theme& t, Color c) { return withAlpha(c, t.overlayAlpha); }

}  // namespace qm
