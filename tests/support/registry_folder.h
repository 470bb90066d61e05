#pragma once

#include <QSettings>
#include <QString>

#include "foundation/system/registry_helper.h"

namespace qel::test {

// The per-user settings, and with them the program's registry helper, in aFolder: what one test
// stores there is not seen by the next.
inline void UseRegistryFolder(const QString& aFolder) {
    QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, aFolder);
    qel::RegistryHelper().Reopen();
}

}  // namespace qel::test
