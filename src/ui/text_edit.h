#pragma once
// The toolkit's one single-line text field. The caller owns the bound text;
// typing goes to a private buffer that is written back only at Enter or when
// the focus leaves, and only when something was typed; the result says
// which. A field whose owner checks what was typed (a date) may refuse it:
// the text then stays in the field, never in the bound text, and the form
// the field belongs to holds its action until the text is mended, so that a
// click on Save in the very frame the field lets go cannot store the old
// value.
#include <cstdint>
#include <string>
#include <string_view>

#include "ui/context.h"

namespace qm {

enum TextEditResult : uint8_t {
    editNone = 0,
    editFocusLost = 1,  // the changed buffer was written to the bound text
    editEnter = 2,
    editEscape = 3,   // the edit was dropped
    editRefused = 4,  // accepts said no: the bound text is as it was, the field keeps what was typed
};

struct TextEditOptions {
    std::string_view placeholder = {};  // drawn while the field is empty
    bool disabled = false;
    // A double click selects the whole text rather than a word.
    bool selectAllOnClick = false;
    // Drawn as stars, and never copied or cut to the clipboard.
    bool masked = false;
    // A click that gives the field the focus selects its text, as a Tab
    // does, for fields whose text is replaced whole (a one-time code).
    bool selectOnClickFocus = false;
    // Pixels at the field's right end kept free of text, for an icon or
    // button the caller draws there.
    double trailing = 0;
    // Asked when an edit ends with text that differs from the bound text;
    // false refuses it (see editRefused).
    bool (*accepts)(std::string_view typed) = nullptr;
};

TextEditResult textEdit(
    UiContext& ctx, int64_t id, std::string& text, const Rect& rect, const TextEditOptions& options = {});

// Ends an edit of the field now, as the focus leaving it would, with the
// same result: for an owner whose action, taken before the field is drawn,
// must see what was typed there first (a button that steps from it).
// editNone when the field was not being edited.
TextEditResult endTextEdit(UiContext& ctx, int64_t id, std::string& text, const TextEditOptions& options = {});

// Forgets a refused text, for an owner that set the bound text another way
// (a day picked from a grid): the field shows the bound text again.
void dropRefusedText(UiContext& ctx, int64_t id);

// A form takes a mark before it draws its fields and asks at its action
// (a button, Enter in any field) whether one of them holds refused text;
// while one does, the action must do nothing.
struct RefusalMark {
    int32_t fieldsBefore = 0;
};
RefusalMark markRefusals(const UiContext& ctx);
bool holdsRefusedText(const UiContext& ctx, RefusalMark since);

// How a field's frame is drawn this frame.
struct FieldLook {
    bool hovered = false;
    bool focused = false;
    bool disabled = false;
    bool refused = false;  // outlined in the danger colour
};
void drawFieldFrame(UiContext& ctx, const Rect& rect, const FieldLook& look);

}  // namespace qm
