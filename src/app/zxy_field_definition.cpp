/*
 * Builds field definition files for ZXY fields. The name comes from the description with the
 * characters a file name must not hold removed, and ".qfd" appended. Creation asks the operator
 * about overwriting, then about the width and then the length, and the first No stops it. It
 * converts the field's metres to mm, builds and shifts a default soccer field, and stores the
 * field's latitude, longitude and rotation as the GPS origin at (0, 0, 0). Every refusal or
 * failure yields an empty name.
 */
#include "app/zxy_field_definition.h"

#include <QDir>
#include <QFileInfo>
#include <numbers>

#include "foundation/system/dialogs.h"
#include "foundation/system/file_utils.h"
#include "foundation/translation.h"
#include "measurement/drivers/zxy_system.h"
#include "model/field/default_soccer_field.h"
#include "model/field/field.h"
#include "model/transponder/field_records.h"
#include "platform/exception.h"
#include "platform/format_text.h"
#include "platform/numbers.h"

namespace qel {

namespace {

// FIFA's limits for a pitch, in mm.
constexpr int32_t kFifaMinWidth = 45000;
constexpr int32_t kFifaMaxWidth = 90000;
constexpr int32_t kFifaMinLength = 90000;
constexpr int32_t kFifaMaxLength = 120000;

// True only when the operator picks Yes. aDefault preselects a button: Yes for the overwrite
// question and No for the size questions.
bool ZxyFieldAgreed(const char* aQuestion, MessageButton aDefault) {
    return Dialogs().Message(MessageKind::Warning, Translate("qelServer"), Translate(aQuestion),
                             mbYes | mbNo, aDefault) == mbYes;
}

void WriteZxyFieldDefinition(const TqelZXYField& aField, int32_t aLengthInMM, int32_t aWidthInMM,
                             const QString& aFileName) {
    TqelField field;
    CreateDefaultSoccerField(field, aLengthInMM, aWidthInMM);
    field.Transpose(aLengthInMM / 2, aWidthInMM / 2);
    RqelGPSPosition origin;
    origin.setTimeInMS(0);
    origin.setLatitude(aField.Latitude());
    origin.setLongitude(aField.Longitude());
    origin.setXinMM(0);
    origin.setYinMM(0);
    origin.setZinMM(0);
    // The rotation is in degrees: 90 becomes π/2, about 1.5708.
    origin.setDirection(aField.Rotation() * std::numbers::pi / 180);
    origin.setValid(false);
    field.SetGPSFieldLocation(origin);
    field.SaveToFile(aFileName);
}

}  // namespace

QString ZxyFieldDefinitionName(const QString& aDescription) {
    const QString name = RemoveInvalidFileNameChars(aDescription);
    return name.isEmpty() ? QString() : name + QStringLiteral(".qfd");
}

QString ExistingZxyFieldDefinition(const QString& aFieldFolder, const QString& aDescription) {
    const QString name = ZxyFieldDefinitionName(aDescription);
    return !name.isEmpty() && QFileInfo::exists(QDir(aFieldFolder).filePath(name)) ? name
                                                                                   : QString();
}

QString CreateZxyFieldDefinition(const TqelZXYField& aField, const QString& aFieldFolder) {
    const QString name = ZxyFieldDefinitionName(aField.FieldName());
    if (name.isEmpty()) {
        Dialogs().Message(MessageKind::Warning, Translate("qelServer"),
                          Format(Translate("The field description \"%s\" gives no file name for a "
                                           "field definition."),
                                 {aField.FieldName()}),
                          mbOK, mbOK);
        return QString();
    }
    const QString fileName = QDir(aFieldFolder).filePath(name);
    if (QFileInfo::exists(fileName) &&
        !ZxyFieldAgreed("Overwrite existing field definition file?", mbYes)) {
        return QString();
    }
    // Errors from the rounding or the writing end in an error dialog and an empty name, so nothing
    // is reported as written.
    try {
        // Metres become whole mm: 105 m gives 105000, inside 90000–120000, and 68.4 m gives 68400,
        // inside 45000–90000.
        const int32_t length = RoundToInt32(aField.Length() * 1000);
        const int32_t width = RoundToInt32(aField.Width() * 1000);
        if ((width < kFifaMinWidth || width > kFifaMaxWidth) &&
            !ZxyFieldAgreed(
                "The width of the pitch is not between FIFA dimensions 45m-90m, continue?", mbNo)) {
            return QString();
        }
        if ((length < kFifaMinLength || length > kFifaMaxLength) &&
            !ZxyFieldAgreed(
                "The length of the pitch is not between FIFA dimensions 90m-120m, continue?",
                mbNo)) {
            return QString();
        }
        WriteZxyFieldDefinition(aField, length, width, fileName);
    } catch (const std::exception& e) {
        Dialogs().Message(MessageKind::Error, Translate("qelServer"), DescribeException(e), mbOK,
                          mbOK);
        return QString();
    }
    return name;
}

}  // namespace qel
