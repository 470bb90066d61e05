/*
 * Checks RCP framing: the request builders against hand-written bytes, the fields the frame reader
 * exposes, its refusal of incomplete or inconsistent frames, the boundary check, and the
 * error-code names. In every frame shown, the first word's low bytes equal the 20-byte header plus
 * the payload length given in the fifth word. One RcpFrame is reused across builds and reads, so
 * the tests also check that nothing of an earlier frame remains.
 */
#include <gtest/gtest.h>

#include <QByteArray>

#include "cameras/drivers/rcp_commands.h"
#include "cameras/drivers/rcp_frame.h"
#include "platform/date_time.h"

namespace {

using qel::RcpFrame;
using qel::RcpReadResult;

// QByteArray::fromHex skips characters that are not hex digits, so the spaces that group fields
// here drop out.
QByteArray RcpHex(const char* aHex) {
    return QByteArray::fromHex(aHex);
}

// --- Frames the driver sends, against bytes written by hand from the layout ---

TEST(RcpCommandsTest, BuildsEveryRequestByteForByte) {
    RcpFrame frame;
    const uint16_t id = 0x0102;

    ASSERT_TRUE(qel::BuildRcpRegistration(frame, "live", ""));
    // The length 0x25 = 37 is the 20-byte header plus a payload of 0x11 = 17. The payload is 13
    // bytes plus user and password (4 + 0 here), and L is their sum plus 3, so 7.
    EXPECT_EQ(frame.Bytes(), RcpHex("03000025 FF000C31 00000000 00000000 00000011"
                                    "0100000000 07 0001FF032B 6C697665 3A 2B"));
    // One-character user and password: payload 15, L = 5.
    ASSERT_TRUE(qel::BuildRcpRegistration(frame, "u", "p"));
    EXPECT_EQ(frame.Bytes(), RcpHex("03000023 FF000C31 00000000 00000000 0000000F"
                                    "0100000000 05 0001FF032B 75 3A 70 2B"));

    // 88 is 0x58, the last byte, with the 1 just before it.
    qel::BuildRcpAuxCommand(frame, id, 1, 88);
    EXPECT_EQ(frame.Bytes(), RcpHex("0300001D 09A50C31 00000102 00000000 00010009"
                                    "80000201B0800701 58"));
    // Only the number's low byte goes out.
    qel::BuildRcpAuxCommand(frame, id, 4, 0x16E);
    EXPECT_EQ(frame.Bytes().right(2), RcpHex("046E"));

    // Pan carries 0x80 when zero or positive, tilt when negative and zoom when negative. So -5, -5
    // give 05 85, 5, 5, -3 give 85 05 83, and 0, 0, 3 give 80 00 03.
    qel::BuildRcpSpeed(frame, id, -5, -5, 0);
    EXPECT_EQ(frame.Bytes(), RcpHex("0300001D 09A50C31 00000102 00000000 00010009"
                                    "810006011089 05 85 00"));
    qel::BuildRcpSpeed(frame, id, 5, 5, -3);
    EXPECT_EQ(frame.Bytes().right(3), RcpHex("85 05 83"));
    qel::BuildRcpSpeed(frame, id, 0, 0, 3);
    EXPECT_EQ(frame.Bytes().right(3), RcpHex("80 00 03"));
    // A magnitude past 127 must not reach the direction bit.
    qel::BuildRcpSpeed(frame, id, 254, -381, 350);
    EXPECT_EQ(frame.Bytes().right(3), RcpHex("FF FF 7F"));
    qel::BuildRcpSpeed(frame, id, -200, 128, -129);
    EXPECT_EQ(frame.Bytes().right(3), RcpHex("7F 7F FF"));

    qel::BuildRcpPositionQuery(frame, id);
    EXPECT_EQ(frame.Bytes(), RcpHex("0300001A 09A50C31 00000102 00000000 00000006"
                                    "870006 01D0 01"));
    // Each position value goes out as two big-endian bytes: 27000 = 0x6978, 12000 = 0x2EE0 and
    // 1250 = 0x04E2, followed by two zero bytes.
    qel::BuildRcpAbsolutePosition(frame, id, 27000, 12000, 1250);
    EXPECT_EQ(frame.Bytes(), RcpHex("03000022 09A50C31 00000102 00000000 0001000E"
                                    "870006 01D0 03 6978 2EE0 04E2 0000"));
    qel::BuildRcpSpeedModeQuery(frame, id);
    EXPECT_EQ(frame.Bytes(), RcpHex("0300001A 09A50C31 00000102 00000000 00010006"
                                    "870006 0190 01"));
    qel::BuildRcpReboot(frame, id);
    EXPECT_EQ(frame.Bytes(), RcpHex("03000015 08110031 00000102 00000000 00010001 01"));
    // 2026 goes out as 07EA, and 12, 11, 12, 34 and 56 as one byte each; the 5 does not appear,
    // and the last byte is 00.
    qel::BuildRcpTimeSet(frame, id, EncodeDateTime(2026, 12, 11, 12, 34, 56, 5));
    EXPECT_EQ(frame.Bytes(), RcpHex("0300001C 0A0F0C31 00000102 00000000 00000008"
                                    "07EA 0C 0B 0C 22 38 00"));
}

TEST(RcpCommandsTest, RefusesCredentialsBeyondThePayloadArea) {
    RcpFrame frame;
    // 243 bytes fill the payload area exactly; L is then 246.
    ASSERT_TRUE(qel::BuildRcpRegistration(frame, QByteArray(200, 'u'), QByteArray(43, 'p')));
    EXPECT_EQ(frame.PayloadLength(), 256);
    EXPECT_EQ(frame.Payload()[5], 246);
    EXPECT_EQ(frame.Payload()[255], 0x2B);
    // One more password byte would need 257 payload bytes, so the build fails and leaves the
    // payload length at 0 rather than a partial frame.
    EXPECT_FALSE(qel::BuildRcpRegistration(frame, QByteArray(200, 'u'), QByteArray(44, 'p')));
    EXPECT_EQ(frame.PayloadLength(), 0);
}

// --- Reading received frames ---

TEST(RcpFrameTest, ReadsOneFrameAndClearsThePayloadAreaBehindIt) {
    RcpFrame frame;
    // A long frame first: its bytes must not show through the shorter one read next.
    const QByteArray longFrame = RcpHex(
        "03000020 09A50C30 81000007 00000000 0000000C"
        "870006 01D0 01 1111 2222 3333");
    // Action() drops the high bit of the action byte: 0x81 gives 1.
    ASSERT_EQ(frame.Read(longFrame.constData(), int32_t(longFrame.size())), RcpReadResult::Ok);
    EXPECT_EQ(frame.ActionByte(), 0x81);
    EXPECT_EQ(frame.Action(), 1);
    EXPECT_EQ(frame.ClientID(), 7);

    const QByteArray reply = RcpHex("03000019 FF000C30 03001234 00000000 00010005 0102030405");
    ASSERT_EQ(frame.Read(reply.constData(), int32_t(reply.size())), RcpReadResult::Ok);
    EXPECT_EQ(frame.Tag(), 0xFF00);
    EXPECT_EQ(frame.TagKind(), qel::RcpTagKind::ClientRegistration);
    EXPECT_EQ(frame.DataType(), 0x0C);
    EXPECT_EQ(frame.RcpVersion(), 3);
    EXPECT_FALSE(frame.Write());
    EXPECT_EQ(frame.Action(), RcpFrame::kActionError);
    EXPECT_EQ(frame.ClientID(), 0x1234);
    EXPECT_EQ(frame.NumericDescriptor(), 1);
    EXPECT_EQ(frame.PayloadLength(), 5);
    EXPECT_EQ(QByteArray(reinterpret_cast<const char*>(frame.Payload()), 5), RcpHex("0102030405"));
    // Only zeros follow the five payload bytes, so nothing is left of the first frame's longer
    // 12-byte payload.
    for (int i = 5; i < RcpFrame::kPayloadCapacity; ++i) {
        ASSERT_EQ(frame.Payload()[i], 0) << i;
    }
}

TEST(RcpFrameTest, RefusesFramesThatAreNotWhole) {
    struct Case {
        const char* Name;
        QByteArray Bytes;
        RcpReadResult Result;
    };
    // Length 0x16 = 22 is the 20 header bytes plus the 2 payload bytes ABCD.
    const QByteArray good = RcpHex("03000016 09A50C30 01000000 00000000 00000002 ABCD");
    QByteArray over256 = RcpHex("03000140 09A50C30 01000000 00000000 0000012C");
    over256 += QByteArray(300, '\x11');
    const std::vector<Case> cases = {
        {"one byte more than announced", good + '\0', RcpReadResult::SizeMismatch},
        {"one byte less", good.chopped(1), RcpReadResult::SizeMismatch},
        {"no frame header", RcpHex("0300"), RcpReadResult::SizeMismatch},
        {"frame length below 20", RcpHex("03000004"), RcpReadResult::FrameTooShort},
        {"payload above 256", over256, RcpReadResult::PayloadTooLong},
        {"payload beyond the frame", RcpHex("03000016 09A50C30 01000000 00000000 00000003 ABCD"),
         RcpReadResult::PayloadBeyondFrame},
    };
    for (const Case& c : cases) {
        RcpFrame frame;
        frame.Read(good.constData(), int32_t(good.size()));
        EXPECT_EQ(frame.Read(c.Bytes.constData(), int32_t(c.Bytes.size())), c.Result) << c.Name;
        // Nothing of the refused frame, nor of the one before, is left to be taken for data.
        EXPECT_EQ(frame.Tag(), 0) << c.Name;
        EXPECT_EQ(frame.PayloadLength(), 0) << c.Name;
        EXPECT_EQ(frame.Payload()[0], 0) << c.Name;
    }
}

TEST(RcpFrameTest, BoundaryCheckFindsTheFirstFrame) {
    const QByteArray two = RcpHex("03000016 09A50C30 01000000 00000000 00000002 ABCD") +
                           RcpHex("03000014 09A50C30 01000000 00000000 00000000");
    struct Case {
        int32_t Size;
        int32_t Length;
    };
    // Any size under 22, even 21 with the whole header present, leaves -1 because the first frame
    // is incomplete. Any size from 22 on gives 22, even when part of the second frame is present.
    for (const Case& c :
         std::vector<Case>{{0, -1}, {3, -1}, {4, -1}, {21, -1}, {22, 22}, {23, 22}, {42, 22}}) {
        int32_t length = -1;
        qel::RcpFrameBoundaryCheck(two.constData(), c.Size, length);
        EXPECT_EQ(length, c.Length) << c.Size;
    }
    int32_t length = -1;
    const QByteArray tooShort = RcpHex("03000013 09A5");
    // A declared length of 19, under the 20-byte header, throws ERcpFrameError instead of giving a
    // length.
    EXPECT_THROW(qel::RcpFrameBoundaryCheck(tooShort.constData(), 4, length), ERcpFrameError);
}

TEST(RcpFrameTest, NamesTheErrorCodes) {
    EXPECT_EQ(QString(qel::RcpErrorText(0x21)), QStringLiteral("RCP_ERROR_INVALID_CLIENT_ID"));
    EXPECT_EQ(QString(qel::RcpErrorText(0xB0)), QStringLiteral("RCP_ERROR_INVAILD_SESSION_ID"));
    EXPECT_EQ(QString(qel::RcpErrorText(0xFF)), QStringLiteral("RCP_ERROR_UNKNOWN"));
    // Codes without a name, such as 0x00 and 0x22, give an empty text.
    EXPECT_TRUE(QString(qel::RcpErrorText(0x00)).isEmpty());
    EXPECT_TRUE(QString(qel::RcpErrorText(0x22)).isEmpty());
}

}  // namespace
