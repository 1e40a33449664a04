/*
 * Checks the text lines made from a post's identity fields: the address and the device type print
 * in hex, speed code 2 reads 38400, and code 9 reads as dashes.
 */
#include "devices/post/frame_device.h"
#include "station/post_info_lines.h"

#include <gtest/gtest.h>

namespace {

TEST(PostInfoLines, ShowsIdentityAndLinkSpeeds) {
    TFrameDevice post(2, 0x0B);
    post.DevVersion = 80;
    post.SerialVersionString = "240517 R";
    post.SerialNumberString = "SN 000123";
    post.DevDeviceType = 0x1F;
    post.VersionVedomiy = 7;
    post.DevSlaveSpeed = 2;
    post.DevInvertorSpeed = 9;
    EXPECT_EQ(PostInfoLines(post),
              QStringList({"Сетевой адрес: 0x0B", "Версия: 80", "Дата/версия: 240517 R",
                           "SN 000123", "Тип устройства: 1F", "Версия ведомого: 7",
                           "Скорость ведомого: 38400", "Скорость инвертора: ---"}));
}

} // namespace
