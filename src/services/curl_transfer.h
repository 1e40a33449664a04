#pragma once

#include <atomic>
#include <curl/curl.h>

// The outcome of one transfer run on a multi handle.
struct TCurlTransferResult {
    CURLcode Code = CURLE_OK;
    // `AAbort` was raised before the transfer ended.
    bool Aborted = false;
};

// Runs the transfer of `AEasy` on `AMulti` until it ends, waking at least
// every half second to look at `AAbort`, so that a stop never waits for the
// network. The easy handle is added for the run and removed afterwards.
TCurlTransferResult RunCancellableTransfer(CURLM* AMulti, CURL* AEasy,
                                           const std::atomic<bool>& AAbort);
