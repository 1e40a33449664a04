#pragma once

#include "bus/packet.h"

#include <QtGlobal>

class TFrameTemplate;

// Expected length (address and CRC included) of a reply with command code
// `ACode` from a device of kind `AKind`. `AFrame` is the frame of that kind
// with the reply's address, or none; `ADevVersionSetting` is the station's
// "dev_version". 0 means "complete as soon as 4 bytes are in".
int ExpectedReplyLength(bus::TDeviceKind AKind, quint8 ACode, const TFrameTemplate* AFrame,
                        int ADevVersionSetting);

// Post replies that come in more than one length: the shortest and longest
// length their layouts give (address and CRC included). A reply is complete
// from the shortest on; while its CRC does not match below the longest, more
// bytes are waited for. Codes with a single length give `ExpectedReplyLength`
// for both.
void PostReplyLengthRange(quint8 ACode, const TFrameTemplate* AFrame, int ADevVersionSetting,
                          int* AShortest, int* ALongest);

// Exchange terminal replies: the shortest and longest length (address and
// CRC included) a reply with that code may have.
void ExchangeReplyLengthRange(quint8 ACode, const TFrameTemplate* AFrame, int* AShortest,
                              int* ALongest);
