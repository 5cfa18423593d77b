#pragma once

#include <QPointer>

class PkWebSocketClient;

// The process's PK client and the typed-word count waiting to be reported to the PK
// room. The writing pages feed the count (addPkCount); it grows only while a PK client
// exists, so words typed outside a room never reach one. The PK rooms open and close
// the client and take the count for their periodic report. GUI thread only.
class PkUtil
{
public:
    // Adds count to the accumulator while a PK client exists; otherwise nothing.
    static void addPkCount(int count);
    // The accumulated count, which starts again from 0.
    static int takePkCount();

    // Releases the current client (closed, every receiver disconnected, deleted later),
    // then makes a new one without parent, which starts connecting, and returns it.
    static PkWebSocketClient* connectNoticeWebsocket();
    // Releases the current client as above and forgets it; nothing without one.
    static void closeNoticeWebsocket();
    // The current client, or null.
    static PkWebSocketClient* getPkClient();

private:
    static void release();

    static QPointer<PkWebSocketClient> client;
    static int pkCount;
};
