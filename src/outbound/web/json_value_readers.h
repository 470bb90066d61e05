#pragma once

#include <QString>
#include <cstdint>

#include "foundation/json_text.h"
#include "platform/date_time.h"

// Readers of request members, shared by the web commands and the weather lookup. Each takes a
// member's value, null when the member is missing, and a default. Null, objects and arrays give
// the default.

namespace qel::web {

// The value's text (string content, number text, "true"/"false") read as a decimal integer;
// anything else ("12.5", "true", "$10") gives the default.
int32_t JsonValueToInteger(const JsonValue* aValue, int32_t aDefault);
QString JsonValueToString(const JsonValue* aValue, const QString& aDefault);
// "{" + the value's text + "}"; an empty text stays empty.
QString JsonValueToGuidText(const JsonValue* aValue, const QString& aDefault);
// The text without its first and last character when it holds "{"; else unchanged.
QString GuidTextWithoutBraces(const QString& aText);
// Positional "yyyy-mm-dd[ hh:nn:ss.zzz]": the separators are not checked, so a blank or a "T"
// before the time read alike. Nine characters or fewer, or no valid date and time, give the
// default; ten characters give midnight.
TDateTime TextToDateTime(const QString& aText, TDateTime aDefault);
TDateTime JsonValueToDateTime(const JsonValue* aValue, TDateTime aDefault);
// A number, or a number given as a JSON string, with "." as decimal separator.
double JsonValueToFloat(const JsonValue* aValue, double aDefault);

}  // namespace qel::web
