/*
 * Merges the system's reachability and transport notifications and, on Windows, the wake broadcast
 * into the one signal changed(), which does not say what happened. The Qt signals are connected
 * straight to it; the wake comes through a native event filter that emits it on the watch's
 * behalf.
 */
#include "ui/app/network_watch.h"

#include <QCoreApplication>
#include <QNetworkInformation>

#ifdef Q_OS_WIN
#include <windows.h>
#endif

namespace brannox::ui {

#ifdef Q_OS_WIN
// The wake from sleep, as the system broadcasts it to every top-level window.
class NetworkWatch::ResumeFilter : public QAbstractNativeEventFilter {
public:
    explicit ResumeFilter(NetworkWatch& watch) : m_watch(watch) {}

    bool nativeEventFilter(const QByteArray& eventType, void* message, qintptr*) override {
        if (eventType != "windows_generic_MSG") {
            return false;
        }
        const MSG* msg = static_cast<const MSG*>(message);
        // One wake can bring both messages, so changed() may be emitted twice for it.
        if (msg->message == WM_POWERBROADCAST &&
            (msg->wParam == PBT_APMRESUMEAUTOMATIC || msg->wParam == PBT_APMRESUMESUSPEND)) {
            Q_EMIT m_watch.changed();
        }
        // False lets the message travel on: the filter only listens.
        return false;
    }

private:
    NetworkWatch& m_watch;
};
#endif

NetworkWatch::NetworkWatch(QObject* parent) : QObject(parent) {
    if (QNetworkInformation::loadBackendByFeatures(QNetworkInformation::Feature::Reachability)) {
        QNetworkInformation* info = QNetworkInformation::instance();
        connect(info, &QNetworkInformation::reachabilityChanged, this, &NetworkWatch::changed);
        connect(info, &QNetworkInformation::transportMediumChanged, this, &NetworkWatch::changed);
    }
#ifdef Q_OS_WIN
    m_resume = std::make_unique<ResumeFilter>(*this);
    QCoreApplication::instance()->installNativeEventFilter(m_resume.get());
#endif
}

NetworkWatch::~NetworkWatch() {
#ifdef Q_OS_WIN
    // The filter is taken out of the application before m_resume frees it, which happens after
    // this body.
    if (QCoreApplication* app = QCoreApplication::instance()) {
        app->removeNativeEventFilter(m_resume.get());
    }
#endif
}

} // namespace brannox::ui
