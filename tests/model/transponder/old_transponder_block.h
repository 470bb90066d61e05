/*
 * Builds the raw bytes of a transponder block as a reader of file version v would expect them.
 * Every field is appended to a FieldBytes in read order, and only when v passes that field's gate.
 * A gate moved out of order shifts every later field. OldBlockOptions changes only a few values
 * (ball flag and height, range byte, heartbeat type, speed index, first sample time), so a test
 * can alter one of them and keep the rest of the layout fixed.
 */
#pragma once

#include <QByteArray>
#include <QString>
#include <cstdint>

#include "model/field/field_bytes.h"

// Transponder blocks laid down from the block's item and layout tables, shared by the block's
// own tests and the dataset file's version tests.

// Raw sample words: time in tenths of a ms above the status nibble, X and Y above bit 12, the
// height in cm split over the low bytes of words 2 and 3.
inline void RawSample(FieldBytes& b, int32_t aTimeMS, int32_t aX, int32_t aY, int32_t aHeightCM) {
    // The factor 160 is 10 tenths per ms times 16 for the status nibble: 100 ms gives 16,000,
    // which is 1,000 tenths shifted left by 4.
    b.u32(static_cast<uint32_t>(aTimeMS) * 160u);
    // X keeps 20 bits. The height's high byte goes here and its low byte in word 3: 300 cm gives 1
    // here and 44 below.
    b.u32((static_cast<uint32_t>(aX) & 0xFFFFF) << 12 | ((aHeightCM >> 8) & 0xFF));
    b.u32((static_cast<uint32_t>(aY) & 0xFFFFF) << 12 | (aHeightCM & 0xFF));
}

// A block of any version, laid down by the gates of the item and layout tables.
struct OldBlockOptions {
    bool Ball = false;
    int32_t BallHeightMM = 0;
    uint8_t RangeByte = 0;
    uint8_t FirstHeartbeatType = 56;
    int32_t CumSpeedIndex = 7;
    int32_t FirstSampleMS = 100;
};

