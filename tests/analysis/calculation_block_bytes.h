#pragma once

#include <gtest/gtest.h>

#include "model/field/field_bytes.h"

// The calculation block as files of each version hold it, written from its layout table; the
// group blocks of the model tests carry it too.

namespace qel::test {

// Rows 1 to 19 of the calculation block as a file of aVersion holds them, from the layout
// table; row 20 onwards by the caller.
inline FieldBytes SettingsRows(int aVersion) {
    FieldBytes b;
    b.i32(5);
    if (aVersion > 92) {
        b.u8(1);
    }
    if (aVersion > 96) {
        b.u8(1);
    }
    if (aVersion > 92) {
        b.i32(9);
    }
    b.i32(26).str(QStringLiteral("Game")).i32(4).str(QStringLiteral("Team")).i32(3);
    b.str(QStringLiteral("Part")).i32(90000).i32(1000).i32(300000).i32(10);
    b.u8(1).u8(0).u8(1).u8(0).f64(1.5).u8(1).i32(30000).i32(10000);
    if (aVersion > 149) {
        const qsizetype before = b.size();
        b.f64(4.5).f64(9.5).u8(1).f64(2.0).f64(0.5).i32(1500).i32(500).i32(1000);
        b.f64(1.0).f64(6.0).f64(7.0).f64(3.1).i32(400).f64(1.2).i32(2000).f64(2.2);
        b.i32(300).f64(2.5).i32(100).i32(200).f64(3.0).i32(5000).f64(1.7).f64(5.5).u8(1);
        b.i32(11).i32(12).i32(13).f64(5.0).u8(1).i32(2);
        EXPECT_EQ(b.size() - before, 175);
    }
    return b;
}

// The rest of a block without objects.
inline FieldBytes& NoObjects(FieldBytes& b, int aVersion) {
    b.i32(0);
    for (int i = 0; i < 9; ++i) {
        b.u8(0);
    }
    if (aVersion > 86) {
        if (aVersion >= 96) {
            b.i32(3);
        }
        b.i32(0);
    }
    for (int gate : {102, 104, 116, 117, 118, 119, 136, 149}) {
        if (aVersion > gate) {
            b.u8(0);
        }
    }
    if (aVersion > 149) {
        b.u8(0);
    }
    return b;
}

inline QByteArray EmptyBlock(int aVersion) {
    FieldBytes b = SettingsRows(aVersion);
    return NoObjects(b, aVersion).data();
}

}  // namespace qel::test
