#pragma once
// Why a record could not have come from our edits. The service keeps
// records as our edits send them, and our own file is read leniently: a date
// that does not read becomes the zero date or none, a member of another kind
// its default. So such a record of a snapshot is kept out of the budget
// installed (this device's record of its id staying), and a record our file
// holds only thanks to that leniency is never sent, or every later snapshot
// of the account would hold it. Both sides ask these two rules, so what is
// sent and what is taken back cannot drift apart.
#include "model/money.h"
#include "model/record_fields.h"
#include "model/stored_scalar.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>
#include <tuple>
#include <type_traits>

namespace qm {

enum class RecordFaultKind : uint8_t { notWhole, notNumber, notBoolean, notText, notDate, outOfRange };

struct RecordFault {
    std::string_view member;  // the name the files give it
    RecordFaultKind kind;
};

// Said after the member's name: "is not a real date".
inline const char* faultPhrase(RecordFaultKind kind)
{
    switch (kind) {
    case RecordFaultKind::notWhole:
        return "is not a whole number";
    case RecordFaultKind::notNumber:
        return "is not a number";
    case RecordFaultKind::notBoolean:
        return "is not true or false";
    case RecordFaultKind::notText:
        return "is not a text";
    case RecordFaultKind::notDate:
        return "is not a real date";
    case RecordFaultKind::outOfRange:
        return "is out of range";
    }
    return "";
}

template <class Rule>
inline constexpr bool kReadsDate = false;
template <class R>
inline constexpr bool kReadsDate<DateRule<R>> = true;
template <class R>
inline constexpr bool kReadsDate<OptionalDateRule<R>> = true;

// Which of R's members, by their place in the table, hold a date.
template <class R>
inline constexpr std::array<bool, kFieldCount<R>> kDateFields = std::apply(
    [](const auto&... field) {
        return std::array<bool, kFieldCount<R>>{kReadsDate<std::remove_cvref_t<decltype(field.rule)>>...};
    },
    StoredRecord<R>::fields);

// The fault of the k-th member of R's table holding v, not null: of another
// kind than the writer puts, a date text that does not read, an amount
// outside the money range (the lenient reading makes 0 of one too large for
// a double, so it is judged as stored).
template <class R>
std::optional<RecordFaultKind> memberFault(size_t k, const StoredScalar& v)
{
    const StoredKind kind = kFieldKinds<R>[k];
    if (!v.holds(kind)) {
        switch (kind) {
        case StoredKind::whole:
            return RecordFaultKind::notWhole;
        case StoredKind::number:
            return RecordFaultKind::notNumber;
        case StoredKind::boolean:
            return RecordFaultKind::notBoolean;
        case StoredKind::text:
            return kDateFields<R>[k] ? RecordFaultKind::notDate : RecordFaultKind::notText;
        }
    }
    if (kDateFields<R>[k] && !v.asDate())
        return RecordFaultKind::notDate;
    if (kind == StoredKind::number && !inMoneyRange(v.type == StoredScalar::floating ? v.d : v.asFloat()))
        return RecordFaultKind::outOfRange;
    return std::nullopt;
}

// The fault of a record as read: a date it must have that is the zero date
// (left out, null, or not read), an amount outside the money range. A
// member that may be null (an end date, an occurrence's own amount) is
// judged only when it holds something.
template <class R>
std::optional<RecordFault> recordFault(const R& r)
{
    std::optional<RecordFault> fault;
    forEachField<R>([&](const auto& field) {
        using Rule = std::remove_cvref_t<decltype(field.rule)>;
        if (fault)
            return;
        if constexpr (std::is_same_v<Rule, DateRule<R>>) {
            if (r.*field.rule.member == Date{})
                fault = RecordFault{field.name, RecordFaultKind::notDate};
        } else if constexpr (std::is_same_v<Rule, AmountRule<R>>) {
            if (!inMoneyRange(r.*field.rule.member))
                fault = RecordFault{field.name, RecordFaultKind::outOfRange};
        } else if constexpr (std::is_same_v<Rule, OptionalAmountRule<R>>) {
            if (r.*field.rule.has && !inMoneyRange(r.*field.rule.member))
                fault = RecordFault{field.name, RecordFaultKind::outOfRange};
        }
    });
    return fault;
}

}  // namespace qm
