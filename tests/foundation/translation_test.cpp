#include <gtest/gtest.h>

#include "foundation/translation.h"

namespace {

// The kept answer of a repeated text follows every switch of language, back and forth.
TEST(TranslateRepeated, FollowsTheLanguage) {
    qel::SetUpTranslation(QStringLiteral(QEL_LOCALE_DIR));
    const char* text = "Unknown athlete";
    qel::UseLanguage(QStringLiteral("en"));
    EXPECT_EQ(qel::TranslateRepeated(text), "Unknown athlete");
    qel::UseLanguage(QStringLiteral("nl"));
    EXPECT_EQ(qel::TranslateRepeated(text), "Onbekende atleet");
    EXPECT_EQ(qel::TranslateRepeated(text), "Onbekende atleet");
    EXPECT_EQ(qel::TranslateRepeated("Unknown Athlete"), qel::Translate("Unknown Athlete"));
    qel::UseLanguage(QStringLiteral("en"));
    EXPECT_EQ(qel::TranslateRepeated(text), "Unknown athlete");
}

}  // namespace
