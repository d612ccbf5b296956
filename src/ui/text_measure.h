#pragma once
// A text width kept while a text grows one code point at a time. It adds
// kerning and advances in textWidth's order, so the running total equals
// textWidth of the text so far to the last bit, without measuring it again.
// measureHead uses it to measure no more of a text than a box can show.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "platform/render/glyph_atlas.h"

namespace qm {

struct RunningWidth {
    GlyphAtlas* atlas = nullptr;
    double size = 0;
    int32_t pixelSize = 0;
    int32_t previous = 0;  // glyph of the last code point, 0 at the start
    double total = 0;

    RunningWidth(GlyphAtlas& a, double s);
    void add(uint32_t codePoint);
    // Adds every code point of well-formed or repaired text.
    void add(std::string_view text);
    // The width the text would have with one more code point, unchanged.
    double peek(uint32_t codePoint) const;
    void reset();
};

// The start of a text measured only as far as a box of width limit needs:
// up to and including the code point that takes the width past limit, or
// the whole text when it never does. A statement's field may hold megabytes
// that are drawn shortened every frame; what shows depends on the head
// alone, so drawing, eliding or fitting it instead costs only what fits.
struct MeasuredHead {
    std::string_view head;
    double width = 0;    // textWidth of head, to the last bit
    bool whole = false;  // head is the whole text, which fits in limit
};
MeasuredHead measureHead(GlyphAtlas& atlas, std::string_view text, double size, double limit);

// A user's text on one line as a box of width limit shows it: read by
// shownText's rule (core/shown_text.h: a run of breaks one space, controls
// and direction marks left out, ill-formed bytes U+FFFD) and measured as
// measureHead measures, so that a name's line feed or escape draws as a
// message shows it rather than as a box. The text is copied only when the
// rule changed something in the head.
struct ShownHead {
    std::string_view verbatim;  // the head, while the rule changed nothing in it
    std::string changed;        // the head as shown, once it did
    bool copied = false;
    size_t end = 0;      // bytes of the text read for the head
    double width = 0;    // textWidth of text(), to the last bit
    bool whole = false;  // the head shows the whole text, which fits in limit
    std::string_view text() const { return copied ? std::string_view(changed) : verbatim; }
};
ShownHead shownHead(GlyphAtlas& atlas, std::string_view text, double size, double limit);
// The whole text as shownHead shows it.
ShownHead shownLine(GlyphAtlas& atlas, std::string_view text, double size);

}  // namespace qm
