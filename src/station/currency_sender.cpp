/*
 * Walks the station's device frame lists and hands currency settings to the devices found there;
 * qobject_cast leaves out frames of another type. SendValutaDotPosToPosts narrows the position to
 * quint8, so callers must keep it within 0 to 255.
 */
#include "station/currency_sender.h"

#include "devices/exchange/frame_ext_device.h"
#include "devices/post/frame_device.h"
#include "devices/vacuum/frame_dust_device.h"
#include "station/station.h"

#include <mutex>

void SendValutaToDevices(TStation& AStation, int AValuta, const QString& AValutaCode) {
    for (TFrameTemplate* frame : AStation.DevFrames()) {
        if (auto* post = qobject_cast<TFrameDevice*>(frame)) {
            post->SendValuta(AValuta, AValutaCode, 1);
        }
    }
    for (TFrameTemplate* frame : AStation.ExtDevFrames()) {
        if (auto* terminal = qobject_cast<TFrameExtDevice*>(frame)) {
            terminal->SendValuta(AValuta, AValutaCode, 1);
        }
    }
    for (TFrameTemplate* frame : AStation.DustDevFrames()) {
        if (auto* dust = qobject_cast<TFrameDustDevice*>(frame)) {
            // The mutex is held for this one call and released before the next post, so two vacuum
            // posts are not locked together.
            std::lock_guard lock(dust->Mutex());
            dust->SendValuta(AValuta, AValutaCode, 1);
        }
    }
}

void SendValutaDotPosToPosts(TStation& AStation, int AValutaDotPos) {
    for (TFrameTemplate* frame : AStation.DevFrames()) {
        if (auto* post = qobject_cast<TFrameDevice*>(frame)) {
            post->SendValutaDotPos(static_cast<quint8>(AValutaDotPos), 1);
        }
    }
}
