#pragma once

#include <QStringList>

class TFrameDevice;

// The information list of the selected post: address, protocol and firmware
// versions, serial number, device type and the speeds of its own links.
QStringList PostInfoLines(const TFrameDevice& post);
