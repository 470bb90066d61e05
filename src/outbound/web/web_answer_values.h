#pragma once

#include <QString>
#include <cstdint>

#include "foundation/json_text.h"

// How the web commands write their values: integers as decimal strings, flags as "0" and "1",
// a failure as "State" "Failed" with its reason.

namespace qel::web {

inline QString IntegerText(int64_t aValue) {
    return QString::number(aValue);
}

inline QString FlagText(bool aValue) {
    return aValue ? QStringLiteral("1") : QStringLiteral("0");
}

inline void WriteFailure(JsonWriter& aWriter, const QString& aReason) {
    aWriter.member(u"State", u"Failed");
    aWriter.member(u"Reason", aReason);
}

}  // namespace qel::web
