/*
 * The order in which a post is polled is checked by calling GetNextRequest again and again and
 * recording either the codes or the values of ReqStep. A round has steps 0 to 11, and step 9 is
 * left out unless service mode is on, so rounds are 11 or 12 requests long. What a step asks for
 * depends on flags, time stamps and the clock; a step with nothing due asks for the status, 0x50.
 * Each call moves ReqStep on, so the tests must count their calls or set the step themselves.
 */
#include "post_test_support.h"

class PostSchedule : public PostFixture {
protected:
    // The codes of `ACount` requests in a row.
    QList<int> Requests(int ACount) {
        QList<int> codes;
        for (int i = 0; i < ACount; ++i) {
            quint8 buffer[64] = {};
            const int len = FFrame->GetNextRequest(buffer, sizeof(buffer));
            EXPECT_EQ(buffer[0], FFrame->NetAddr);
            // A plain request is an address and a code; only the clock command 0x51 carries data,
            // seven bytes more.
            EXPECT_EQ(len, buffer[1] == 0x51 ? 9 : 2);
            codes.append(buffer[1]);
        }
        return codes;
    }
    QList<int> Steps(int ACount) {
        QList<int> steps;
        for (int i = 0; i < ACount; ++i) {
            // The step is noted before the call, because the call moves it on.
            steps.append(FFrame->ReqStep);
            quint8 buffer[16];
            FFrame->GetNextRequest(buffer, sizeof(buffer));
        }
        return steps;
    }
};

TEST_F(PostSchedule, StepNineOnlyInServiceMode) {
    FFrame->State = 1;
    EXPECT_EQ(Steps(12), QList<int>({0, 1, 2, 3, 4, 5, 6, 7, 8, 10, 11, 0}));
    FFrame->IsService = true;
    // The twelve calls above ended with step 0 of the next round, so this list starts at 1.
    EXPECT_EQ(Steps(13), QList<int>({1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 0, 1}));
}

TEST_F(PostSchedule, FirstRoundsAfterStartUp) {
    FFrame->State = 1;
    FFrame->IsRxVersion = true;
    // Every time stamp is still 0: everything periodic is due.
    EXPECT_EQ(Requests(11),
              QList<int>({0x50, 0x2C, 0x50, 0x62, 0x50, 0x51, 0x50, 0x4A, 0x29, 0x50, 0x87}));
    // Right after: what is not stamped by its request is asked again.
    EXPECT_EQ(Requests(11),
              QList<int>({0x50, 0x50, 0x50, 0x50, 0x50, 0x86, 0x50, 0x4A, 0x29, 0x50, 0x82}));
    FFrame->IsMotoRequested = true;
    FFrame->IsBroadcastRequested = true;
    FFrame->IsRxSerialNumber = true;
    // These flags and the stamps of the earlier rounds leave nothing due, so each step falls back
    // to the status.
    EXPECT_EQ(Requests(11), QList<int>(11, 0x50));
    FFrame->IsOptions = true;
    // Outside service mode an index up to 8 equals the step number; indexes 9 and 10 are steps 10
    // and 11.
    EXPECT_EQ(Requests(11)[5], 0x64);
    // A post not yet identified is asked for its identification instead of
    // its statistics.
    FFrame->IsRxVersion = false;
    EXPECT_EQ(Requests(11)[1], 0x21);
}

TEST_F(PostSchedule, ServiceModeAndDebugInformation) {
    FFrame->State = 1;
    // Two rounds use up the requests that are due at start-up.
    Requests(22);
    FFrame->IsMotoRequested = true;
    FFrame->IsBroadcastRequested = true;
    FFrame->IsRxSerialNumber = true;
    FFrame->IsService = true;
    Config.Update([](TConfigData& c) { c.DebugInfo = 1; });
    EXPECT_EQ(Requests(12),
              QList<int>({0x50, 0x21, 0x22, 0x63, 0x50, 0x50, 0x50, 0x50, 0x50, 0x61, 0x50, 0x87}));
    FFrame->DevVersion = 100;
    EXPECT_EQ(Requests(12)[9], 0x4C);
}

TEST_F(PostSchedule, DataBlocksOneAnHourInTurn) {
    FFrame->State = 1;
    QList<int> blocks;
    for (int hour = 0; hour < 6; ++hour) {
        blocks.append(Requests(11)[3]);
        Advance(3600000);
    }
    // The fifth turn belongs to the climate block 0x65. Without climate control it is spent on a
    // status, and then the cycle begins again.
    EXPECT_EQ(blocks, QList<int>({0x62, 0x63, 0x64, 0x8C, 0x50, 0x62}));
    FFrame->DeviceConfig.ConfigUseClimat = 1;
    // These hours take 0x63, 0x64 and 0x8C, which brings the climate turn next.
    for (int hour = 0; hour < 3; ++hour) {
        Requests(11);
        Advance(3600000);
    }
    EXPECT_EQ(Requests(11)[3], 0x65);
}

TEST_F(PostSchedule, ClockCommandCarriesTheLocalTime) {
    FFrame->State = 1;
    FFrame->ReqStep = 5;
    quint8 buffer[16] = {};
    ASSERT_EQ(FFrame->GetNextRequest(buffer, sizeof(buffer)), 9);
    EXPECT_EQ(QByteArray(reinterpret_cast<char*>(buffer), 9).toHex(), "0551"
                                                                      "0e0709"
                                                                      "01"
                                                                      "05031a");
    // A minute later it is due again.
    FFrame->ReqStep = 5;
    // At 59 seconds the clock is not yet due, at 60 it is. The call in between moves the step on,
    // so it is set back to 5.
    Advance(59000);
    EXPECT_NE(FFrame->GetNextRequest(buffer, sizeof(buffer)), 9);
    FFrame->ReqStep = 5;
    Advance(1000);
    EXPECT_EQ(FFrame->GetNextRequest(buffer, sizeof(buffer)), 9);
    EXPECT_EQ(buffer[3], 8);
}

TEST_F(PostSchedule, OffLinePostIsOnlyAskedForItsStatus) {
    EXPECT_EQ(Requests(24), QList<int>(24, 0x50));
}
