/*
 * Builds the shared icon lists as drawn placeholder squares. The first instance becomes the module
 * that dmGuiUtils returns, and it clears that again when destroyed. The combo fillers take their
 * entries from DirectionItems or LineDirectionItems and give each entry the direction icon of its
 * value.
 */
#include "foundation/ui/gui_utils_module.h"

#include <QComboBox>
#include <QPainter>
#include <QPixmap>
#include <QWidget>

namespace qel {

namespace {

// Set by the first instance made; later instances do not replace it.
TdmGuiUtils* gModule = nullptr;

// A plain placeholder picture: a coloured square with a short mark.
QIcon Placeholder(const QColor& aColor, const QString& aMark) {
    QPixmap pixmap(16, 16);
    pixmap.fill(aColor);
    QPainter painter(&pixmap);
    painter.setPen(Qt::white);
    painter.drawText(pixmap.rect(), Qt::AlignCenter, aMark);
    return QIcon(pixmap);
}

// Each icon shows its own index, "0" to "aCount-1".
QList<QIcon> Placeholders(int aCount, const QColor& aColor) {
    QList<QIcon> icons;
    for (int i = 0; i < aCount; ++i)
        icons.append(Placeholder(aColor, QString::number(i)));
    return icons;
}

}  // namespace

TdmGuiUtils::TdmGuiUtils(QObject* aParent)
    : QObject(aParent),
      FDirection(Placeholders(10, QColor(0x30, 0x60, 0xA0))),
      FModalResult(Placeholders(5, QColor(0x40, 0x80, 0x40))) {
    // One square per database state, in the order the header lists them.
    const QColor databaseColors[] = {Qt::gray,    Qt::lightGray, QColor(0xE0, 0xA0, 0x00),
                                     Qt::red,     Qt::darkRed,   Qt::darkGreen,
                                     Qt::darkBlue};
    for (const QColor& color : databaseColors)
        FDatabase.append(Placeholder(color, {}));
    const QColor connectionColors[] = {Qt::gray, Qt::darkGreen, Qt::red, QColor(0xE0, 0xA0, 0x00),
                                       Qt::darkRed};
    for (const QColor& color : connectionColors)
        FServerConnection.append(Placeholder(color, {}));
    // Only the first instance registers, so a second one leaves dmGuiUtils pointing at the first.
    if (gModule == nullptr)
        gModule = this;
}

TdmGuiUtils::~TdmGuiUtils() {
    if (gModule == this)
        gModule = nullptr;
}

void TdmGuiUtils::FillDirectionCombo(QComboBox* aCombo, bool aFilterByLine, int32_t X1, int32_t Y1,
                                     int32_t X2, int32_t Y2) const {
    FillCombo(aCombo, DirectionItems(aFilterByLine, X1, Y1, X2, Y2));
}

void TdmGuiUtils::FillLineDirectionCombo(QComboBox* aCombo,
                                         const std::optional<LineEnds>& aLine) const {
    FillCombo(aCombo, LineDirectionItems(aLine));
}

void TdmGuiUtils::FillCombo(QComboBox* aCombo, const std::vector<DirectionItem>& aItems) const {
    // Cleared first so that refilling does not duplicate entries.
    aCombo->clear();
    for (const DirectionItem& item : aItems) {
        // A negative value gets no icon, and so does a value past the list, through QList::value's
        // default.
        const QIcon icon = item.Value >= 0 ? FDirection.value(item.Value) : QIcon();
        aCombo->addItem(icon, item.Text, item.Value);
    }
}

TdmGuiUtils* dmGuiUtils() {
    return gModule;
}

int32_t ScaleToControlPPI(const QWidget* aControl, int32_t aValue) {
    // Hands the widget's logical horizontal resolution to the overload that takes a value and a
    // resolution.
    return ScaleToControlPPI(aValue, aControl->logicalDpiX());
}

}  // namespace qel
