#pragma once
// Text that takes a new mark each time it is set. A name chosen from a list
// is matched against the budget's records in every frame, and a snapshot
// may bring names of any length: a caller that keeps the mark it matched,
// with what the records were then, knows the answer still holds without
// reading the text again. No two settings share a mark, and the text is
// only ever changed by setting it whole, so an equal mark means equal text.
#include <atomic>
#include <cstdint>
#include <string>
#include <string_view>

namespace qm {

class MarkedText {
public:
    MarkedText() = default;
    explicit MarkedText(std::string_view text)
        : text_(text)
        , mark_(nextMark())
    {
    }

    MarkedText& operator=(std::string_view text)
    {
        text_.assign(text.data(), text.size());
        mark_ = nextMark();
        return *this;
    }
    void clear() { *this = std::string_view(); }

    const std::string& text() const { return text_; }
    operator std::string_view() const { return text_; }
    bool empty() const { return text_.empty(); }
    size_t size() const { return text_.size(); }
    // 0 for text never set, which is empty.
    uint64_t mark() const { return mark_; }

    friend bool operator==(const MarkedText& a, std::string_view b) { return a.text_ == b; }
    friend bool operator==(const MarkedText& a, const MarkedText& b) { return a.text_ == b.text_; }

private:
    static uint64_t nextMark()
    {
        static std::atomic<uint64_t> last{0};
        return ++last;
    }

    std::string text_;
    uint64_t mark_ = 0;
};

}  // namespace qm
