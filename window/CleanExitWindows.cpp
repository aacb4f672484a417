#include "CleanExit.h"

#include <QAbstractNativeEventFilter>
#include <QCoreApplication>

#include <windows.h>

namespace {

// After WM_ENDSESSION the system ends the process: whatever Qt was built
// with, the usage is written while the message is handled. Closing a window
// from outside (taskkill without /F) is WM_CLOSE, the close box's way.
class TEndSessionFilter : public QObject, public QAbstractNativeEventFilter {
public:
    explicit TEndSessionFilter(std::function<void()> save) : save_(std::move(save)) {
        QCoreApplication::instance()->installNativeEventFilter(this);
    }
    ~TEndSessionFilter() override {
        if (QCoreApplication::instance() != nullptr) {
            QCoreApplication::instance()->removeNativeEventFilter(this);
        }
    }
    TEndSessionFilter(const TEndSessionFilter&) = delete;
    TEndSessionFilter& operator=(const TEndSessionFilter&) = delete;

    bool nativeEventFilter(const QByteArray& type, void* message, qintptr*) override {
        if (type == "windows_generic_MSG") {
            const MSG* msg = static_cast<const MSG*>(message);
            if (msg->message == WM_ENDSESSION && msg->wParam != FALSE) {
                save_();
            }
        }
        return false;
    }

private:
    std::function<void()> save_;
};

} // namespace

std::unique_ptr<QObject> WatchExitRequests(std::function<void(const char*)> /*exit*/,
                                           std::function<void()> save) {
    return std::make_unique<TEndSessionFilter>(std::move(save));
}
