#pragma once

#include "services/server_data.h"

class TServerEventQueue;

// Queues an event for the remote service. Callable from any thread at any
// time; returns at once (the upload runs on the server link's own thread).
// Producers call it when "send_data_server" is on; while no server link
// exists the event is dropped with a debug log line.
void QueueServerEvent(const TServerData& AData);

// The queue QueueServerEvent feeds. The server link installs its queue when
// it is created and removes it before it goes away; removing a queue that is
// no longer the installed one changes nothing.
void InstallServerEventQueue(TServerEventQueue* AQueue);
void RemoveServerEventQueue(TServerEventQueue* AQueue);
