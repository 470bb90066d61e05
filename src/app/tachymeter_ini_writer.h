#pragma once

#include <QString>
#include <cstdint>

#include "app/tachymeter_survey.h"
#include "platform/date_time.h"
#include "platform/exception.h"

// The new LPM ini file could not be saved, or the old one not moved aside.
QEL_DECLARE_EXCEPTION(ETachymeterIniException, Exception);

// The text of a new LPM ini file and how many base-station lines it holds.
struct TachymeterIniText {
    QString Text;
    int32_t BaseStations = 0;
};

namespace qel {

// "system.ini" of an LPM system on hubs; the old file's hub and point lines are kept.
TachymeterIniText WiredSystemIniText(const TachymeterPoints& aPoints,
                                     const TachymeterIniParameters& aParameters,
                                     const TachymeterOldSections& anOld);
// "system_wlan.ini" of an LPM system over (W)LAN.
TachymeterIniText WirelessSystemIniText(const TachymeterPoints& aPoints,
                                        const TachymeterOldSections& anOld);

// The file's name without ".ini", a blank, aModified as "yyyymmdd hhnn" and ".ini"; " 2", " 3",
// ... before ".ini" while that name exists, so that two saves in one minute keep both backups.
QString SystemIniBackupName(const QString& aFileName, TDateTime aModified);

// Moves an existing file to its backup name, then writes aText (system code page) through a
// temporary file. Raises ETachymeterIniException when either fails.
void SaveSystemIni(const QString& aFileName, const QString& aText);

}  // namespace qel
