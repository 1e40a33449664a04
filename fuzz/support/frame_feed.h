#pragma once

#include "data/clock.h"
#include "data/config.h"
#include "fuzz_support.h"

#include <QByteArray>
#include <functional>
#include <memory>

class TFrameTemplate;

// Drives a device frame as its link thread would, without a port: the input
// decides, step by step, whether a reply comes in, the command at the head
// of the ring goes out, the next periodic request goes out, or time passes.
namespace fuzz {

// The default configuration and device records. Reading them walks every
// configuration key, which is slow under the sanitizers: done once.
struct TDefaults {
    TConfigData Config = DefaultConfigData();
    TDeviceData Post = DefaultDeviceData();
    TExchDeviceData Exch = DefaultExchDeviceData();
    TDustDeviceData Dust = DefaultDustDeviceData();
};
const TDefaults& Defaults();

// Once per target program: the application and the defaults.
void StartFrameTarget();

// The clock of one input, installed while it lives. Every input starts at
// the same moment, so that a finding replays.
class TInputClock : public TManualClock {
public:
    TInputClock();
    ~TInputClock() override;
    TInputClock(const TInputClock&) = delete;
    TInputClock& operator=(const TInputClock&) = delete;
};

// Copies address, code, data and a good CRC into the frame's receive buffer
// (as the receive handler hands a complete reply over) and lets the frame
// handle it and refresh its state. Data that would not fit the receive
// buffer is cut.
void FeedReply(TFrameTemplate& AFrame, quint8 AAddr, quint8 ACode, const QByteArray& AData);

// Runs steps until the input is used up. Replies come from the frame's
// address mostly; their data is at most `AMaxData` bytes. `AAfterStep` runs
// after every step (posted work of the frame, checks of the target).
void RunLinkSteps(TFrameTemplate& AFrame, TInput& AInput, TManualClock& AClock, int AMaxData,
                  const std::function<void()>& AAfterStep);

// Runs the link steps, then removes the frame and runs what its removal
// posted.
void RunFrame(std::unique_ptr<TFrameTemplate> AFrame, TInput& AInput, TManualClock& AClock,
              int AMaxData, const std::function<void()>& AAfterStep);

} // namespace fuzz
