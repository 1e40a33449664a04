// The video service's answers: the plate events of "EventInfos" and the
// camera state of "CameraStateInfo", as the body bytes arrive.

#include "fuzz_support.h"
#include "services/video_answers.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    fuzz::StartApplication();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* AData, size_t ASize) {
    const QString text = VideoAnswerText(fuzz::AsBytes(AData, ASize));
    for (const TVideoEvent& event : ParseVideoEvents(text)) {
        fuzz::Check(!event.CameraId.isEmpty() && !event.Plate.isEmpty(),
                    "an event names a camera and a plate");
    }
    if (const std::optional<TVideoStateAnswer> state = ParseVideoState(text)) {
        fuzz::Check(!state->Id.isEmpty() && !state->State.isEmpty(),
                    "a state answer has an identifier and a state");
        IsVideoStateOnline(state->State);
    }
    return 0;
}
