// The console application's process-wide values: the operating mode, the
// interface language, the administrator (expert) right, the threads' stop
// flag, the application logger, the window-frame interface's own
// application-common record and the SSH keys received from the fleet server.
// The ICMP echo object and the fleet server session are the main window's
// own (its ping thread, its session), one per window.
//
// The mode and the language are written once by the start-up, before any
// console thread starts; the stop flag once by the exit command; the expert
// right by the login and the expert-mode command. Threads only read them.
#pragma once

#include <atomic>
#include <mutex>

#include "console/model/receivedsshkeys.h"
#include "platform/wintypes.h"

class CLogger;
class CHarbixAppCommon;

// 1 client-server, 0 standalone.
extern std::atomic<int> g_bClientServerMode;
// The language number given to GetLabelText: 12 French, anything else
// English; 0xFFFF until the start-up resolved it.
extern std::atomic<WORD> g_wLanguage;
// Administrator (expert) right of the current user: "/PVAdm" in the window
// title, "Mode expert" in the status bar.
extern std::atomic<int> g_bQelTermAdmin;
// 1 tells every console thread to end.
extern std::atomic<int> g_bStopThreads;

// The logger "net.trevalo.Harbix.Client".
CLogger* AppLogger();

// The application-common record of the window-frame interface (built with
// its defaults, beside the application's own).
CHarbixAppCommon& GetFrameAppCommon();

// The SSH keys received from the fleet server (GetReceivedSSHKeys) live in
// console/model/receivedsshkeys.h, where the fleet tree reaches them too.
