/*
 * Drives one curl transfer in short steps on a multi handle, so that a flag raised by another
 * thread can end it between steps.
 */
#include "services/curl_transfer.h"

TCurlTransferResult RunCancellableTransfer(CURLM* AMulti, CURL* AEasy,
                                           const std::atomic<bool>& AAbort) {
    TCurlTransferResult result;
    curl_multi_add_handle(AMulti, AEasy);
    int running = 1;
    while (running > 0) {
        if (AAbort) {
            result.Aborted = true;
            break;
        }
        if (curl_multi_perform(AMulti, &running) != CURLM_OK) {
            result.Code = CURLE_FAILED_INIT;
            break;
        }
        if (running > 0) {
            curl_multi_poll(AMulti, nullptr, 0, 500, nullptr);
        }
    }
    int pending = 0;
    // The transfer's own result arrives only in this message and must be read before the handle is
    // removed. An aborted run has none, so its Code stays CURLE_OK.
    while (CURLMsg* message = curl_multi_info_read(AMulti, &pending)) {
        if (message->msg == CURLMSG_DONE && message->easy_handle == AEasy) {
            result.Code = message->data.result;
        }
    }
    curl_multi_remove_handle(AMulti, AEasy);
    return result;
}
