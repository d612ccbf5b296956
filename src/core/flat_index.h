#pragma once
// Numbers keys in the order they are first met, for runs over hundreds of
// thousands of records (a merge, a sync's renames). The slots are one array
// probed in line, not a node per key: a run of that size then touches a few
// megabytes in order rather than allocating, and faulting in, one node each.
#include <algorithm>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <utility>
#include <vector>

namespace qm {

// Hash: size_t operator()(const Key&), whose low bits spread the keys.
template <class Key, class Hash>
class FlatIndex {
public:
    explicit FlatIndex(std::size_t expected = 0)
    {
        m_keys.reserve(expected);
        grow(expected);
    }

    std::size_t size() const noexcept { return m_keys.size(); }
    const Key& key(uint32_t number) const { return m_keys[number]; }

    // The key's number, and whether this call gave it (the next free one).
    std::pair<uint32_t, bool> insert(const Key& key)
    {
        if ((m_keys.size() + 1) * 2 > m_slots.size())
            grow(m_keys.size() + 1);
        for (std::size_t at = slotOf(key);; at = (at + 1) & (m_slots.size() - 1)) {
            const uint32_t held = m_slots[at];
            if (held == kEmpty) {
                const auto number = uint32_t(m_keys.size());
                m_slots[at] = number;
                m_keys.push_back(key);
                return {number, true};
            }
            if (m_keys[held] == key)
                return {held, false};
        }
    }

    // The key's number, if it has one.
    std::optional<uint32_t> find(const Key& key) const
    {
        if (m_slots.empty())
            return std::nullopt;
        for (std::size_t at = slotOf(key);; at = (at + 1) & (m_slots.size() - 1)) {
            const uint32_t held = m_slots[at];
            if (held == kEmpty)
                return std::nullopt;
            if (m_keys[held] == key)
                return held;
        }
    }

private:
    static constexpr uint32_t kEmpty = UINT32_MAX;

    std::size_t slotOf(const Key& key) const
    {
        // Mixed once more, so that keys the hash leaves close (ids counted
        // up from one) do not fill one stretch of slots.
        uint64_t h = uint64_t(Hash{}(key));
        h ^= h >> 33;
        h *= 0xff51afd7ed558ccdULL;
        h ^= h >> 33;
        return std::size_t(h) & (m_slots.size() - 1);
    }

    // At most half the slots are ever held, so a probe ends soon.
    void grow(std::size_t keys)
    {
        const std::size_t slots = std::bit_ceil(std::max<std::size_t>(16, keys * 2));
        if (slots <= m_slots.size())
            return;
        m_slots.assign(slots, kEmpty);
        for (uint32_t number = 0; number < m_keys.size(); ++number)
            for (std::size_t at = slotOf(m_keys[number]);; at = (at + 1) & (slots - 1))
                if (m_slots[at] == kEmpty) {
                    m_slots[at] = number;
                    break;
                }
    }

    std::vector<uint32_t> m_slots;
    std::vector<Key> m_keys;
};

}  // namespace qm
