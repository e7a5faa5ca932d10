#pragma once

#include <QAbstractNativeEventFilter>
#include <QObject>

#include <memory>

namespace brannox::ui {

// Tells when the network under a tunnel may have changed: the system's reachability or its
// transport (Wi-Fi, Ethernet, …) changed, or the machine woke from sleep (Windows). Where the
// system offers no network information, only the wake is told.
class NetworkWatch : public QObject {
    Q_OBJECT

public:
    explicit NetworkWatch(QObject* parent = nullptr);
    ~NetworkWatch() override;

Q_SIGNALS:
    void changed();

private:
#ifdef Q_OS_WIN
    class ResumeFilter;
    std::unique_ptr<ResumeFilter> m_resume;
#endif
};

} // namespace brannox::ui
