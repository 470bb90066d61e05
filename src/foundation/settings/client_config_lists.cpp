/*
 * Reads and writes the client program's settings lists in an ini file: transponder defaults,
 * sprint, impact, acceleration and deceleration categories, event times, exercise names and CSV
 * export fields. Each list has a Load and a Save that share the section and key names held in the
 * constants here. Counts are clamped to 0..kMaxClientListCount before any loop uses them. All four
 * category kinds go through LoadCategories and SaveCategories, which handle ID, Description and
 * Minimal duration and pass each section to a lambda for the kind's own keys. Many saves use
 * SaveIntegerKey, SaveTextKey and similar helpers, which are given each value together with its
 * default.
 */
#include "foundation/settings/client_config_lists.h"

#include <algorithm>

#include "foundation/logging/logger.h"
#include "foundation/settings/colors.h"
#include "foundation/settings/dynamic_values.h"
#include "foundation/settings/settings_write_rules.h"
#include "foundation/translation.h"
#include "platform/numbers.h"
#include "platform/text_compare.h"

namespace {

// The decimal separator that every ReadFloat and WriteFloat call in this file is given.
const QChar kDot = QLatin1Char('.');
const QString kGeneral = QStringLiteral("General");
// %1 is the entry index, so aDefaults[3] lives in "transponder default 3".
const QString kTransponderSection = QStringLiteral("transponder default %1");
// Names the section that holds the shared times and the count. With an index appended
// ("EventTimes0", "EventTimes1", ...) it also names each entry's own section.
const QString kEventTimes = QStringLiteral("EventTimes");
const QString kTimeBefore = QStringLiteral("Time before");
const QString kTimeAfter = QStringLiteral("Time after");
const QString kEventCount = QStringLiteral("Event Count");
const QString kDescription = QStringLiteral("Description");
// Its keys are "1", "2", ..., and each key holds one name.
const QString kExerciseNames = QStringLiteral("Exercise names");
// This section holds the "key=value" lines. The kCSVExport/kFields set below is read only when
// this section is absent.
const QString kExportFields = QStringLiteral("Export Fields");
const QString kCSVExport = QStringLiteral("CSV export");
const QString kFields = QStringLiteral("Fields");
const QString kID = QStringLiteral("ID");
const QString kMinimalDuration = QStringLiteral("Minimal duration");
const QString kMinimalSpeed = QStringLiteral("Minimal Speed");
const QString kColor = QStringLiteral("Color");
const QString kVisible = QStringLiteral("Visible");
// The event-time sections beyond the count are erased up to this number.
constexpr int32_t kLastEventTimeSection = 99;
// On save, keys from one past the list's size up to this number are deleted.
constexpr int32_t kLastExerciseKey = 100;

// The whole m/s the file holds; a value no integer can hold counts as 0.
int32_t WholeValue(double aValue) {
    // RoundToInt32 raises for a value it cannot hold, such as NaN or one beyond the int32 range.
    // 7.4 gives 7.
    try {
        return qel::RoundToInt32(aValue);
    } catch (const Exception&) {
        return 0;
    }
}

// Reads the count from [General]. A missing key gives 0, -5 gives 0, and anything above
// kMaxClientListCount gives that maximum, so the loops that use it stay bounded.
int32_t BoundedCount(const qel::IniFile& anIni, const QString& aKey) {
    return std::clamp(anIni.ReadInteger(kGeneral, aKey, 0), 0, qel::kMaxClientListCount);
}

// A missing Color key gives clNone. The int32 read is cast bit for bit, so a stored -1 comes back
// as 0xFFFFFFFF.
uint32_t ReadCategoryColor(const qel::IniFile& anIni, const QString& aSection) {
    return static_cast<uint32_t>(anIni.ReadInteger(aSection, kColor, static_cast<int32_t>(clNone)));
}

// Stored as a signed integer, so colours with the top bit set, such as the 0xFF... scheme colours,
// appear negative in the file. ReadCategoryColor undoes the cast.
void WriteCategoryColor(qel::IniFile& anIni, const QString& aSection, uint32_t aColor) {
    anIni.WriteInteger(aSection, kColor, static_cast<int32_t>(aColor));
}

// With anAlways set, the count is written even when it is 0. Otherwise SaveIntegerKey is given 0
// as the count's default.
void SaveCount(qel::IniFile& anIni, const QString& aKey, qsizetype aCount, bool anAlways) {
    const auto count = static_cast<int32_t>(aCount);
    if (anAlways) {
        anIni.WriteInteger(kGeneral, aKey, count);
    } else {
        qel::SaveIntegerKey(anIni, kGeneral, aKey, count, 0);
    }
}

// Most keys fall back to the value already in anEntry, so keys missing from the section keep the
// built-in or earlier values. Available and Color are the exceptions: they have fixed defaults of
// true and clRed.
void ReadTransponderDefault(const qel::IniFile& anIni, const QString& aSection,
                            RqelTransponderDefaults& anEntry) {
    anEntry.AthleteName = anIni.ReadString(aSection, QStringLiteral("Name"), anEntry.AthleteName);
    const int32_t role = anIni.ReadInteger(aSection, QStringLiteral("Role"), anEntry.Role);
    // An ordinal beyond the roles is not one: the entry keeps its role.
    if (role >= roleAthlete && role <= rolePlayerTrackingVaruza) {
        anEntry.Role = static_cast<TqelTransponderRole>(role);
    }
    // An existing section without an Available key still counts as set up.
    anEntry.Initialized = anIni.ReadBool(aSection, QStringLiteral("Available"), true);
    anEntry.Category = anIni.ReadString(aSection, QStringLiteral("Category"), anEntry.Category);
    // The colour is held as text: a name from the standard set or a number, both turned into a
    // value by TextToColor.
    const QString color = anIni.ReadString(aSection, kColor, QStringLiteral("clRed"));
    try {
        anEntry.Color = qel::TextToColor(color);
    } catch (const EConvertError&) {
        anEntry.Color = clRed;
        Logger().error(
            QStringLiteral("Client settings: [%1] Color \"%2\" is no colour, clRed taken")
                .arg(aSection, color));
    }
    anEntry.ShirtNum = anIni.ReadInteger(aSection, QStringLiteral("ShirtNum"), anEntry.ShirtNum);
    anEntry.MaxHeartbeat =
        anIni.ReadInteger(aSection, QStringLiteral("MaxHeartbeat"), anEntry.MaxHeartbeat);
    // Speed and acceleration are stored as whole numbers: the double default is rounded by
    // WholeValue, and the integer read widens back into the double field. A speed of 7.6 is saved
    // as a whole value and reloads as one.
    anEntry.MaxSpeed =
        anIni.ReadInteger(aSection, QStringLiteral("MaxSpeed"), WholeValue(anEntry.MaxSpeed));
    anEntry.MaxAcceleration = anIni.ReadInteger(aSection, QStringLiteral("MaxAcceleration"),
                                                WholeValue(anEntry.MaxAcceleration));
    anEntry.Weight = anIni.ReadFloat(aSection, QStringLiteral("Weight"), anEntry.Weight, kDot);
    anEntry.Height = anIni.ReadFloat(aSection, QStringLiteral("Height"), anEntry.Height, kDot);
    anEntry.FTP = anIni.ReadFloat(aSection, QStringLiteral("FTP"), anEntry.FTP, kDot);
    anEntry.FTPtime = anIni.ReadInteger(aSection, QStringLiteral("FTPtime"), anEntry.FTPtime);
}
// "key=value" split at the first "="; a line without one is all key.
void SplitLine(const QString& aLine, QString& aKey, QString& aValue) {
    // "a=b=c" gives key "a" and value "b=c"; "abc" gives key "abc" and an empty value.
    const qsizetype equals = aLine.indexOf(u'=');
    aKey = equals < 0 ? aLine : aLine.left(equals);
    aValue = equals < 0 ? QString() : aLine.mid(equals + 1);
}

}  // namespace

