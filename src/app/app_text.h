#pragma once
// Drawing text the way the shell does: pick one of the built-in faces, put
// the text in a box or on a baseline, shorten it with an ellipsis when it is
// too wide, and colour amounts and states by what they mean. Sizes are in
// pixels, already scaled.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "app/app_state.h"
#include "model/ledger.h"

namespace qm {

// The shell's faces: the four sans weights (400, 500, 600, 700) and the
// two mono ones, regular and semibold. Amounts are drawn in the mono faces.
enum class TextFace : uint8_t { regular, medium, semibold, bold, mono, monoSemibold };
// Where a line sits across its box.
enum class TextAlign : uint8_t { left, centre, right };

// How drawText sets a line; fill it by designated initialisers and leave the
// defaults out ({.size = s, .color = c, .face = TextFace::bold}). A style
// that names neither still shows its text: in the theme's body size and
// text colour.
struct TextStyle {
    double size = 0;             // 0 or less: the theme's body size (fontSize)
    std::optional<Color> color;  // unset: the theme's text colour
    TextAlign align = TextAlign::left;
    TextFace face = TextFace::regular;
};

const GlyphAtlasRef& atlasFor(const AppState& state, TextFace face);

// The theme's body size in pixels, unrounded: the kit's fields, menus,
// toasts and buttons set their text at it, where the toolkit's own text
// (fontSize) rounds it to whole pixels.
inline double bodyTextSize(const AppState& state) { return dp(state, state.ui->theme.metrics[metricFontSize]); }

// One line, aligned across the box and centred vertically on the face's
// ascent and descent; never clipped. A text wider than the box is elided to
// the box. Every text drawn or measured here, on one line, reads as a
// message quotes a user's text (shownText, core/shown_text.h): a record's
// name holding a line feed, an escape or a direction override shows the
// same in a table's cell as in a toast.
void drawText(AppState& state, std::string_view text, const Rect& rect, const TextStyle& style);
// A size of 0 or less is the theme's body size, as in a TextStyle.
double measureText(const AppState& state, std::string_view text, double size, TextFace face);
// Draws from a baseline point; returns the advance.
double drawTextAt(AppState& state, std::string_view text, double x, double y, double size, Color color, TextFace face);
// The same in any face, with the text as it is given: a document's run,
// laid out by its own measures, keeps its spaces.
double drawTextAtIn(
    AppState& state, const GlyphAtlasRef& face, std::string_view text, double x, double y, double size, Color color);

// The text, or its longest prefix that fits with "…" after it, cut only
// between characters; empty when not even one character fits.
std::string elideText(const AppState& state, std::string_view text, double maxWidth, double size, TextFace face);
// The text, or its head and tail with "…" between them, as much of both as
// fits, cut only between characters: for a path, whose start says where it
// is and whose end says what it is. Empty when not even the "…" fits.
std::string elideMiddle(const AppState& state, std::string_view text, double maxWidth, double size, TextFace face);
// The start of a text that eliding or drawing it in maxWidth can show; the
// rest never reaches the screen. A label built around a text of any length
// ("Details: " and a statement's name) is built from this, so that it
// copies what can show rather than the whole text.
std::string_view textHead(const AppState& state, std::string_view text, double maxWidth, double size, TextFace face);
// An account, and for a transfer (to not empty) " → " and the account it
// goes to, for a line of maxWidth at size in the regular face. Names may be
// of any length, so each is copied only as far as the line can show; the
// line is not elided.
std::string accountsText(
    const AppState& state, std::string_view account, std::string_view to, double maxWidth, double size);
// The same for a line of a tooltip, which shows no more of it than the
// window's width.
std::string_view tooltipHead(const AppState& state, std::string_view text);

// danger below -0.004, warning below warnBelow, else text.
Color amountColor(const AppState& state, double amount, double warnBelow);
// "#RRGGBB" exactly (either case); anything else gives the fallback.
Color parseHexColor(std::string_view text, Color fallback);
Color categoryColor(const AppState& state, std::string_view categoryName);
Color transactionColor(const AppState& state, const LedgerEntry& entry);

}  // namespace qm