inline QByteArray OldBlock(int v, const OldBlockOptions& o = {}) {
    FieldBytes b;
    if (v >= 77) {
        b.i32(9).str(QStringLiteral("V9")).u16(401).u16(0).u16(0).u16(0);
    }
    if (v >= 2) {
        if (v >= 16) {
            b.u8(o.Ball ? 1 : 0);
        }
        if (v >= 55) {
            b.i32(2);
        }
        b.str(QStringLiteral("Old"));
        if (v >= 27) {
            b.str(QStringLiteral("Cat"));
        }
        b.i32(77);
        if (v >= 6) {
            b.u8(1);
        }
        if (v >= 12) {
            b.i32(190);
        }
        if (v >= 22) {
            b.f64(8.0);
        }
        if (v >= 25) {
            b.f64(3.0);
        }
        if (v >= 88) {
            b.f64(3.5);
        }
        if (v >= 13) {
            b.i32(4);
        }
        if (v >= 23) {
            b.f64(70.0).f64(1.75);
        }
        if (v >= 78) {
            b.f64(4.0);
        }
        if (v >= 27) {
            b.f64(100.0).i32(480);
        }
        if (v >= 70) {
            b.i32(2);
        }
        if (v >= 148) {
            b.str(QString());
        }
        if (v >= 138) {
            b.str(QString());
        }
        if (v >= 39) {
            b.str(QString());
        }
    }
    // Before version 76, four bytes come before the samples. From 109 on there are three, and
    // versions 76 to 108 have none.
    if (v < 76) {
        b.u8(1).u8(2).u8(3).u8(4);
    }
    if (v >= 109) {
        b.u8(1).u8(1).u8(0);
    }
    // Two samples at (1,000, 2,000) mm.
    b.i32(2);
    // Integer division truncates, so 255 mm becomes 25 cm.
    const int32_t heightCM = o.BallHeightMM / 10;
    // If FirstSampleMS is 200, both samples share a time.
    for (int32_t t : {o.FirstSampleMS, 200}) {
        if (v >= 149) {
            RawSample(b, t, 1000, 2000, heightCM);
            b.u32(0).u32(0);
        } else if (v >= 21) {
            RawSample(b, t, 1000, 2000, heightCM);
        } else {
            // The oldest layout packs the time shifted by 8 plus 16-bit X and Y, so BallHeightMM
            // has no effect below version 21.
            b.u32(static_cast<uint32_t>(t) << 8).u16(100).u16(200);
        }
    }
    // Index of two slots; slot 1 covers 1.0625 m (1,062.5 mm, rounded to even).
    if (v >= 18 && v < 26) {
        // Below version 18 no index is written at all.
        b.i32(2);
        for (int i = 0; i < 2; ++i) {
            if (v >= 21) {
                b.u32(1);
            }
            b.i32(i).f64(i * 1.0625);
        }
    } else if (v >= 26) {
        b.i32(2);
        for (int i = 0; i < 2; ++i) {
            if (v >= 133) {
                b.u32(1).i32(i).i32(0).i32(0).i32(0).u16(0).u16(0).u16(0);
                // From 133 on, slot positions are whole mm (0 and 1,062). An extra zero sits
                // before the 5, so CumSpeedIndex comes one field later than in the 125 layout.
                b.i32(i * 1062).i32(0).i32(5).i32(o.CumSpeedIndex);
                b.i32(0).i32(0).i32(0).i32(0).i32(0).u16(0).u16(0);
            } else if (v >= 125) {
                b.u32(1).i32(i).i32(0).i32(0).i32(0).u16(0).u16(0).u16(0);
                b.i32(i * 1062).i32(5).i32(o.CumSpeedIndex).i32(0).i32(0).i32(0).i32(0).i32(0);
            } else if (v >= 123) {
                b.u32(1).i32(i).f64(0).f64(0).f64(0).u16(0).u16(0).u16(0);
                b.f64(i * 1.0625).f64(5).f64(7).f64(0).f64(0).f64(0).i32(0);
            } else if (v >= 80) {
                b.u32(1).i32(i).f64(i * 1.0625).f64(5).f64(7).f64(0).f64(0).f64(0);
            } else {
                b.u32(1).i32(i).f64(i * 1.0625).f64(5).f64(0);
            }
        }
    }
    if (v >= 150) {
        b.i32(0);
    }
    if (v >= 80) {
        b.u8(0);
    }
    b.i32(2);
    // The two heartbeats fall at 100 and 1,100 ms. 120 << 8 puts 120 in the high byte, giving
    // 30,720.
    b.i32(100).u8(o.FirstHeartbeatType).u8(0).u16(120 << 8);
    b.i32(1100).u8(o.FirstHeartbeatType).u8(0).u16(121 << 8);
    if (v >= 45) {
        b.u8(1);
    }
    if (v >= 37) {
        b.i32(2);
        if (v >= 44) {
            b.u8(o.RangeByte);
        }
        b.u32(10).u8(1).u8(2).u8(3);
        b.u32(120).u8(4).u8(5).u8(6);
        if (v >= 64) {
            b.i32(2).i32(1).i32(1);
        }
    }
    if (v >= 104) {
        b.i32(1).i32(1000).u8(100).u16(3700).u8(9);
    }
    // Only version 1 gets this extra count and value.
    if (v == 1) {
        b.i32(1).f64(0);
    }
    if (v >= 60) {
        b.i32(1).i32(1).i32(0).i32(120);
        b.i32(1);
        if (v >= 61) {
            b.i32(1);
        }
        b.i32(0).i32(2).i32(10).i32(110);
    }
    // These trailing bytes exist only for versions 93 to 108: one from 93 and a second from 97.
    if (v < 109) {
        if (v >= 93) {
            b.u8(1);
        }
        if (v >= 97) {
            b.u8(1);
        }
    }
    return b.data();
}
