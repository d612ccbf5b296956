/*
 * Draws the Help page: a bar with Back and Forward, the search field, a Contents toggle on narrow
 * layouts and Start tour off the compact layout, then the panels below it. Off narrow layouts a
 * side panel shows the contents, or the search results while the trimmed search text is non-empty,
 * beside the document view; on narrow layouts one panel shows the results, else the contents while
 * toggled open, else the document. Everything that lasts between frames lives in the HelpViewState
 * from helpView: the current section, both history stacks, the search text, the cached hits and
 * wrapped snippets, and the document's layout and scroll. A click on a contents row or a result,
 * or Enter in the field, goes through openHelpSection; openHelpAnchor first switches to the Help
 * page when another page is shown.
 */
#include "pages/help/help_page.h"

#include <algorithm>
#include <string>
#include <vector>

#include "app/app_text.h"
#include "app/icon_textures.h"
#include "app/navigation.h"
#include "app/page_table.h"
#include "app/styled_buttons.h"
#include "app/theme_apply.h"
#include "core/ascii.h"
#include "core/shown_text.h"
#include "pages/help/help_page_internal.h"
#include "pages/help/help_view.h"
#include "pages/help/help_view_internal.h"
#include "platform/keys.h"
#include "platform/render/primitives.h"
#include "ui/input.h"
#include "ui/label.h"
#include "ui/layout.h"
#include "ui/scroll_area.h"
#include "ui/spacing.h"
#include "ui/text_edit.h"
#include "ui/widget_id.h"
#include "ui/wrap.h"

