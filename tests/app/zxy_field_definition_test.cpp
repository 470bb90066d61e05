/*
 * Tests for CreateZxyFieldDefinition, which writes a ".qfd" field definition named after a ZXY
 * field's description into a given folder and returns the bare file name, or an empty string when
 * nothing is written. Every question and error goes through FakeDialogs, which ScopedDialogs
 * installs for the fixture's lifetime. Each case queues its answers in dialogs.answers, in the
 * order the questions come, and reads back the text, kind, buttons and default button of each
 * question from dialogs.asked. The suite covers the FIFA size checks, overwriting, how a
 * description is turned into a file name, and a folder that cannot be written.
 */
#include <gtest/gtest.h>

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include "app/zxy_field_definition.h"
#include "measurement/drivers/zxy_system.h"
#include "model/field/field.h"
#include "support/fake_dialogs.h"
#include "support/temp_folder.h"
#include "support/test_files.h"

namespace {

using qel::test::FakeDialogs;

// The prompts are compared verbatim, so any rewording of a question in the dialog code must be
// made here too.
const QString kWidthQuestion =
    QStringLiteral("The width of the pitch is not between FIFA dimensions 45m-90m, continue?");
const QString kLengthQuestion =
    QStringLiteral("The length of the pitch is not between FIFA dimensions 90m-120m, continue?");
const QString kOverwriteQuestion = QStringLiteral("Overwrite existing field definition file?");

// Id, position and rotation stay fixed; only the description, which becomes the file name, and the
// two sizes in metres change between cases.
TqelZXYField ZxyListedField(const QString& aDescription, double aWidth, double aLength) {
    TqelZXYField field;
    field.setID(1);
    field.setFieldName(aDescription);
    field.setWidth(aWidth);
    field.setLength(aLength);
    field.setLatitude(53.456);
    field.setLongitude(10.123);
    field.setRotation(12.5);
    return field;
}

// Keeps the question texts in the order they were asked, so a case can compare the whole sequence
// at once.
QStringList ZxyAskedTexts(const FakeDialogs& aDialogs) {
    QStringList texts;
    for (const FakeDialogs::Asked& asked : aDialogs.asked) {
        texts << asked.text;
    }
    return texts;
}

class ZxyFieldDefinitionTest : public ::testing::Test {
protected:
    QString Create(const TqelZXYField& aField) {
        return qel::CreateZxyFieldDefinition(aField, folder.path());
    }

    qel::test::TempFolder folder;
    FakeDialogs dialogs;
    // Declared after dialogs, so it is constructed after the fake and destroyed before it, and
    // never points at a fake that is already gone.
    qel::ScopedDialogs scoped{dialogs};
};

TEST_F(ZxyFieldDefinitionTest, SizesOutsideFifaDimensionsAskWithNoAsTheDefault) {
    struct Case {
        double Width;
        double Length;
        std::vector<qel::MessageButton> Answers;
        QStringList Asked;
        bool Written;
    };
    // The bounds are inclusive: 45 and 90 pass, and 90.0004 rounds to 90.000 m, but 90.001 is one
    // millimetre over and asks. Answering No to the width question skips the length question. When
    // both sizes are out, Yes to width leads on to the length question, and No there still writes
    // nothing.
    const Case cases[] = {
        {68, 105, {}, {}, true},
        {45, 90, {}, {}, true},
        // Rounded to whole mm before the test.
        {90.0004, 120.0004, {}, {}, true},
        {44.9, 105, {qel::mbNo}, {kWidthQuestion}, false},
        {90.001, 105, {qel::mbNo}, {kWidthQuestion}, false},
        {68, 125, {qel::mbNo}, {kLengthQuestion}, false},
        {68, 89.9, {qel::mbYes}, {kLengthQuestion}, true},
        {44.9, 125, {qel::mbYes, qel::mbNo}, {kWidthQuestion, kLengthQuestion}, false},
        {44.9, 125, {qel::mbYes, qel::mbYes}, {kWidthQuestion, kLengthQuestion}, true},
    };
    int index = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "width " << c.Width << ", length " << c.Length);
        // Resetting both lists for each case keeps one case's questions and answers out of the
        // next.
        dialogs.asked.clear();
        dialogs.answers = c.Answers;
        // Each case gets its own description, so a file written by an earlier case cannot bring up
        // the overwrite question.
        const QString description = QStringLiteral("Pitch %1").arg(++index);
        const QString written = Create(ZxyListedField(description, c.Width, c.Length));

        EXPECT_EQ(ZxyAskedTexts(dialogs), c.Asked);
        for (const FakeDialogs::Asked& asked : dialogs.asked) {
            EXPECT_EQ(asked.kind, qel::MessageKind::Warning);
            EXPECT_EQ(asked.buttons, qel::mbYes | qel::mbNo);
            EXPECT_EQ(asked.defaultButton, qel::mbNo);
        }
        EXPECT_EQ(written, c.Written ? description + QStringLiteral(".qfd") : QString());
        EXPECT_EQ(QFileInfo::exists(folder.file(description + QStringLiteral(".qfd"))), c.Written);
    }
}

