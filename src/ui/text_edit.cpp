#include "ui/text_edit.h"

#include "codecs/font/cmap.h"
#include "core/utf8.h"
#include "platform/keys.h"
#include "platform/render/primitives.h"
#include "ui/hit_test.h"
#include "ui/input.h"
#include "ui/scroll_area.h"
#include "ui/text_edit_internal.h"
#include "ui/text_measure.h"
#include "ui/text_menu.h"
#include "ui/widget_id.h"

#include <algorithm>
#include <cmath>
#include <new>
#include <optional>

namespace qm {

namespace {

bool isContinuation(char c) { return (uint8_t(c) & 0xC0) == 0x80; }

constexpr uint8_t letterKey(char c) { return uint8_t(keyA + (c - 'a')); }

constexpr double kSelectionInsetDp = 3;  // above and below the selection band
constexpr double kCaretInsetDp = 4;
constexpr double kFocusRingDp = 1.5;

int32_t len(const std::string& s) { return int32_t(s.size()); }

// No glyph's ink reaches further than an em and its bitmap's border to
// either side of its advance: glyphs further off the clip leave it untouched.
double overhang(double size) { return size + 2; }

// The most bytes a frame reads after the view's first code point. A code
// point that shows takes at most four bytes and advances at least a quarter
// pixel, so these hold all a field of that width can show; a longer run of
// code points that do not advance is cut rather than read to its end.
size_t windowBytes(double width, double size) { return size_t(std::max(width, 0.0) + 2 * overhang(size)) * 16; }

// What a field shows, read a piece at a time so that a frame never copies
// or measures the whole of a long text: the text itself, or for a masked
// field one star for each of its bytes (so offsets are the text's).
struct Shown {
    const std::string& text;
    bool masked = false;
    GlyphAtlas& atlas;
    double size = 0;
    size_t most = 0;  // windowBytes of the field
    std::string stars;

