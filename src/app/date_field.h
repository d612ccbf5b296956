#pragma once
// Entering a date: the user types YYYY-MM-DD in a box or picks a day from a
// month grid that a calendar button opens; when the box is not being edited
// it shows the date in a short readable form. A mistyped date is refused with an error toast
// and never stored: the bound date moves only when the text parses, when a
// day is picked, or when the field is emptied. The refused text stays in the
// box, outlined, and holds the form's action (holdsRefusedText in
// ui/text_edit.h) until it is mended, a day is picked, the owner sets the
// date another way (dropRefusedDate) or the form closes.
#include <string>
#include <string_view>

#include "app/app_state.h"

namespace qm {

struct DateFieldOptions {
    bool disabled = false;
};

// True in the frame the date changed.
bool dateField(
    AppState& state, std::string_view name, Date& date, const Rect& rect, const DateFieldOptions& options = {});
// For a date that may be absent. While hasDate is false, date still holds the
// caller's last date, which seeds the grid's month. True when the date or
// its presence changed.
bool optionalDateField(AppState& state, std::string_view name, Date& date, bool& hasDate, const Rect& rect,
    std::string_view placeholder, const DateFieldOptions& options = {});
// Forgets what field `name` refused, for an owner that set the date another
// way (a button that picks a whole month): the box shows the date again and
// holds its form's action no longer.
void dropRefusedDate(AppState& state, std::string_view name);
// Takes what field `name` holds typed, as the focus leaving it would, for
// an owner whose button acts on the date before the field is drawn (a month
// button stepping from a From typed without Enter): the field then has
// nothing left to write back later in the frame. True when the date changed;
// a text that is no date stays in the field, refused, without a toast.
bool takeTypedDate(AppState& state, std::string_view name, Date& date);
// Draws the month grid of field `name` while its popover is open and
// answers whether a day was chosen; both date fields call it each frame.
bool datePickerMonth(AppState& state, std::string_view name, Date& date, const Rect& anchor);

}  // namespace qm
