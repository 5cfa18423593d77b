#pragma once

#include <QObject>

#include <functional>

class QSocketNotifier;

// SIGTERM, SIGINT and SIGHUP turned into calls of end on the thread that made this object,
// from its event loop, each time signals came: the handler only writes a byte into a socket
// pair, whose other end a notifier watches. A signal ignored when this is made (SIGHUP under
// nohup, SIGINT of a background job) stays ignored. One at a time; the handlers go with it.
class EndSignals : public QObject
{
    Q_OBJECT
public:
    explicit EndSignals(std::function<void()> end, QObject* parent = nullptr);
    ~EndSignals() override;
    EndSignals(const EndSignals&) = delete;
    EndSignals& operator=(const EndSignals&) = delete;

private:
    void onReadable();

    std::function<void()> end;
    QSocketNotifier* notifier = nullptr;
};
