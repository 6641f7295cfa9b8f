#pragma once

#include <QObject>

class QSocketNotifier;

namespace halvex {

// Turns SIGTERM, SIGINT and SIGHUP into a quit request on the main thread, so
// that a helper told to quit stops its copy before it ends.
class QuitSignals : public QObject {
    Q_OBJECT

public:
    explicit QuitSignals(QObject* parent = nullptr);
    ~QuitSignals() override;

signals:
    void quitRequested();

private:
    QSocketNotifier* notifier_;
};

} // namespace halvex
