#include "station/post_info_lines.h"

#include "data/text_helpers.h"
#include "devices/post/frame_device.h"

namespace {

QString Hex2(int value) {
    return QString::number(value, 16).toUpper().rightJustified(2, '0');
}

} // namespace

QStringList PostInfoLines(const TFrameDevice& post) {
    return {
        QStringLiteral("Сетевой адрес: 0x") + Hex2(post.NetAddr),
        QStringLiteral("Версия: ") + QString::number(post.DevVersion.load()),
        QStringLiteral("Дата/версия: ") + post.SerialVersionString,
        post.SerialNumberString,
        QStringLiteral("Тип устройства: ") + Hex2(post.DevDeviceType),
        QStringLiteral("Версия ведомого: ") + QString::number(post.VersionVedomiy),
        QStringLiteral("Скорость ведомого: ") + SlaveSpeedText2(post.DevSlaveSpeed),
        QStringLiteral("Скорость инвертора: ") + InverterSpeedText(post.DevInvertorSpeed),
    };
}
