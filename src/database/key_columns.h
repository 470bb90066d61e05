/*
 * Names the id columns that the rows of several tables read, write and bind, as inline QString
 * constants. Under C++17 each inline constant is one object for the whole program, shared by every
 * file that includes the header.
 */
#pragma once

#include <QString>

// Key columns that the rows of several tables name, defined once for all of them.
inline const QString kAGL_ID = QStringLiteral("AGL_ID");
inline const QString kATP_ID = QStringLiteral("ATP_ID");
inline const QString kDTS_ID = QStringLiteral("DTS_ID");
inline const QString kEVT_ID = QStringLiteral("EVT_ID");
// This column is the source part of the keys of event types and qualifiers, and a column of
// qualifier values.
inline const QString kEVTS_ID = QStringLiteral("EVTS_ID");
inline const QString kEVTT_ID = QStringLiteral("EVTT_ID");
inline const QString kEXN_ID = QStringLiteral("EXN_ID");
inline const QString kEXR_ID = QStringLiteral("EXR_ID");
inline const QString kGRP_ID = QStringLiteral("GRP_ID");
inline const QString kMPT_ID = QStringLiteral("MPT_ID");
inline const QString kPLR_ID = QStringLiteral("PLR_ID");
inline const QString kPRC_ID = QStringLiteral("PRC_ID");
inline const QString kPRT_ID = QStringLiteral("PRT_ID");
inline const QString kQLF_ID = QStringLiteral("QLF_ID");
inline const QString kTEAM_ID = QStringLiteral("TEAM_ID");
inline const QString kTP_ID = QStringLiteral("TP_ID");
