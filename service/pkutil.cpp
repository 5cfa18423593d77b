/*
 * Holds one shared PK client and a word count that is read and reset together.
 */
#include "service/pkutil.h"

#include "service/pkwebsocketclient.h"

QPointer<PkWebSocketClient> PkUtil::client;
int PkUtil::pkCount = 0;

void PkUtil::addPkCount(int count)
{
    if (client) {
        pkCount += count;
    }
}

int PkUtil::takePkCount()
{
    const int count = pkCount;
    pkCount = 0;
    return count;
}

PkWebSocketClient* PkUtil::connectNoticeWebsocket()
{
    release();
    client = new PkWebSocketClient();
    return client;
}

void PkUtil::closeNoticeWebsocket()
{
    release();
    // release() only schedules the deletion, so without this getPkClient() could still return the
    // closed client until the event loop deletes it.
    client = nullptr;
}

PkWebSocketClient* PkUtil::getPkClient()
{
    return client;
}

void PkUtil::release()
{
    if (client) {
        client->close();
        client->disconnect();
        client->deleteLater();
    }
}