namespace qm {

namespace {

// The most hits one query asks searchHelpBook for.
constexpr int32_t kMaxHits = 60;

// The bar of Back, Forward, the search field and Start tour.
constexpr double kPhonePadDp = 10;
constexpr double kDesktopPadDp = 24;
constexpr double kPhoneTopDp = 10;
constexpr double kDesktopTopDp = 18;
// Below this width, or on the compact layout, the contents leave the side panel and sit behind the
// Contents button in the single panel.
constexpr double kNarrowBelowDp = 760;
constexpr double kHistoryGapDp = 2;
constexpr double kTourButtonPadDp = 18;  // around the tour button's label and icon
// The tour button is sized for its label at this size, though the label draws
// at a plain button's: sized at that, it would be a few pixels wider at 2x.
constexpr double kTourSizingTextDp = 12.5;
// The search icon sits inside the field's right end and is drawn only while the field is empty.
constexpr double kSearchIconDp = 16;
constexpr double kSearchIconRightDp = 26;
constexpr double kSearchIconTopDp = 9;
// The panels under the bar.
constexpr double kLeastPanelDp = 60;
// The side panel is 26% of the page's width held between these bounds: at a scale of 1, 1000 px
// gives 260, and 1500 px gives 390, held to 290.
constexpr double kLeastSideDp = 200;
constexpr double kMostSideDp = 290;
constexpr double kSideGapDp = 14;
// A heading counts as read once it is this far above the view's top edge.
constexpr double kReadLineDp = 24;
// Rows of the contents and of the results.
constexpr double kRowRadiusDp = 8;
// The text sits this far inside a row, and its box is this much narrower than the row.
constexpr double kRowTextInsetDp = kSpaceRoomy;
constexpr double kRowTextBoxCutDp = 12;
constexpr double kTitleTextDp = 13;
constexpr double kTopicRowDp = 30;
constexpr double kSectionIndentDp = 14;
constexpr double kSectionRowDp = 26;
constexpr double kSectionTextDp = 12.5;
constexpr double kMessageTextDp = 13;
// A result: its title, its page's name below it, then up to two lines of
// the text around the words found.
constexpr double kResultHeadDp = 40;
constexpr double kResultTitleTopDp = 4;
constexpr double kResultTitleDp = 18;
constexpr double kPageNameTopDp = 21;
constexpr double kPageNameDp = 14;
constexpr double kPageNameTextDp = 11;
constexpr double kSnippetTopDp = 36;
constexpr double kSnippetLineDp = 16;
constexpr double kSnippetTextDp = 11.5;
// Snippets wrap to the results panel's width less this.
constexpr double kSnippetWidthCutDp = 30;

// A marked row takes the accent fill whether or not it is hovered; a row that is neither draws no
// fill.
void rowBackground(AppState& state, const Rect& row, bool marked, bool hovered)
{
    const Theme& t = state.ui->theme;
    if (marked)
        fillRoundRect(*state.renderer, row, dp(state, kRowRadiusDp), t.base[slotAccentBackground]);
    else if (hovered)
        fillRoundRect(*state.renderer, row, dp(state, kRowRadiusDp), t.base[slotHover]);
}

// Back and Forward move one section between the stacks; neither empties the other.
void stepHistory(AppState& state, std::vector<int32_t>& from, std::vector<int32_t>& to)
{
    // With the back stack [3, 7] and section 9 open, Back pushes 9 onto the forward stack, opens 7
    // and leaves [3]; an empty source stack changes nothing.
    HelpViewState& view = helpView(state);
    if (from.empty())
        return;
    to.push_back(view.currentSection);
    view.currentSection = from.back();
    from.pop_back();
    // The new section is also set as pending, and the contents panel is closed.
    view.pendingSection = view.currentSection;
    view.contentsOpen = false;
    requestAppRedraw(state);
}

// Hits are cached against the exact query string, so retyping the same text runs no new search;
// searchesRun counts each search actually run.
const std::vector<HelpSearchHit>& resultsFor(AppState& state, const std::string& query)
{
    HelpViewState& view = helpView(state);
    if (query != view.resultsQuery) {
        view.results = searchHelpBook(view.book.get(), query, kMaxHits);
        view.resultsQuery = query;
        ++view.searchesRun;
    }
    return view.results;
}

}  // namespace

// Gives the last section of the current section's page whose heading block lies at or above the
// read line, which is scroll + 24 dp; with headings at 0, 400 and 900 and a scroll of 390 at scale
// 1, the line is 414 and the second heading wins. The page's first section is the default, and a
// section that belongs to no page is returned unchanged. The layout passed must be that page's.
int32_t currentHelpHeading(AppState& state, const DocLayout& layout, double scroll)
{
    HelpViewState& view = helpView(state);
    const HelpBook& book = *view.book;
    const std::optional<int32_t> page = helpSectionPage(book, view.currentSection);
    if (!page)
        return view.currentSection;
    const HelpPage& p = book.pages[size_t(*page)];
    const double line = scroll + dp(state, kReadLineDp);
    int32_t found = p.firstSection;
    for (int32_t s = p.firstSection; s <= p.lastSection; ++s)
        if (laidOutBlockY(layout, book.sections[size_t(s)].headingBlock) <= line)
            found = s;
    return found;
}

// Lays out one row per page plus a row for each later level-1 heading of the page, and under the
// topic being read only its level-2 sections.
void helpContentsList(AppState& state, const Rect& rect, int32_t currentHeading)
{
    UiContext& ui = *state.ui;
    HelpViewState& view = helpView(state);
    std::shared_ptr<HelpBook> book = view.book;
    const Theme& t = ui.theme;
    beginScrollArea(ui, "helptoc", rect);
    addSpace(ui, dp(state, kSpaceSmall));
    // -1 when the current section belongs to no page, so no topic is current and nothing expands.
    const int32_t currentPage = helpSectionPage(*book, view.currentSection).value_or(-1);
    const int32_t sections = int32_t(book->sections.size());
    // The level-1 topic being read: the last one at or above the heading.
    int32_t currentTopic = -1;
    if (currentPage >= 0) {
        const HelpPage& page = book->pages[size_t(currentPage)];
        currentTopic = page.firstSection;
        // The bound stops at the heading being read, so a later topic never becomes current before
        // it is reached.
        for (int32_t s = page.firstSection; s <= std::min(currentHeading, page.lastSection); ++s)
            if (s >= 0 && s < sections && book->sections[size_t(s)].level <= 1)
                currentTopic = s;
    }
    // Clicks are only noted here and acted on after the scroll area ends.
    int32_t open = -1;
    for (size_t c = 0; c < book->pages.size(); ++c) {
        const HelpPage& page = book->pages[c];
        const bool hasSections = page.lastSection >= page.firstSection;
        // Every level-1 heading of a file is a topic of its own; the first
        // one (or the page's title, when it has no sections) keeps the
        // page's row.
        for (int32_t topic = page.firstSection; topic <= std::max(page.firstSection, page.lastSection); ++topic) {
            const bool first = topic == page.firstSection;
            if (!first && (topic >= sections || book->sections[size_t(topic)].level > 1))
                continue;
            const Rect row = nextLayoutRect(ui, dp(state, kTopicRowDp), 0);
            // "htc<page>" is the page's row and "htc<page>-<topic>" a later topic's, which keeps
            // every row's id distinct.
            std::string id = "htc" + std::to_string(c);
            if (!first)
                id.append(1, '-').append(std::to_string(topic));
            InteractResult res = interact(ui, widgetId(ui, id), row, mouseLeft);
            const bool isCurrent = hasSections && topic == currentTopic;
            // The topic row is filled only while the heading being read is the topic itself; while
            // a section under it is read, the topic shows only in the link colour.
            rowBackground(state, row, isCurrent && currentHeading == topic, res.hovered);
            const std::string& title = first || !hasSections ? page.title : book->sections[size_t(topic)].title;
            const double size = dp(state, kTitleTextDp);
            drawText(state, elideText(state, title, row.w - dp(state, 2 * kRowTextInsetDp), size, TextFace::semibold),
                {row.x + dp(state, kRowTextInsetDp), row.y, row.w - dp(state, kRowTextBoxCutDp), row.h},
                {.size = size, .color = isCurrent ? t.base[slotLink] : t.base[slotText], .face = TextFace::semibold});
            // A page without sections has no section to open, so a click on its row does nothing.
            if (res.clicked && hasSections)
                open = topic;
            if (!isCurrent)
                continue;
            // Walks on to the next level-1 heading, listing level-2 sections and skipping deeper
            // ones.
            for (int32_t s = topic + 1; s <= page.lastSection; ++s) {
                const HelpSection& section = book->sections[size_t(s)];
                if (section.level <= 1)
                    break;  // the next topic
                if (section.level != 2)
                    continue;
                // Indenting only around nextLayoutRect makes just this row start further in.
                indent(ui, dp(state, kSectionIndentDp));
                const Rect sub = nextLayoutRect(ui, dp(state, kSectionRowDp), 0);
                unindent(ui, dp(state, kSectionIndentDp));
                InteractResult sr = interact(ui, widgetId(ui, "hts" + std::to_string(s)), sub, mouseLeft);
                // A deeper heading being read marks the level-2 section above it.
                int32_t k = currentHeading;
                while (k > s && k < sections && book->sections[size_t(k)].level >= 3)
                    --k;
                const bool marked = k == s;
                rowBackground(state, sub, marked, sr.hovered);
                const double subSize = dp(state, kSectionTextDp);
                const TextFace face = marked ? TextFace::semibold : TextFace::regular;
                drawText(state, elideText(state, section.title, sub.w - dp(state, 2 * kRowTextInsetDp), subSize, face),
                    {sub.x + dp(state, kRowTextInsetDp), sub.y, sub.w - dp(state, kRowTextBoxCutDp), sub.h},
                    {.size = subSize, .color = marked ? t.base[slotText] : t.base[slotTextSecondary], .face = face});
                if (sr.clicked)
                    open = s;
            }
        }
    }
    addSpace(ui, dp(state, kSpaceSmall));
    endScrollArea(ui, "helptoc");
    // Opening from the contents drops any words kept from a search, so the section is shown
    // without them highlighted.
    if (open >= 0) {
        view.highlightWords.clear();
        openHelpSection(state, open, true);
    }
}

namespace {

// Wrapping every snippet is most of what a frame of results costs, so the
// lines are kept until the query, the width or the text size changes.
const std::vector<std::vector<std::string>>& wrappedSnippets(AppState& state, double width, double size)
{
    // A change in the number of hits also rewraps, so snippetLines always has one entry per hit,
    // indexed like the hits; an empty snippet gets no lines.
    HelpViewState& view = helpView(state);
    if (view.snippetQuery != view.resultsQuery || view.snippetWidth != width || view.snippetSize != size
        || view.snippetLines.size() != view.results.size()) {
        view.snippetLines.clear();
        for (const HelpSearchHit& hit : view.results)
            view.snippetLines.push_back(
                hit.snippet.empty() ? std::vector<std::string>{} : wrapText(*state.ui, hit.snippet, width, size));
        view.snippetQuery = view.resultsQuery;
        view.snippetWidth = width;
        view.snippetSize = size;
    }
    return view.snippetLines;
}

}  // namespace

void helpSearchResults(AppState& state, const Rect& rect, const std::string& query)
{
    UiContext& ui = *state.ui;
    HelpViewState& view = helpView(state);
    std::shared_ptr<HelpBook> book = view.book;
    const std::vector<HelpSearchHit>& hits = resultsFor(state, query);
    const Theme& t = ui.theme;
    const Rect visible = beginScrollArea(ui, "helpresults", rect);
    addSpace(ui, dp(state, kSpaceSmall));
    // The message is shown above an empty list; the loop below then draws nothing.
    if (hits.empty()) {
        indent(ui, dp(state, kRowTextInsetDp));
        wrappedLabel(ui, "Nothing found for \"" + shownText(query) + "\".", 1, 0);
        unindent(ui, dp(state, kRowTextInsetDp));
    }
    int32_t open = -1;
    const double snippetSize = dp(state, kSnippetTextDp);
    const auto& snippets = wrappedSnippets(state, rect.w - dp(state, kSnippetWidthCutDp), snippetSize);
    for (size_t i = 0; i < hits.size(); ++i) {
        const HelpSearchHit& hit = hits[i];
        // A hit whose section lies outside the book gets no row; its snippet entry is still
        // skipped by index, so later hits keep their own lines.
        if (hit.section < 0 || size_t(hit.section) >= book->sections.size())
            continue;
        const HelpSection& section = book->sections[size_t(hit.section)];
        const std::vector<std::string>& lines = snippets[i];
        const size_t n = std::min<size_t>(lines.size(), 2);
        const Rect row = nextLayoutRect(ui, dp(state, kResultHeadDp) + double(n) * dp(state, kSnippetLineDp), 0);
        // The row is laid out and hit-tested before the visibility check, so rows out of sight
        // still take their height in the scroll area and hold their ids.
        InteractResult res = interact(ui, widgetIdIndexed(ui, "hres", int64_t(i)), row, mouseLeft);
        if (res.clicked)
            open = hit.section;
        if (row.y > visible.y + visible.h || row.y + row.h < visible.y)
            continue;  // scrolled out of sight
        rowBackground(state, row, hit.section == view.currentSection, res.hovered);
        const double x = row.x + dp(state, kRowTextInsetDp), textW = row.w - dp(state, 2 * kRowTextInsetDp);
        drawText(state, elideText(state, section.title, textW, dp(state, kTitleTextDp), TextFace::semibold),
            {x, row.y + dp(state, kResultTitleTopDp), textW, dp(state, kResultTitleDp)},
            {.size = dp(state, kTitleTextDp), .color = t.base[slotText], .face = TextFace::semibold});
        drawText(state,
            elideText(
                state, book->pages[size_t(section.page)].title, textW, dp(state, kPageNameTextDp), TextFace::regular),
            {x, row.y + dp(state, kPageNameTopDp), textW, dp(state, kPageNameDp)},
            {.size = dp(state, kPageNameTextDp), .color = t.base[slotLink]});
        for (size_t k = 0; k < n; ++k) {
            std::string text = lines[k];
            // With more than two wrapped lines the second ends in an ellipsis, elided to fit the
            // row.
            if (k == 1 && lines.size() > 2)
                text = elideText(state, text + " \u2026", textW, snippetSize, TextFace::regular);
            drawText(state, text,
                {x, row.y + dp(state, kSnippetTopDp) + double(k) * dp(state, kSnippetLineDp), textW,
                    dp(state, kSnippetLineDp)},
                {.size = snippetSize, .color = t.base[slotTextSecondary]});
        }
    }
    addSpace(ui, dp(state, kSpaceSmall));
    endScrollArea(ui, "helpresults");
    // A result keeps the query's words to highlight, then clears the search text so the panel goes
    // back to the contents.
    if (open >= 0) {
        view.highlightWords = splitSearchWords(query);
        openHelpSection(state, open, true);
        view.searchText.clear();
    }
}

void helpPage(AppState& state, const Rect& rect)
{
    UiContext& ui = *state.ui;
    std::shared_ptr<HelpBook> book = sharedHelpBook(state);
    HelpViewState& view = helpView(state);
    const Theme& t = ui.theme;
    // Without sections only this message is drawn: no bar, no search and no shortcuts.
    if (book->sections.empty()) {
        drawText(state, "The help is not available in this build.", rect,
            {.size = dp(state, kMessageTextDp), .color = t.base[slotTextSecondary], .align = TextAlign::centre});
        return;
    }
    // A current section outside the book falls back to the first.
    if (view.currentSection < 0 || size_t(view.currentSection) >= book->sections.size())
        view.currentSection = 0;

    const double p = dp(state, state.compact ? kPhonePadDp : kDesktopPadDp);
    const double top = rect.y + dp(state, state.compact ? kPhoneTopDp : kDesktopTopDp);
    const double h = rowHeight(ui);
    const bool narrow = state.compact || rect.w < dp(state, kNarrowBelowDp);

    // Back and Forward are square buttons one row high; the buttons on the right are placed
    // leftwards from the padding, each moving `right` in before the field takes what is left.
    const Rect back{rect.x + p, top, h, h};
    if (iconOnlyButton(
            state, "help-back", "chevron_left", back, {.tooltip = "Back", .disabled = view.backStack.empty()}))
        stepHistory(state, view.backStack, view.forwardStack);
    const Rect forward{back.x + h + dp(state, kHistoryGapDp), top, h, h};
    if (iconOnlyButton(
            state, "help-fwd", "chevron_right", forward, {.tooltip = "Forward", .disabled = view.forwardStack.empty()}))
        stepHistory(state, view.forwardStack, view.backStack);

    const double searchX = forward.x + h + dp(state, kSpaceBase);
    double right = rect.x + rect.w - p;
    if (narrow) {
        // Toggling the contents clears the search text and its highlights, since any search text
        // would otherwise keep the results in the panel.
        if (iconOnlyButton(state, "help-toc", "list", {right - h, top, h, h},
                {.tooltip = "Contents", .look = view.contentsOpen ? IconButtonLook::accent : IconButtonLook::plain})) {
            view.searchText.clear();
            view.highlightWords.clear();
            view.contentsOpen = !view.contentsOpen;
        }
        right -= h + dp(state, kSpaceBase);
    }
    if (!state.compact) {
        const double width = buttonWidth(state, "Start tour",
            {.icon = "tour", .fontSize = dp(state, kTourSizingTextDp), .padding = dp(state, kTourButtonPadDp)});
        if (button(state, "help-tour", "Start tour", {right - width, top, width, h}, {.icon = "tour"}))
            startTour(state);
        right -= width + dp(state, kSpaceBase);
    }

    const int64_t fieldId = widgetId(ui, "help-search");
    // On the narrowest windows it yields to the buttons beside it, rather
    // than lie under one, where a press reaches only one of the two.
    const Rect field{searchX, top, std::max(0.0, right - searchX), h};
    const TextEditResult edit = textEdit(ui, fieldId, view.searchText, field, {.placeholder = "Search the help"});
    // The field keeps what is typed to itself until Enter; the results follow
    // every keystroke.
    const std::shared_ptr<TextEditState> typing = textEditState(ui, fieldId);
    if (typing->editing && isFocused(ui, fieldId))
        view.searchText = typing->buffer;
    // Escape empties the search.
    if (edit == editEscape)
        view.searchText.clear();
    if (view.searchText.empty())
        drawAppIcon(*state.renderer, "search",
            {field.x + field.w - dp(state, kSearchIconRightDp), top + dp(state, kSearchIconTopDp),
                dp(state, kSearchIconDp), dp(state, kSearchIconDp)},
            t.base[slotTextTertiary]);

    const std::string query(trimAsciiBlanks(view.searchText));
    // Enter opens the first hit's section with the query's words highlighted and clears the field;
    // a blank query or one with no hits leaves everything as it is.
    if (edit == editEnter && !query.empty()) {
        const std::vector<HelpSearchHit>& hits = resultsFor(state, query);
        if (!hits.empty()) {
            view.highlightWords = splitSearchWords(query);
            openHelpSection(state, hits.front().section, true);
            view.searchText.clear();
        }
    }
    // "?" shows the keyboard shortcuts, as the tour's last card promises;
    // typed into a field (the search, a dialog's over the page) it is text.
    auto question = std::find(ui.typedRunes.begin(), ui.typedRunes.end(), int32_t('?'));
    // Only the first "?" is taken, and only when no field is being edited now or in the last
    // frame, the search field lacks focus and no popup or modal is open.
    if (question != ui.typedRunes.end() && !ui.textEditing && !ui.textEditingLast && ui.focusId != fieldId
        && ui.popupId == 0 && !ui.modalActive && ui.modalWindowIdLast == 0) {
        // Removing the rune keeps anything drawn later from reading it as text.
        ui.typedRunes.erase(question);
        openHelpAnchor(state, "shortcuts");
    }
    // Ctrl+F, the letter's key code counted from keyA, focuses the field and consumes the key so
    // nothing else reacts to it.
    if (keyPressed(ui, uint8_t(keyA + ('f' - 'a')), modControl, false)) {
        setFocus(ui, fieldId);
        consumeKey(ui, uint8_t(keyA + ('f' - 'a')));
        requestAppRedraw(state);
    }

    // The panels start below the bar and are always at least 60 dp high, even when the page is
    // shorter.
    const double y0 = top + h + dp(state, kSpaceRoomy);
    const double height = std::max(dp(state, kLeastPanelDp), rect.y + rect.h - y0 - dp(state, kSpaceRoomy));
    // Read after the Enter handling, so a section opened by Enter shows the contents or the
    // document in this same frame.
    const std::string shown(trimAsciiBlanks(view.searchText));

    int32_t heading = view.currentSection;
    const std::optional<int32_t> page = helpSectionPage(*book, view.currentSection);
    // The cached layout is used only when it belongs to the current section's page; otherwise the
    // current section counts as the one being read.
    if (view.layoutValid && page && view.layoutPage == *page) {
        heading = currentHelpHeading(state, view.layout, view.scroll);
        // The last headings of a page never reach the top of the view: the
        // one opened counts as read while it is in sight.
        const HelpSection& opened = book->sections[size_t(view.currentSection)];
        if (view.currentSection > heading && laidOutBlockY(view.layout, opened.headingBlock) < view.scroll + height)
            heading = view.currentSection;
    }

    if (narrow) {
        const Rect panel{rect.x + p, y0, rect.w - 2 * p, height};
        if (!shown.empty())
            helpSearchResults(state, panel, shown);
        else if (view.contentsOpen)
            helpContentsList(state, panel, heading);
        else
            helpDocumentView(state, panel);
        return;
    }
    // Off narrow layouts the side panel shows the contents unless there is search text, and the
    // document view takes the rest of the width after the gap.
    const double side = std::clamp(0.26 * rect.w, dp(state, kLeastSideDp), dp(state, kMostSideDp));
    const Rect sidePanel{rect.x + p, y0, side, height};
    if (shown.empty())
        helpContentsList(state, sidePanel, heading);
    else
        helpSearchResults(state, sidePanel, shown);
    const double readX = rect.x + p + side + dp(state, kSideGapDp);
    helpDocumentView(state, {readX, y0, rect.x + rect.w - p - readX, height});
}

// An unknown anchor (a negative result) opens the first section; the previous page is recorded
// only when switching from another page.
void openHelpAnchor(AppState& state, std::string_view id)
{
    std::shared_ptr<HelpBook> book = sharedHelpBook(state);
    const int32_t section = findHelpAnchor(*book, id);
    if (state.page != pageHelp) {
        state.previousPage = state.page;
        showPage(state, pageHelp);
    }
    openHelpSection(state, section >= 0 ? section : 0, true);
}

void fillHelpPageTable(PageTable& table)
{
    // Registers helpPage as the Help page's draw function in the page table.
    table.pages[pageHelp].draw = [](AppState& state, const Rect& rect) { helpPage(state, rect); };
}

}  // namespace qm