    int32_t length() const { return len(text); }
    // Up to `count` bytes from `from`, ending on a code point start. A
    // masked piece is valid until the next call.
    std::string_view piece(int32_t from, size_t count)
    {
        size_t at = size_t(std::clamp(from, 0, length()));
        count = std::min(count, text.size() - at);
        if (masked) {
            stars.assign(count, '*');
            return stars;
        }
        while (count > 0 && at + count < text.size() && isContinuation(text[at + count]))
            --count;
        return std::string_view(text).substr(at, count);
    }
    double width(int32_t from, int32_t to)
    {
        return textWidth(atlas, piece(from, size_t(std::max(0, to - from))), size);
    }
    // The start of the code point before `at`, looking back no further than
    // a code point's length (a run of stray continuation bytes is taken a
    // few bytes at a time).
    int32_t previousStart(int32_t at) const
    {
        int32_t k = std::min(at, length()) - 1, stop = std::max(0, k - 3);
        while (!masked && k > stop && isContinuation(text[size_t(k)]))
            --k;
        return k;
    }
    uint32_t codePointAt(int32_t at) const { return masked ? '*' : decodeUtf8(text, size_t(at)).codePoint; }
    // The latest code point start at or before `end` from which the text up
    // to `end` is at least `room` wide; the start of the text, or `most`
    // bytes back, when none is.
    int32_t startCovering(int32_t end, double room)
    {
        int32_t limit = int32_t(std::max<int64_t>(0, int64_t(end) - int64_t(most)));
        int32_t pixelSize = atlasPixelSize(size);
        // Summed from the right, the total may differ from textWidth's in its
        // last bits, so the measure forward has the last word.
        double total = 0;
        int32_t next = 0, k = end;
        while (k > limit && !(total >= room && width(k, end) >= room)) {
            k = std::max(limit, previousStart(k));
            int32_t g = glyphIndex(*atlas.font, int32_t(codePointAt(k)));
            total += getGlyph(atlas, g, pixelSize).advance;
            if (next != 0)
                total += kerningPixels(atlas, g, next, size);
            next = g;
        }
        return k;
    }
    // The offset nearest to x pixels right of the code point at `from` (x
    // may be negative).
    int32_t offsetAt(int32_t from, double x)
    {
        from = std::clamp(from, 0, length());
        int32_t k = x < 0 ? startCovering(from, -x) : from;
        double base = k < from ? width(k, from) : 0;
        return k + textOffsetAt(atlas, piece(k, size_t(from - k) + most), size, x + base);
    }
};

// The caret offset under the pointer. A masked field lands on the start of
// the character the offset falls in. A drag may take the pointer anywhere in
// the window, so the text is read as far as the window is wide.
int32_t caretFromPointer(UiContext& ctx, const TextEditState& st, double textX, bool masked)
{
    double size = fontSize(ctx);
    Shown shown{st.buffer, masked, *ctx.font, size, windowBytes(ctx.viewWidth, size), {}};
    int32_t k = shown.offsetAt(st.scrollFrom, ctx.pointerX - textX + st.scroll);
    while (masked && k > 0 && k < len(st.buffer) && isContinuation(st.buffer[size_t(k)]))
        --k;
    return k;
}

void copySelection(UiContext& ctx, const TextEditState& st)
{
    int32_t a = std::min(st.caret, st.anchor), b = std::max(st.caret, st.anchor);
    setClipboardText(*ctx.window, st.buffer.substr(size_t(a), size_t(b - a)));
}

void paste(UiContext& ctx, TextEditState& st)
{
    std::string text = getClipboardText(*ctx.window);
    std::erase(text, '\r');
    std::replace(text.begin(), text.end(), '\n', ' ');
    insertText(st, text);
}

bool hasSelection(const TextEditState& st) { return st.caret != st.anchor; }

// What the end of an edit changed, so that a frame dropped after it, before
// the owner was told, can put it back: the next frame then ends the edit
// again, whole, and tells the owner once.
struct EditEnd {
    bool ended = false;
    bool refused = false;  // the field's refusal before the end
    bool wrote = false;    // the bound text as it was is in `before`
    std::string before;
    std::optional<KeyPress> key;  // the key that ended it
};

// The end of an edit by Enter or by leaving (`done`): the buffer is written
// to the bound text unless the owner refuses it. A field that only held the
// keyboard writes nothing: its owner may have set the bound text meanwhile
// (a button that acts before the field is drawn), and the copy the field
// took when the edit began would put the old text back. A refused text
// still counts as typed until it is taken or dropped. The field stays in
// its edit until the bound text holds what was typed: when the owner's
// question or the copy finds no memory, nothing has changed.
TextEditResult endEdit(
    TextEditState& st, std::string& text, const TextEditOptions& options, TextEditResult done, EditEnd& end)
{
    end.ended = true;
    end.refused = st.refused;
    const bool typed = st.refused || st.buffer != st.startedFrom;
    if (!typed || st.buffer == text) {
        st.editing = st.refused = false;
        return done == editEnter ? editEnter : editNone;
    }
    const bool refused = options.accepts && !options.accepts(st.buffer);
    if (!refused) {
        end.before = std::move(text);
        try {
            text = st.buffer;
        } catch (const std::bad_alloc&) {
            text = std::move(end.before);
            throw;
        }
        end.wrote = true;
    }
    st.editing = false;
    st.refused = refused;
    return refused ? editRefused : done;
}

}  // namespace

bool isWordByte(char c)
{
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' || c == '.';
}

void deleteSelection(TextEditState& st)
{
    if (st.caret == st.anchor)
        return;
    int32_t a = std::min(st.caret, st.anchor), b = std::max(st.caret, st.anchor);
    st.buffer.erase(size_t(a), size_t(b - a));
    st.caret = st.anchor = a;
}

void insertText(TextEditState& st, std::string_view s)
{
    deleteSelection(st);
    st.caret = std::clamp(st.caret, 0, len(st.buffer));
    st.buffer.insert(size_t(st.caret), s);
    st.caret += int32_t(s.size());
    st.anchor = st.caret;
}

int32_t prevRuneStart(const std::string& buffer, int32_t pos)
{
    pos = std::min(pos, len(buffer));
    if (pos <= 0)
        return 0;
    int32_t k = pos - 1;
    while (k > 0 && isContinuation(buffer[size_t(k)]))
        --k;
    return k;
}

int32_t nextRuneStart(const std::string& buffer, int32_t pos)
{
    if (pos >= len(buffer))
        return len(buffer);
    int32_t k = std::max(pos, 0) + 1;
    while (k < len(buffer) && isContinuation(buffer[size_t(k)]))
        ++k;
    return k;
}

int32_t prevWordStart(const std::string& buffer, int32_t pos)
{
    int32_t k = std::clamp(pos, 0, len(buffer));
    while (k > 0 && !isWordByte(buffer[size_t(k - 1)]))
        --k;
    while (k > 0 && isWordByte(buffer[size_t(k - 1)]))
        --k;
    return k;
}

int32_t nextWordStart(const std::string& buffer, int32_t pos)
{
    int32_t k = std::clamp(pos, 0, len(buffer));
    while (k < len(buffer) && isWordByte(buffer[size_t(k)]))
        ++k;
    while (k < len(buffer) && !isWordByte(buffer[size_t(k)]))
        ++k;
    return k;
}

void drawFieldFrame(UiContext& ctx, const Rect& rect, const FieldLook& look)
{
    const Theme& t = ctx.theme;
    double radius = cornerRadius(ctx);
    fillRoundRect(
        *ctx.renderer, rect, radius, look.disabled ? t.derived[derivedBackground] : t.derived[derivedFieldFill]);
    if (look.refused)
        strokeRoundRect(*ctx.renderer, rect, radius, look.focused ? dp(ctx, kFocusRingDp) : 1, t.base[slotDanger]);
    else if (look.focused)
        strokeRoundRect(*ctx.renderer, rect, radius, dp(ctx, kFocusRingDp), t.derived[derivedFieldFocus]);
    else
        strokeRoundRect(*ctx.renderer, rect, radius, 1,
            look.hovered ? t.derived[derivedFieldBorderHover] : t.derived[derivedFieldBorder]);
}

namespace {

// One frame of a field: what its steps share, and the result they leave.
struct FieldPass {
    UiContext& ctx;
    int64_t id;
    std::string& text;
    const TextEditOptions& options;
    TextEditState& st;
    Rect area;  // where the text shows: inside the padding, clear of `trailing`
    bool hovered = false;
    bool focused = false;
    TextEditResult result = editNone;
    EditEnd end;
};

// Puts back the end of the edit this frame made (see EditEnd). Allocates
// nothing: the key goes back where takeKeys took it from.
void undoEnd(FieldPass& f) noexcept
{
    EditEnd& end = f.end;
    // An edit begun after the end (a press back on the field) stands.
    if (!end.ended || f.st.editing)
        return;
    if (end.wrote)
        f.text = std::move(end.before);
    f.st.editing = true;
    f.st.refused = end.refused;
    std::vector<KeyPress>& keys = f.ctx.keyPresses;
    if (end.key && keys.size() < keys.capacity()) {
        setFocus(f.ctx, f.id);
        keys.insert(keys.begin(), *end.key);
    }
}

void selectAll(TextEditState& st)
{
    st.anchor = 0;
    st.caret = len(st.buffer);
}

// A masked field's text never reaches the clipboard.
void copyUnlessMasked(UiContext& ctx, const TextEditState& st, bool masked)
{
    if (hasSelection(st) && !masked)
        copySelection(ctx, st);
}

void cutUnlessMasked(UiContext& ctx, TextEditState& st, bool masked)
{
    if (hasSelection(st) && !masked) {
        copySelection(ctx, st);
        deleteSelection(st);
    }
}

// The caret goes to `at`; with Shift the anchor stays, stretching the
// selection.
void placeCaret(TextEditState& st, int32_t at, bool shift)
{
    st.caret = at;
    if (!shift)
        st.anchor = at;
}

// An edit starts from the bound text, or from the refused text the field
// still holds: the user mends what they typed rather than typing it again.
// Its copies are made before anything changes, so that an edit that finds
// no memory to begin is not begun (the press or the focus that asked for it
// comes to nothing), rather than begun from a buffer half set.
void beginEdit(TextEditState& st, const std::string& text)
{
    std::string buffer = st.refused ? st.buffer : text;
    std::string startedFrom = buffer;
    st.buffer.swap(buffer);
    st.startedFrom.swap(startedFrom);
    st.editing = true;
    viewFromStart(st);
}

// An edit left open by a field that was not drawn last frame (its dialog
// closed by Escape, its popup dismissed) is dropped, not written later.
// A second drawing in the same frame is no such gap.
// So is a refused text: the form was closed or cancelled.
void dropEditLeftOpen(const UiContext& ctx, TextEditState& st)
{
    if (st.lastDrawnFrame != ctx.frame - 1 && st.lastDrawnFrame != ctx.frame)
        st.editing = st.refused = false;
    st.lastDrawnFrame = ctx.frame;
}

// A left press on the field: it takes the focus, then puts the caret under
// the pointer or selects a word or the whole text.
void takeLeftPress(FieldPass& f)
{
    UiContext& ctx = f.ctx;
    TextEditState& st = f.st;
    setActive(ctx, f.id);
    requestUiRedraw(ctx);
    bool gainsFocus = !f.focused;
    // The edit begins and the caret's place is found before the focus
    // moves: a press that finds no memory for them comes to nothing, the
    // edit it began ending unwritten in the next frame, rather than leaving
    // a focused field whose next frame selects all that the typing replaces.
    if (gainsFocus) {
        beginEdit(st, f.text);
        st.caret = st.anchor = len(st.buffer);
    }
    int32_t pos = caretFromPointer(ctx, st, f.area.x, f.options.masked);
    if (gainsFocus)
        setFocus(ctx, f.id);
    f.focused = true;
    if (gainsFocus && f.options.selectOnClickFocus) {
        selectAll(st);
        st.selecting = false;
    } else if (!ctx.doubleClicked[mouseLeft]) {
        placeCaret(st, pos, shiftDown(ctx));
        st.selecting = true;
    } else {
        if (f.options.selectAllOnClick) {
            selectAll(st);
        } else {
            st.anchor = prevWordStart(st.buffer, std::min(pos + 1, len(st.buffer)));
            st.caret = nextWordStart(st.buffer, pos);
        }
        st.selecting = false;
    }
}

// A drag from the press stretches the selection until the button is up.
void followDrag(FieldPass& f)
{
    if (!f.st.selecting)
        return;
    if (f.ctx.buttonsDown[mouseLeft] && f.ctx.activeId == f.id)
        f.st.caret = caretFromPointer(f.ctx, f.st, f.area.x, f.options.masked);
    else
        f.st.selecting = false;
}

void deleteBackward(TextEditState& st, bool ctrl)
{
    if (hasSelection(st)) {
        deleteSelection(st);
    } else if (st.caret >= 1) {
        int32_t start = ctrl ? prevWordStart(st.buffer, st.caret) : prevRuneStart(st.buffer, st.caret);
        st.buffer.erase(size_t(start), size_t(st.caret - start));
        st.caret = st.anchor = start;
    }
}

// Shift+Delete cuts the selection, but a password's is removed, not copied.
void deleteForward(UiContext& ctx, TextEditState& st, bool ctrl, bool shift, bool masked)
{
    if (hasSelection(st)) {
        if (shift && !masked)
            copySelection(ctx, st);
        deleteSelection(st);
    } else if (st.caret < len(st.buffer)) {
        int32_t end = ctrl ? nextWordStart(st.buffer, st.caret) : nextRuneStart(st.buffer, st.caret);
        st.buffer.erase(size_t(st.caret), size_t(end - st.caret));
    }
}

// Left or Right: a word with Ctrl, else the selection's edge when one
// collapses, else a code point.
int32_t stepTarget(const TextEditState& st, bool left, bool ctrl, bool shift)
{
    if (ctrl)
        return left ? prevWordStart(st.buffer, st.caret) : nextWordStart(st.buffer, st.caret);
    if (!shift && hasSelection(st))
        return left ? std::min(st.caret, st.anchor) : std::max(st.caret, st.anchor);
    return left ? prevRuneStart(st.buffer, st.caret) : nextRuneStart(st.buffer, st.caret);
}

void takeKey(FieldPass& f, const KeyPress& k)
{
    UiContext& ctx = f.ctx;
    TextEditState& st = f.st;
    const bool masked = f.options.masked;
    bool ctrl = (k.modifiers & (modControl | modSuper)) != 0;
    bool shift = (k.modifiers & modShift) != 0;
    switch (k.key) {
    case letterKey('a'):
        if (ctrl)
            selectAll(st);
        break;
    case letterKey('c'):
        if (ctrl)
            copyUnlessMasked(ctx, st, masked);
        break;
    case letterKey('x'):
        if (ctrl)
            cutUnlessMasked(ctx, st, masked);
        break;
    case letterKey('v'):
        if (ctrl)
            paste(ctx, st);
        break;
    case keyInsert:
        if (ctrl)
            copyUnlessMasked(ctx, st, masked);
        else if (shift)
            paste(ctx, st);
        break;
    case keyEscape:
        // Enter and Escape end the edit once: the first of them wins.
        if (st.editing) {
            f.end.ended = true;
            f.end.refused = st.refused;
            f.end.key = k;
            st.editing = st.refused = false;
            setFocus(ctx, 0);
            f.result = editEscape;
        }
        break;
    case keyEnter:
    case keyKpEnter:
        if (st.editing) {
            f.result = endEdit(st, f.text, f.options, editEnter, f.end);
            f.end.key = k;
            setFocus(ctx, 0);
        }
        break;
    case keyBackspace:
        deleteBackward(st, ctrl);
        break;
    case keyDelete:
        deleteForward(ctx, st, ctrl, shift, masked);
        break;
    case keyHome:
        placeCaret(st, 0, shift);
        break;
    case keyEnd:
        placeCaret(st, len(st.buffer), shift);
        break;
    case keyLeft:
    case keyRight:
        placeCaret(st, stepTarget(st, k.key == keyLeft, ctrl, shift), shift);
        break;
    default:
        break;
    }
}

// The frame's keys and typed text all go to the focused field being edited.
// Memory may run out part-way (a paste, a text that grows): the keys and
// characters taken before go, and the rest stay for the frame after the
// dropped one, so that none is typed twice or lost.
void takeKeys(FieldPass& f)
{
    UiContext& ctx = f.ctx;
    ctx.textEditing = true;
    size_t keys = 0, runes = 0;
    try {
        for (; keys < ctx.keyPresses.size(); ++keys)
            takeKey(f, ctx.keyPresses[keys]);
        for (; f.st.editing && runes < ctx.typedRunes.size(); ++runes) {
            const int32_t cp = ctx.typedRunes[runes];
            if (cp == 9)
                continue;
            std::string s;
            appendUtf8(s, uint32_t(cp));
            insertText(f.st, s);
        }
    } catch (const std::bad_alloc&) {
        ctx.keyPresses.erase(ctx.keyPresses.begin(), ctx.keyPresses.begin() + ptrdiff_t(keys));
        ctx.typedRunes.erase(ctx.typedRunes.begin(), ctx.typedRunes.begin() + ptrdiff_t(runes));
        throw;
    }
    ctx.keyPresses.clear();
    ctx.typedRunes.clear();
}

// A right press opens the editing menu; in a field not being edited it
// starts an edit first, as a left press would.
void takeRightPress(FieldPass& f)
{
    UiContext& ctx = f.ctx;
    TextEditState& st = f.st;
    int32_t pos;
    if (isFocused(ctx, f.id) && st.editing) {
        pos = caretFromPointer(ctx, st, f.area.x, f.options.masked);
        int32_t a = std::min(st.caret, st.anchor), b = std::max(st.caret, st.anchor);
        if (!(hasSelection(st) && a <= pos && pos <= b))
            st.caret = st.anchor = pos;
    } else {
        // As a left press: the focus moves last.
        beginEdit(st, f.text);
        pos = caretFromPointer(ctx, st, f.area.x, f.options.masked);
        if (f.options.selectAllOnClick)
            selectAll(st);
        else
            st.caret = st.anchor = pos;
        setFocus(ctx, f.id);
    }
    openTextMenu(ctx, f.id);
}

void takeMenuChoice(FieldPass& f, uint8_t choice)
{
    TextEditState& st = f.st;
    switch (TextMenuChoice(choice)) {
    case textMenuCut:
        cutUnlessMasked(f.ctx, st, f.options.masked);
        break;
    case textMenuCopy:
        copyUnlessMasked(f.ctx, st, f.options.masked);
        break;
    case textMenuPaste:
        paste(f.ctx, st);
        break;
    case textMenuDelete:
        deleteSelection(st);
        break;
    case textMenuSelectAll:
        selectAll(st);
        break;
    case textMenuNothing:
        break;
    }
}

// The view follows the caret as it always did: the whole text when it
// fits, else the caret just inside the edge it left by. Every width is
// taken from the view's first code point, never from the text's start.
void followCaret(TextEditState& st, Shown& shown, double areaWidth)
{
    double room = areaWidth - 2;
    bool fits = size_t(shown.length()) <= shown.most
        && measureHead(shown.atlas, shown.piece(0, shown.most), shown.size, areaWidth).whole;
    if (fits || st.caret < st.scrollFrom) {
        st.scrollFrom = fits ? 0 : st.caret;
        st.scroll = 0;
        return;
    }
    size_t ahead = size_t(st.caret - st.scrollFrom);
    MeasuredHead toCaret =
        measureHead(shown.atlas, shown.piece(st.scrollFrom, std::min(ahead, shown.most)), shown.size, st.scroll + room);
    double caretX = toCaret.width;
    if (!toCaret.whole || ahead > shown.most) {
        st.scrollFrom = shown.startCovering(st.caret, room);
        caretX = shown.width(st.scrollFrom, st.caret);
        st.scroll = std::max(0.0, caretX - room);
    }
    if (st.scroll > caretX) {
        st.scrollFrom = st.caret;
        st.scroll = 0;
    }
}

// The frame, the selection's band, the text or the placeholder, and the
// caret, clipped to the text's area.
void drawField(FieldPass& f, const Rect& rect, Shown& shown, bool empty)
{
    UiContext& ctx = f.ctx;
    TextEditState& st = f.st;
    const Theme& t = ctx.theme;
    const Rect& area = f.area;
    const double size = shown.size;
    // Where an offset shows, relative to the view's first code point; one
    // beyond either side of the clip stands just outside it.
    double reach = st.scroll + area.w + 1 + overhang(size);
    auto xOf = [&](int32_t at) {
        if (at <= st.scrollFrom)
            return at == st.scrollFrom ? 0.0 : std::min(0.0, st.scroll - 1 - overhang(size));
        if (size_t(at - st.scrollFrom) > shown.most)
            return reach;
        MeasuredHead m = measureHead(shown.atlas, shown.piece(st.scrollFrom, size_t(at - st.scrollFrom)), size, reach);
        return m.whole ? m.width : reach;
    };

    const bool disabled = f.options.disabled;
    drawFieldFrame(ctx, rect,
        {.hovered = f.hovered, .focused = isFocused(ctx, f.id), .disabled = disabled, .refused = st.refused});
    Renderer& r = *ctx.renderer;
    double drawX = area.x - st.scroll;
    double a = ascent(shown.atlas, size), d = descent(shown.atlas, size);
    double baseline = rect.y + (rect.h - (a - d)) * 0.5 + a;
    pushClip(r, {area.x - 1, rect.y, area.w + 2, rect.h});
    if (st.editing && hasSelection(st)) {
        double x0 = xOf(std::min(st.caret, st.anchor));
        fillRect(r,
            {drawX + x0, rect.y + dp(ctx, kSelectionInsetDp), xOf(std::max(st.caret, st.anchor)) - x0,
                rect.h - dp(ctx, 2 * kSelectionInsetDp)},
            t.derived[derivedSelection]);
    }
    if (empty && !f.options.placeholder.empty() && !st.editing) {
        renderText(r, ctx.font, f.options.placeholder, drawX, baseline, size, t.derived[derivedTextTertiary]);
    } else {
        // From an em before the view, whose glyphs may reach into it; the
        // renderer stops at the clip's right edge.
        int32_t from = shown.startCovering(st.scrollFrom, overhang(size));
        double before = shown.width(from, st.scrollFrom);
        renderText(r, ctx.font, shown.piece(from, size_t(st.scrollFrom - from) + shown.most), drawX - before, baseline,
            size, disabled ? t.derived[derivedTextTertiary] : t.derived[derivedText]);
    }
    bool blinkOn = int64_t(std::trunc(2 * ctx.time)) % 2 == 0;
    if (st.editing && (blinkOn || !ctx.keyPresses.empty())) {
        double cx = std::round(drawX + xOf(st.caret));
        fillRect(r, {cx, rect.y + dp(ctx, kCaretInsetDp), hairline(ctx), rect.h - dp(ctx, 2 * kCaretInsetDp)},
            t.derived[derivedText]);
    }
    if (st.editing && isFocused(ctx, f.id))
        ctx.keepAnimating = true;
    popClip(r);
}

// What the field shows this frame: the view's first code point kept on a
// code point's start, moved with the caret while editing, then drawn. A
// refused text stays in view as the user typed it.
void showField(FieldPass& f, const Rect& rect)
{
    TextEditState& st = f.st;
    const std::string& source = st.editing || st.refused ? st.buffer : f.text;
    double size = fontSize(f.ctx);
    Shown shown{source, f.options.masked, *f.ctx.font, size, windowBytes(f.area.w, size), {}};
    st.scrollFrom = std::clamp(st.scrollFrom, 0, shown.length());
    if (st.scrollFrom < shown.length() && isContinuation(source[size_t(st.scrollFrom)]) && !f.options.masked)
        st.scrollFrom = shown.previousStart(st.scrollFrom + 1);
    if (st.editing)
        followCaret(st, shown, f.area.w);
    drawField(f, rect, shown, source.empty());
}

}  // namespace

TextEditResult textEdit(UiContext& ctx, int64_t id, std::string& text, const Rect& rect, const TextEditOptions& options)
{
    std::shared_ptr<TextEditState> state = textEditState(ctx, id);
    TextEditState& st = *state;
    dropEditLeftOpen(ctx, st);

    bool focused = isFocused(ctx, id);
    // The press is the field's only when no other widget holds the pointer;
    // interact may hand it back at once when the release came in the same
    // frame, and the selection below reads it held.
    bool free = ctx.activeId == 0;
    bool hovered = interactIfEnabled(ctx, id, rect, !options.disabled).hovered;
    if (hovered)
        ctx.cursorShape = curIBeam;
    addFocusable(ctx, id);  // in the Tab order even when disabled
    if (focused && ctx.focusVisibleFrames > 0)
        revealInScrollArea(ctx, rect);

    double pad = themeDp(ctx, metricFieldPadding);
    FieldPass f{ctx, id, text, options, st,
        {rect.x + pad, rect.y, std::max(0.0, rect.w - 2 * pad - options.trailing), rect.h}, hovered, focused, editNone,
        {}};

    // A frame dropped once the edit ended, before the owner was told, puts
    // the end back for the next frame to make again (undoEnd).
    try {
        if (!f.focused && st.editing)
            f.result = endEdit(st, text, options, editFocusLost, f.end);

        if (hovered && ctx.buttonsPressed[mouseLeft] && free) {
            takeLeftPress(f);
        } else if (f.focused && !st.editing) {
            beginEdit(st, text);
            selectAll(st);
        }
        followDrag(f);
        if (f.focused && st.editing)
            takeKeys(f);
        if (!options.disabled && ctx.buttonsPressed[mouseRight] && ctx.popupId == 0 && hovered)
            takeRightPress(f);

        uint8_t choice = textContextMenu(ctx, id, hasSelection(st), !st.buffer.empty(), true, !options.masked);
        if (st.editing)
            takeMenuChoice(f, choice);
        st.caret = std::clamp(st.caret, 0, len(st.buffer));
        st.anchor = std::clamp(st.anchor, 0, len(st.buffer));

        if (st.refused)
            ++ctx.refusedFields;
        showField(f, rect);
    } catch (const std::bad_alloc&) {
        undoEnd(f);
        throw;
    }
    return f.result;
}

TextEditResult endTextEdit(UiContext& ctx, int64_t id, std::string& text, const TextEditOptions& options)
{
    std::shared_ptr<TextEditState> st = textEditState(ctx, id);
    EditEnd end;
    return st->editing ? endEdit(*st, text, options, editFocusLost, end) : editNone;
}

void dropRefusedText(UiContext& ctx, int64_t id) { textEditState(ctx, id)->refused = false; }

RefusalMark markRefusals(const UiContext& ctx) { return {ctx.refusedFields}; }

bool holdsRefusedText(const UiContext& ctx, RefusalMark since) { return ctx.refusedFields > since.fieldsBefore; }

}  // namespace qm
