/*
 * Builds the lines in a fixed order from the fields of the post frame: the versions go out in
 * decimal, the address and the device type through Hex2, and the serial number string as it
 * stands, without a label.
 */
#include "station/post_info_lines.h"

#include "bus/packet.h"
#include "data/text_helpers.h"
#include "devices/post/frame_device.h"

QStringList PostInfoLines(const TFrameDevice& post) {
    return {
        QStringLiteral("Сетевой адрес: 0x") + bus::Hex2(post.NetAddr),
        QStringLiteral("Версия: ") + QString::number(post.DevVersion.load()),
        QStringLiteral("Дата/версия: ") + post.SerialVersionString,
        post.SerialNumberString,
        QStringLiteral("Тип устройства: ") + bus::Hex2(post.DevDeviceType),
        QStringLiteral("Версия ведомого: ") + QString::number(post.VersionVedomiy),
        QStringLiteral("Скорость ведомого: ") + SlaveSpeedText2(post.DevSlaveSpeed),
        QStringLiteral("Скорость инвертора: ") + InverterSpeedText(post.DevInvertorSpeed),
    };
}
