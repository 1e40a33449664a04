/*
 * Maps the port speed selector to a baud rate; unlisted values, 0 included, give 57600.
 */
#include "bus/link_settings.h"

qint32 PortBaudRate(int AComPortSpeed) {
    switch (AComPortSpeed) {
    case 1:
        return 38400;
    case 2:
        return 19200;
    case 3:
        return 9600;
    default:
        return 57600;
    }
}
