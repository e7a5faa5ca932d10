// A second start of the program, reduced to the instance claim: exits 0 when another instance
// runs (and was asked to come to the front), 3 when it became the running one itself, 4 when
// it could listen under no name.
#include "ui/app/single_instance.h"

#include <QCoreApplication>
#include <QTimer>

#include "common/detached.h"

#include <QCoro/QCoroTask>

namespace {
QCoro::Task<void> claimAndExit(QString name) {
    brannox::ui::SingleInstance instance(name);
    const auto role = co_await instance.claim();
    using Role = brannox::ui::SingleInstance::Role;
    QCoreApplication::exit(role == Role::secondary ? 0 : role == Role::primary ? 3 : 4);
}
} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    if (argc != 2) {
        return 2;
    }
    const QString name = QString::fromLocal8Bit(argv[1]);
    QTimer::singleShot(0, [name] { brannox::startDetached(claimAndExit(name)); });
    return QCoreApplication::exec();
}