namespace qel {

// Fields not set here keep RqelTransponderDefaults' own initial values. The values that are set
// are the same ones SaveTransponderDefaults passes as defaults, including the shirt number equal
// to the index.
RqelTransponderDefaults BuiltInTransponderDefault(int32_t anIndex) {
    RqelTransponderDefaults entry;
    // In the interface language in use when the defaults are made.
    entry.AthleteName = Translate("Unknown athlete");
    entry.Color = clRed;
    entry.ShirtNum = anIndex;
    entry.MaxHeartbeat = 200;
    entry.MaxSpeed = 7.0;
    entry.MaxAcceleration = 10.0;
    entry.Weight = 80.0;
    entry.Height = 1.8;
    return entry;
}

// Starts at index 1, so aDefaults[0] is left as the caller had it. An entry whose section is
// missing is only marked not initialised; its other fields stay as they were. An entry whose
// section exists is read over its current values.
void LoadTransponderDefaults(const IniFile& anIni, std::span<RqelTransponderDefaults> aDefaults) {
    for (size_t n = 1; n < aDefaults.size(); ++n) {
        const QString section = kTransponderSection.arg(n);
        if (!anIni.SectionExists(section)) {
            aDefaults[n].Initialized = false;
        } else {
            ReadTransponderDefault(anIni, section, aDefaults[n]);
        }
    }
}

// Entry n goes to "transponder default n". The section of an entry that is not initialised is
// erased whole, so the next load marks that entry not initialised again.
void SaveTransponderDefaults(IniFile& anIni, std::span<const RqelTransponderDefaults> aDefaults) {
    for (size_t n = 0; n < aDefaults.size(); ++n) {
        const RqelTransponderDefaults& entry = aDefaults[n];
        const QString section = kTransponderSection.arg(n);
        if (!entry.Initialized) {
            anIni.EraseSection(section);
            continue;
        }
        // The default is compared in the interface language in use at save time, as
        // BuiltInTransponderDefault made it.
        SaveTextKey(anIni, section, QStringLiteral("Name"), entry.AthleteName,
                    Translate("Unknown athlete"));
        SaveIntegerKey(anIni, section, QStringLiteral("Role"), entry.Role, roleAthlete);
        // Always differs from its default, so the section never ends up empty.
        SaveBoolKey(anIni, section, QStringLiteral("Available"), entry.Initialized, false);
        // Saved as text: a name when the standard set has one (clRed gives "clRed"), otherwise "$"
        // and hexadecimal digits. ReadTransponderDefault turns it back with TextToColor.
        SaveTextKey(anIni, section, kColor, ColorToText(entry.Color), ColorToText(clRed));
        SaveTextKey(anIni, section, QStringLiteral("Category"), entry.Category, QString());
        // The shirt number's default is the index n, as BuiltInTransponderDefault(n) sets it.
        SaveIntegerKey(anIni, section, QStringLiteral("ShirtNum"), entry.ShirtNum,
                       static_cast<int32_t>(n));
        SaveIntegerKey(anIni, section, QStringLiteral("MaxHeartbeat"), entry.MaxHeartbeat, 200);
        SaveIntegerKey(anIni, section, QStringLiteral("MaxSpeed"), WholeValue(entry.MaxSpeed), 7);
        SaveIntegerKey(anIni, section, QStringLiteral("MaxAcceleration"),
                       WholeValue(entry.MaxAcceleration), 10);
        SaveFloatKey(anIni, section, QStringLiteral("Weight"), entry.Weight, 80.0);
        SaveFloatKey(anIni, section, QStringLiteral("Height"), entry.Height, 1.8);
        SaveFloatKey(anIni, section, QStringLiteral("FTP"), entry.FTP, 0.0);
        SaveIntegerKey(anIni, section, QStringLiteral("FTPtime"), entry.FTPtime, 0);
    }
}

namespace {

// Count keys live in [General]. Category i, counted from 0, lives in the section numbered i + 1,
// so the first sprint category is in "Sprint category 1".
const QString kSprintCount = QStringLiteral("Number Sprint Categories");
const QString kSprintSection = QStringLiteral("Sprint category %1");
const QString kImpactCount = QStringLiteral("Number Impact Categories");
const QString kImpactSection = QStringLiteral("Impact category %1");
const QString kImpactKey = QStringLiteral("Minimal Impact");
const QString kAccelCount = QStringLiteral("Number Acceleration Categories");
const QString kAccelSection = QStringLiteral("Acceleration category %1");
const QString kAccelKey = QStringLiteral("Minimal Acceleration");
const QString kDecelCount = QStringLiteral("Number Deceleration Categories");
const QString kDecelSection = QStringLiteral("Deceleration category %1");
const QString kDecelKey = QStringLiteral("Minimal Deceleration");

// The keys every kind has; aReadRest reads the kind's own. A missing section still gives a
// category, with the defaults.
template <typename TList, typename TReadRest>
TList LoadCategories(const IniFile& anIni, const QString& aCountKey, const QString& aSection,
                     TReadRest aReadRest) {
    // TList::value_type must have ID, Description and MinDurationInMS. The list holds exactly
    // count entries, whatever sections exist.
    TList list;
    const int32_t count = BoundedCount(anIni, aCountKey);
    for (int32_t i = 0; i < count; ++i) {
        const QString section = aSection.arg(i + 1);
        typename TList::value_type category;
        // A missing ID takes the category's position: the third category (i = 2) gets ID 3.
        category.ID = anIni.ReadInteger(section, kID, i + 1);
        category.Description = anIni.ReadString(section, kDescription, QString());
        category.MinDurationInMS = anIni.ReadInteger(section, kMinimalDuration, 0);
        // Called after the shared keys, with the same section name, so the kind's own keys are
        // read from that section.
        aReadRest(section, category);
        list.append(category);
    }
    return list;
}

// Every key is written as it stands; sections beyond the count stay (the load ignores them).
template <typename TList, typename TWriteRest>
void SaveCategories(IniFile& anIni, const TList& aList, const QString& aCountKey, bool aCountAlways,
                    const QString& aSection, TWriteRest aWriteRest) {
    // The count is written first; then each category's section is written in order.
    SaveCount(anIni, aCountKey, aList.size(), aCountAlways);
    for (qsizetype i = 0; i < aList.size(); ++i) {
        const QString section = aSection.arg(i + 1);
        anIni.WriteInteger(section, kID, aList[i].ID);
        anIni.WriteString(section, kDescription, aList[i].Description);
        anIni.WriteInteger(section, kMinimalDuration, aList[i].MinDurationInMS);
        aWriteRest(section, aList[i]);
    }
}

// Acceleration and deceleration categories have the same shape. They differ only in the count key,
// the section pattern and the name of the minimal-acceleration key.
AccelCategoryList LoadAccelKind(const IniFile& anIni, const QString& aCountKey,
                                const QString& aSection, const QString& anAccelKey) {
    return LoadCategories<AccelCategoryList>(
        anIni, aCountKey, aSection, [&](const QString& aName, RqelAccelCategory& aCategory) {
            // A missing key gives 0.0 for speed and acceleration, clNone for the colour and true
            // for Visible.
            aCategory.MinSpeed = anIni.ReadFloat(aName, kMinimalSpeed, 0.0, kDot);
            aCategory.MinAccel = anIni.ReadFloat(aName, anAccelKey, 0.0, kDot);
            aCategory.Color = ReadCategoryColor(anIni, aName);
            aCategory.Visible = anIni.ReadBool(aName, kVisible, true);
        });
}

void SaveAccelKind(IniFile& anIni, const AccelCategoryList& aList, const QString& aCountKey,
                   bool aCountAlways, const QString& aSection, const QString& anAccelKey) {
    SaveCategories(anIni, aList, aCountKey, aCountAlways, aSection,
                   [&](const QString& aName, const RqelAccelCategory& aCategory) {
                       anIni.WriteFloat(aName, kMinimalSpeed, aCategory.MinSpeed, kDot);
                       anIni.WriteFloat(aName, anAccelKey, aCategory.MinAccel, kDot);
                       WriteCategoryColor(anIni, aName, aCategory.Color);
                       anIni.WriteBool(aName, kVisible, aCategory.Visible);
                   });
}

}  // namespace

// Sprint categories add minimal speed, colour and visibility to the shared keys.
SprintCategoryList LoadSprintCategories(const IniFile& anIni) {
    return LoadCategories<SprintCategoryList>(
        anIni, kSprintCount, kSprintSection,
        [&anIni](const QString& aName, RqelSprintCategory& aCategory) {
            aCategory.MinSpeed = anIni.ReadFloat(aName, kMinimalSpeed, 0.0, kDot);
            aCategory.Color = ReadCategoryColor(anIni, aName);
            aCategory.Visible = anIni.ReadBool(aName, kVisible, true);
        });
}

// An impact category's colour is not stored: it is 0 after a load.
ImpactCategoryList LoadImpactCategories(const IniFile& anIni) {
    return LoadCategories<ImpactCategoryList>(
        anIni, kImpactCount, kImpactSection,
        [&anIni](const QString& aName, RqelImpactCategory& aCategory) {
            aCategory.MinImpact = anIni.ReadFloat(aName, kImpactKey, 0.0, kDot);
        });
}

// Both of these pass the kind's own three names to LoadAccelKind.
AccelCategoryList LoadAccelCategories(const IniFile& anIni) {
    return LoadAccelKind(anIni, kAccelCount, kAccelSection, kAccelKey);
}

AccelCategoryList LoadDecelCategories(const IniFile& anIni) {
    return LoadAccelKind(anIni, kDecelCount, kDecelSection, kDecelKey);
}

// The count is written through SaveIntegerKey with a default of 0. Only SaveDecelCategories always
// writes it.
void SaveSprintCategories(IniFile& anIni, const SprintCategoryList& aList) {
    SaveCategories(anIni, aList, kSprintCount, false, kSprintSection,
                   [&anIni](const QString& aName, const RqelSprintCategory& aCategory) {
                       anIni.WriteFloat(aName, kMinimalSpeed, aCategory.MinSpeed, kDot);
                       WriteCategoryColor(anIni, aName, aCategory.Color);
                       anIni.WriteBool(aName, kVisible, aCategory.Visible);
                   });
}

void SaveImpactCategories(IniFile& anIni, const ImpactCategoryList& aList) {
    SaveCategories(anIni, aList, kImpactCount, false, kImpactSection,
                   [&anIni](const QString& aName, const RqelImpactCategory& aCategory) {
                       anIni.WriteFloat(aName, kImpactKey, aCategory.MinImpact, kDot);
                   });
}

// The acceleration count is not forced, unlike the deceleration count.
void SaveAccelCategories(IniFile& anIni, const AccelCategoryList& aList) {
    SaveAccelKind(anIni, aList, kAccelCount, false, kAccelSection, kAccelKey);
}

// The deceleration count is always written.
void SaveDecelCategories(IniFile& anIni, const AccelCategoryList& aList) {
    SaveAccelKind(anIni, aList, kDecelCount, true, kDecelSection, kDecelKey);
}

// aBefore and anAfter act both ways: their incoming values are the defaults for the shared keys,
// and the values read go back out through them. Those values are also the defaults for each
// entry's own times. Entries with an empty Description are dropped, so the list can be shorter
// than the count: with a count of 3 and a blank EventTimes1, the list holds the entries from
// sections 0 and 2.
EventTimeList LoadEventTimes(const IniFile& anIni, int32_t& aBefore, int32_t& anAfter) {
    aBefore = anIni.ReadInteger(kEventTimes, kTimeBefore, aBefore);
    anAfter = anIni.ReadInteger(kEventTimes, kTimeAfter, anAfter);
    const int32_t count =
        std::clamp(anIni.ReadInteger(kEventTimes, kEventCount, 0), 0, kMaxClientListCount);
    EventTimeList list;
    for (int32_t i = 0; i < count; ++i) {
        // Entry sections are numbered from 0, unlike the category sections.
        const QString section = kEventTimes + QString::number(i);
        RqelEventTime entry;
        entry.Description = anIni.ReadString(section, kDescription, QString());
        entry.TimeBeforeInMS = anIni.ReadInteger(section, kTimeBefore, aBefore);
        entry.TimeAfterInMS = anIni.ReadInteger(section, kTimeAfter, anAfter);
        if (!entry.Description.isEmpty()) {
            list.append(entry);
        }
    }
    return list;
}

// Each entry's times are saved with the shared times as their defaults, which matches the load,
// where missing entry times come from the shared ones.
void SaveEventTimes(IniFile& anIni, int32_t aBefore, int32_t anAfter, const EventTimeList& aList) {
    const auto count = static_cast<int32_t>(aList.size());
    SaveIntegerKey(anIni, kEventTimes, kTimeBefore, aBefore, 0);
    SaveIntegerKey(anIni, kEventTimes, kTimeAfter, anAfter, 0);
    SaveIntegerKey(anIni, kEventTimes, kEventCount, count, 0);
    for (int32_t i = 0; i < count; ++i) {
        const RqelEventTime& entry = aList[i];
        const QString section = kEventTimes + QString::number(i);
        // The description is written as it stands; an empty one makes the entry drop out on the
        // next load.
        anIni.WriteString(section, kDescription, entry.Description);
        SaveIntegerKey(anIni, section, kTimeBefore, entry.TimeBeforeInMS, aBefore);
        SaveIntegerKey(anIni, section, kTimeAfter, entry.TimeAfterInMS, anAfter);
    }
    // With 3 entries, EventTimes3 through EventTimes99 are erased, so the sections of a longer
    // earlier list are gone.
    for (int32_t i = count; i <= kLastEventTimeSection; ++i) {
        anIni.EraseSection(kEventTimes + QString::number(i));
    }
}

// Returns the first entry whose description matches exactly, with case counting. Otherwise it
// builds a new entry from the given description and times; the list is not changed.
RqelEventTime FindEventTime(const EventTimeList& aList, const QString& aDescription,
                            int32_t aBefore, int32_t anAfter) {
    for (const RqelEventTime& entry : aList) {
        if (entry.Description == aDescription) {
            return entry;
        }
    }
    return RqelEventTime{aDescription, aBefore, anAfter};
}

// A gap ends the list: keys 1, 2 and 4 give two names.
QStringList LoadExerciseNames(const IniFile& anIni) {
    QStringList names;
    // Ends at the first missing key, so never beyond the keys the file holds.
    for (int k = 1; anIni.ValueExists(kExerciseNames, QString::number(k)); ++k) {
        names.append(anIni.ReadString(kExerciseNames, QString::number(k), QString()));
    }
    return names;
}

// An empty list erases the whole section. Otherwise the names go to keys "1".."n".
void SaveExerciseNames(IniFile& anIni, const QStringList& aNames) {
    if (aNames.isEmpty()) {
        anIni.EraseSection(kExerciseNames);
        return;
    }
    for (qsizetype i = 0; i < aNames.size(); ++i) {
        anIni.WriteString(kExerciseNames, QString::number(i + 1), aNames[i]);
    }
    // With 3 names, keys 4 through 100 are deleted, so names from a longer earlier list do not
    // come back on load.
    for (qsizetype k = aNames.size() + 1; k <= kLastExerciseKey; ++k) {
        anIni.DeleteKey(kExerciseNames, QString::number(k));
    }
}

// Returns "key=value" lines. When [Export Fields] exists its lines are taken as they stand.
// Otherwise the CSV export/Fields set gives one "member=" line for each member, with an empty
// value.
QStringList LoadCSVExportFields(const IniFile& anIni) {
    QStringList lines;
    if (anIni.SectionExists(kExportFields)) {
        for (const QString& line : anIni.ReadSectionValues(kExportFields)) {
            QString key;
            QString value;
            SplitLine(line, key, value);
            // SameText ignores case, so "KM/HOUR" is rewritten too.
            if (SameText(value, QStringLiteral("km/hour"))) {
                value = QStringLiteral("km/h");
            }
            // A line without "=" comes back with one and an empty value.
            lines.append(key + u'=' + value);
        }
        return lines;
    }
    // Time stamp, X and Y position, speed, vest, athlete's name and shirt number.
    const DynaValueSet defaults{1, 10, 11, 30, 80, 81, 82};
    const DynaValueSet fields =
        TextToSet(anIni.ReadString(kCSVExport, kFields, SetToText(defaults)));
    // Lines come out in ascending member order, whatever order the text held them in.
    for (int member = 0; member < DynaValueSet::Capacity; ++member) {
        if (fields.contains(member)) {
            lines.append(QString::number(member) + u'=');
        }
    }
    return lines;
}

// Removes the set-style key and rebuilds the section from scratch, so the next load takes the
// [Export Fields] branch. Each line is split at its first "="; a line without one is written with
// an empty value.
void SaveCSVExportFields(IniFile& anIni, const QStringList& aLines) {
    anIni.DeleteKey(kCSVExport, kFields);
    anIni.EraseSection(kExportFields);
    for (const QString& line : aLines) {
        QString key;
        QString value;
        SplitLine(line, key, value);
        anIni.WriteString(kExportFields, key, value);
    }
}

}  // namespace qel