TEST_F(ZxyFieldDefinitionTest, AnExistingFileIsReplacedOnlyWhenTheOperatorAgrees) {
    const QString fileName = folder.file(QStringLiteral("Main Pitch.qfd"));
    qel::test::WriteFileBytes(fileName, "old definition");
    // Backdating the file lets the No answer be checked on its modification time as well as its
    // bytes.
    const QDateTime written = QDateTime::currentDateTime().addDays(-30);
    {
        QFile file(fileName);
        ASSERT_TRUE(file.open(QIODevice::ReadWrite));
        ASSERT_TRUE(file.setFileTime(written, QFileDevice::FileModificationTime));
    }
    const TqelZXYField field = ZxyListedField(QStringLiteral("Main Pitch"), 68, 105);

    dialogs.answers = {qel::mbNo};
    EXPECT_EQ(Create(field), QString());
    ASSERT_EQ(ZxyAskedTexts(dialogs), QStringList{kOverwriteQuestion});
    EXPECT_EQ(dialogs.asked[0].kind, qel::MessageKind::Warning);
    EXPECT_EQ(dialogs.asked[0].buttons, qel::mbYes | qel::mbNo);
    EXPECT_EQ(qel::test::ReadFileBytes(fileName), QByteArray("old definition"));
    EXPECT_EQ(QFileInfo(fileName).lastModified(), written);

    dialogs.answers = {qel::mbYes};
    EXPECT_EQ(Create(field), QStringLiteral("Main Pitch.qfd"));
    // Reading the replaced file back as a TqelField shows it now holds a real definition, not the
    // old text.
    TqelField replaced(fileName);
    EXPECT_EQ(replaced.FieldVaruzaCount(), 19);
    // Only the one file remains in the folder after the replacement.
    EXPECT_EQ(QDir(folder.path()).entryList(QDir::Files), QStringList{"Main Pitch.qfd"});
}

// The description is the ZXY server's text: it names a file in the field folder or none.
TEST_F(ZxyFieldDefinitionTest, TheDescriptionNamesAFileInsideTheFieldFolderOrNone) {
    struct Case {
        QString Description;
        QString FileName;
    };
    // Slashes, backslashes, colons, pipes, angle brackets, question marks, quotes and stars are
    // dropped, but dots stay, so "../evil" becomes "..evil.qfd". A description made only of such
    // characters gives no name.
    const Case cases[] = {
        {QStringLiteral("../evil"), QStringLiteral("..evil.qfd")},
        {QStringLiteral("C:\\pitch|<1>?"), QStringLiteral("Cpitch1.qfd")},
        {QStringLiteral("/"), QString()},
        {QStringLiteral(":\"*"), QString()},
    };
    // Writing into a subfolder lets the last check show that nothing landed in the parent folder.
    const QString inner = folder.file(QStringLiteral("fields"));
    ASSERT_TRUE(QDir().mkpath(inner));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Description.toStdString());
        dialogs.asked.clear();
        EXPECT_EQ(qel::ZxyFieldDefinitionName(c.Description), c.FileName);
        const QString written =
            qel::CreateZxyFieldDefinition(ZxyListedField(c.Description, 68, 105), inner);
        EXPECT_EQ(written, c.FileName);
        // The lookup maps a description to the same name that creation uses.
        EXPECT_EQ(qel::ExistingZxyFieldDefinition(inner, c.Description), c.FileName);
        // With no name, exactly one message quotes the description and no file is written.
        if (c.FileName.isEmpty()) {
            ASSERT_EQ(dialogs.asked.size(), 1u);
            EXPECT_TRUE(dialogs.asked[0].text.contains(QStringLiteral("gives no file name")));
            EXPECT_TRUE(dialogs.asked[0].text.contains(c.Description));
        } else {
            EXPECT_TRUE(dialogs.asked.empty());
            EXPECT_TRUE(QFileInfo::exists(inner + u'/' + c.FileName));
        }
    }
    // "..evil.qfd" is a hidden file here.
    EXPECT_EQ(QDir(inner).entryList(QDir::Files | QDir::Hidden),
              (QStringList{QStringLiteral("..evil.qfd"), QStringLiteral("Cpitch1.qfd")}));
    EXPECT_EQ(QDir(folder.path()).entryList(QDir::Files | QDir::Hidden), QStringList());
}

TEST_F(ZxyFieldDefinitionTest, AFileThatCannotBeWrittenIsShownAsAnError) {
    // A folder that does not exist makes the write fail. The expected result is a single Error
    // message naming the file, and the folder must still not exist afterwards.
    const QString missing = folder.file(QStringLiteral("no such folder"));
    EXPECT_EQ(
        qel::CreateZxyFieldDefinition(ZxyListedField(QStringLiteral("Main"), 68, 105), missing),
        QString());
    ASSERT_EQ(dialogs.asked.size(), 1u);
    EXPECT_EQ(dialogs.asked[0].kind, qel::MessageKind::Error);
    EXPECT_TRUE(dialogs.asked[0].text.contains(QStringLiteral("Main.qfd")));
    EXPECT_FALSE(QFileInfo::exists(missing));
}

}  // namespace
