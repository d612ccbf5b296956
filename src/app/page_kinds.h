#pragma once
// The program's pages, each listed once: its name (the text of its tab and
// menu rows, and their ids), the value QUENMRK_PAGE takes for it, the icon of
// its phone-menu row, and whether the header offers it as a tab and in its
// menus. What draws a page, and the hooks of what it keeps, are the page
// table's row of the same order (`pages` in app/page_table.h), filled in by
// the pages at start. The check after the table fails to compile when a kind
// lacks its row or a row stands out of the kinds' order.
#include <array>
#include <cstddef>
#include <cstdint>
#include <string_view>

namespace qm {

enum PageKind : uint8_t {
    pageCalendar = 0,
    pageSearch = 1,
    pageReports = 2,
    pageImport = 3,
    pageHelp = 4,
    pageAccount = 5,
    pageWelcome = 6,
    pageCount,  // not a page: how many there are
};

struct PageRow {
    PageKind kind = pageCalendar;
    std::string_view name;        // also the ids "nav-", "nm-" and "pm-" + name
    std::string_view switchName;  // QUENMRK_PAGE's value
    std::string_view icon;        // its phone-menu row's; none for a page off the menus
    bool tab = false;             // a tab of the desktop header
    bool menu = false;            // a row of the page and phone menus
};

// In the order the header shows its tabs and menu rows.
inline constexpr std::array<PageRow, pageCount> pageRows{{
    {.kind = pageCalendar, .name = "Calendar", .switchName = "calendar", .icon = "calendar", .tab = true, .menu = true},
    {.kind = pageSearch, .name = "Search", .switchName = "search", .icon = "search", .tab = true, .menu = true},
    {.kind = pageReports, .name = "Reports", .switchName = "reports", .icon = "chart", .tab = true, .menu = true},
    {.kind = pageImport, .name = "Import", .switchName = "import", .icon = "", .tab = false, .menu = false},
    {.kind = pageHelp, .name = "Help", .switchName = "help", .icon = "help", .tab = true, .menu = true},
    {.kind = pageAccount, .name = "Account", .switchName = "account", .icon = "settings", .tab = false, .menu = true},
    {.kind = pageWelcome, .name = "Welcome", .switchName = "welcome", .icon = "", .tab = false, .menu = false},
}};

// A row left out reads as the calendar's kind at its place, so it fails here
// as a row out of order does.
constexpr bool pageRowsComplete()
{
    for (size_t i = 0; i < pageRows.size(); ++i) {
        const PageRow& row = pageRows[i];
        if (row.kind != i || row.name.empty() || row.switchName.empty() || (row.menu && row.icon.empty()))
            return false;
    }
    return true;
}
static_assert(pageRowsComplete(), "every page kind needs its row, in the kinds' order, named, and a menu row its icon");

// The row of a page kind; pageCount, which names no page, reads as the calendar.
constexpr const PageRow& pageRow(PageKind page) { return pageRows[page < pageCount ? page : pageCalendar]; }

}  // namespace qm
