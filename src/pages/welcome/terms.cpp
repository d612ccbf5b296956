/*
 * Decides at start whether the legal page is due, draws that page over the whole window on each
 * frame while it is due, and records acceptance. Acceptance is the string version|terms date kept
 * in the settings, along with the time of acceptance in seconds since the epoch, so a change to
 * either part makes decideLegalPage show the page again. The page shows the terms and privacy
 * sections of the shared help book through the help view, and a tab control switches between them.
 * acceptLegal clears the due flag and resets that help view. When the book cannot be loaded or
 * lacks either section, the page is dropped for the run and nothing is stored.
 */
#include "pages/welcome/terms.h"

#include <algorithm>
#include <chrono>
#include <ctime>

#include "app/app_text.h"
#include "app/app_version.h"
#include "app/budget_io.h"
#include "app/styled_buttons.h"
#include "app/theme_apply.h"
#include "core/service_host.h"
#include "pages/help/help_view.h"
#include "pages/page_frame.h"
#include "platform/app_window.h"
#include "platform/render/primitives.h"
#include "ui/spacing.h"
#include "ui/wrap.h"

namespace qm {

namespace {

// Upper bound on the column width, passed to pageColumn.
constexpr double kMostWidthDp = 860;
constexpr double kPhoneTopDp = 14;
constexpr double kDesktopTopDp = 28;
constexpr double kPhoneBottomDp = 14;
constexpr double kDesktopBottomDp = 24;
constexpr double kPhoneIconDp = 32;
constexpr double kDesktopIconDp = 40;
constexpr double kPhoneTitleTextDp = 17;
constexpr double kDesktopTitleTextDp = 20;
constexpr double kIntroTextDp = 13;
constexpr double kIntroLineDp = 20;
// The tab control is at most this wide, or the column width when that is narrower.
constexpr double kMostTabsDp = 340;
// The help document keeps at least this height even when the header and footer leave less room, so
// on a short window the footer is pushed past the bottom edge.
constexpr double kLeastDocumentDp = 120;
constexpr double kNoteTextDp = 12;
constexpr double kNoteLineDp = 18;
constexpr double kMostAgreeDp = 180;
constexpr double kWebButtonPadDp = 24;  // both sides of its label together

// Second half of the stamp; changing it makes every stored acceptance stale.
constexpr std::string_view kTermsDate = "2026-11-03";

// "1.2.0-rc1" reads "1.2.0 RC1".
std::string rcText(std::string_view version)
{
    std::string out;
    for (std::size_t i = 0; i < version.size(); ++i) {
        // On a match, i moves to the 'c' and the loop's ++i steps past it, so the three characters
        // "-rc" become " RC" and the number after them is copied unchanged.
        if (version.substr(i).starts_with("-rc")) {
            out += " RC";
            i += 2;
        } else {
            out += version[i];
        }
    }
    return out;
}

// Help-book indices of the two anchored sections and of the pages they sit on; -1 marks a section
// without a page.
struct LegalSections {
    int32_t terms = -1;
    int32_t privacy = -1;
    int32_t termsPage = -1;
    int32_t privacyPage = -1;
};

// The two sections and their pages; nothing when the book lacks either.
std::optional<LegalSections> legalSections(AppState& state)
{
    std::shared_ptr<HelpBook> book;
    // Running out of memory is passed on to the caller; any other failure to load the book only
    // means the page cannot be shown.
    try {
        book = sharedHelpBook(state);
    } catch (const std::bad_alloc&) {
        throw;
    } catch (const std::exception&) {
        return std::nullopt;
    }
    LegalSections s;
    s.terms = findHelpAnchor(*book, "terms");
    s.privacy = findHelpAnchor(*book, "privacy");
    if (s.terms < 0 || s.privacy < 0)
        return std::nullopt;
    // A missing page is kept as -1 rather than failing, so drawLegalPage can still compare the
    // current page against it.
    s.termsPage = helpSectionPage(*book, s.terms).value_or(-1);
    s.privacyPage = helpSectionPage(*book, s.privacy).value_or(-1);
    return s;
}

// Draws each line in its own row, lineHeight apart, starting at y; the caller then advances its
// own y by lines.size() * lineHeight.
void drawLines(AppState& state, const std::vector<std::string>& lines, double x, double y, double width, double size,
    double lineHeight, Color color)
{
    for (const std::string& line : lines) {
        drawText(state, line, {x, y, width, lineHeight}, {.size = size, .color = color});
        y += lineHeight;
    }
}

}  // namespace

std::string legalStamp() { return std::string(kAppVersion) + "|" + std::string(kTermsDate); }

// The comparison is on the exact string, so a stamp from any other build version or terms date
// never matches.
bool legalStampMatches(std::string_view stored) { return stored == legalStamp(); }

void decideLegalPage(AppState& state, TermsAtStart terms)
{
    // shown forces the page even over a current stamp; whenDue shows it only when the stored stamp
    // differs, which includes an empty one; any other value leaves the page off.
    state.termsDue = terms == TermsAtStart::shown
        || (terms == TermsAtStart::whenDue && !legalStampMatches(state.settings.legalAccepted));
}

void acceptLegal(AppState& state)
{
    state.settings.legalAccepted = legalStamp();
    // Stored as fractional seconds since the epoch; legalAcceptedLabel truncates this back to a
    // time_t.
    state.settings.legalAcceptedAt =
        std::chrono::duration<double>(std::chrono::system_clock::now().time_since_epoch()).count();
    saveSettings(state);
    state.termsDue = false;
    // The legal page drives the shared help view, so its section, scroll and history are reset to
    // the first section before the program resumes.
    HelpViewState& view = helpView(state);
    view.currentSection = 0;
    view.scroll = 0;
    view.pendingSection = -1;
    view.backStack.clear();
    view.forwardStack.clear();
    state.framesOnPage = 0;
    requestAppRedraw(state);
}

std::string legalAcceptedLabel(const AppState& state)
{
    const Settings& s = state.settings;
    // The negated comparison also rejects NaN, not only zero and negative times.
    if (s.legalAccepted.empty() || !(s.legalAcceptedAt > 0))
        return "";
    static constexpr const char* months[] = {"January", "February", "March", "April", "May", "June", "July", "August",
        "September", "October", "November", "December"};
    std::time_t when = std::time_t(s.legalAcceptedAt);
    std::tm local{};
    if (!localtime_r(&when, &local))
        return "";
    // The version is what comes before the '|'; a stored value without one is taken whole.
    std::string version = s.legalAccepted.substr(0, s.legalAccepted.find('|'));
    // tm_mon runs from 0 to 11 and indexes the months table; tm_year counts from 1900.
    return "You accepted them on " + std::to_string(local.tm_mday) + " " + months[local.tm_mon] + " "
        + std::to_string(local.tm_year + 1900) + ", in version " + rcText(version) + ".";
}

void drawLegalPage(AppState& state, const Rect& rect)
{
    UiContext& ui = *state.ui;
    const Theme& t = ui.theme;
    fillRect(*state.renderer, rect, t.base[slotBackground]);
    // Looked up on every frame, so a book that fails to load ends the page on the first frame it
    // is drawn.
    std::optional<LegalSections> sections = legalSections(state);
    if (!sections) {
        // Without its texts the page cannot be accepted honestly: it is
        // left out this run, and nothing is stored.
        state.termsDue = false;
        requestAppRedraw(state);
        return;
    }
    HelpViewState& view = helpView(state);
    std::shared_ptr<HelpBook> book = sharedHelpBook(state);
    // When the help view is on any other page, it is moved to the terms section, so the page
    // always opens on one of its two texts.
    int32_t page = helpSectionPage(*book, view.currentSection).value_or(-1);
    if (page != sections->termsPage && page != sections->privacyPage) {
        openHelpSection(state, sections->terms, false);
        page = sections->termsPage;
    }

    const bool narrow = state.compact;
    const PageColumn column = pageColumn(state, rect, kMostWidthDp);
    double width = column.w;
    double x = column.x;
    double y = rect.y + dp(ui, narrow ? kPhoneTopDp : kDesktopTopDp);
    double icon = dp(ui, narrow ? kPhoneIconDp : kDesktopIconDp);
    if (state.windowIcon)
        drawTextureRect(*state.renderer, *state.windowIcon, {x, y, icon, icon}, colorWhite, 0, 0, 1, 1);
    // A first run is welcomed and a new version or new terms announced; asked
    // for with these terms accepted, the page only shows them again.
    bool first = state.settings.legalAccepted.empty();
    bool current = legalStampMatches(state.settings.legalAccepted);
    std::string title = first ? "Welcome to Quenmark"
        : current             ? "Terms of Use and Privacy Policy"
                              : "Updated to version " + rcText(kAppVersion);
    drawText(state, title, {x + icon + dp(ui, kSpaceLarge), y, std::max(0.0, width - icon - dp(ui, kSpaceLarge)), icon},
        {.size = dp(ui, narrow ? kPhoneTitleTextDp : kDesktopTitleTextDp),
            .color = t.base[slotText],
            .face = TextFace::bold});
    y += icon + dp(ui, kSpaceRoomy);

    std::string intro = first ? "Please read the Terms of Use and the Privacy Policy and accept them to start."
        : current
        ? "You have already accepted them for this version. Read them again here, and choose I agree to go on."
        : "Please read the Terms of Use and the Privacy Policy for this version and accept them to go on.";
    std::vector<std::string> introLines = wrapText(ui, intro, width, dp(ui, kIntroTextDp));
    drawLines(state, introLines, x, y, width, dp(ui, kIntroTextDp), dp(ui, kIntroLineDp), t.base[slotText]);
    y += double(introLines.size()) * dp(ui, kIntroLineDp) + dp(ui, kSpaceBase);

    // The privacy tab is selected only when the current page is the privacy page and not also the
    // terms page; when both sections share one page, the terms tab is selected.
    int32_t selected = page == sections->privacyPage && page != sections->termsPage ? 1 : 0;
    double row = rowHeight(ui);
    if (segmentedControl(state, "legal-tab", selected, {"Terms of Use", "Privacy Policy"},
            {x, y, std::min(dp(ui, kMostTabsDp), width), row}))
        openHelpSection(state, selected == 1 ? sections->privacy : sections->terms, false);
    y += row + dp(ui, kSpaceRoomy);

    std::string host(serviceLabel);
    std::string note = "Choosing I agree accepts both. They are also under Help and Account, and at " + host
        + "/terms and " + host + "/privacy.";
    std::vector<std::string> noteLines = wrapText(ui, note, width, dp(ui, kNoteTextDp));
    // The footer's height (note lines, a gap, the button row and the bottom margin) is worked out
    // before drawing, so the document view can take whatever remains.
    double footer = double(noteLines.size()) * dp(ui, kNoteLineDp) + dp(ui, kSpaceRoomy) + row
        + dp(ui, narrow ? kPhoneBottomDp : kDesktopBottomDp);
    // Example at a scale of 1: a window ending at 800 with y at 200 and a 120 footer leaves 480
    // for the document; if the remainder fell below 120, 120 would be used instead.
    double docHeight = std::max(dp(ui, kLeastDocumentDp), rect.y + rect.h - footer - y);
    helpDocumentView(state, {x, y, width, docHeight});
    y += docHeight + dp(ui, kSpaceRoomy);
    drawLines(state, noteLines, x, y, width, dp(ui, kNoteTextDp), dp(ui, kNoteLineDp), t.base[slotTextSecondary]);
    y += double(noteLines.size()) * dp(ui, kNoteLineDp) + dp(ui, kSpaceRoomy);

    double agreeWidth = std::min(dp(ui, kMostAgreeDp), width);
    std::string webLabel = "Open on " + host;
    const StyledButtonOptions web{.style = buttonLink, .padding = dp(ui, kWebButtonPadDp)};
    double webWidth = buttonWidth(state, webLabel, web);
    bool agreed =
        button(state, "legal-agree", "I agree", {x + width - agreeWidth, y, agreeWidth, row}, {.style = buttonPrimary});
    if (webWidth + dp(ui, kSpaceBase) + agreeWidth <= width
        && button(state, "legal-web", webLabel, {x, y, webWidth, row}, web)) {
        // The address follows the selected tab.
        std::string url(selected == 1 ? privacyPageUrl : termsPageUrl);
        if (!openUrl(url))
            showToast(state, "Could not open " + url, toastError, 6);
    }
    // Acceptance runs after the whole frame is drawn, so the page finishes this frame with the
    // state it started with.
    if (agreed)
        acceptLegal(state);
}

}  // namespace qm
