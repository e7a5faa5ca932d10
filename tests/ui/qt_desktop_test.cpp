// The window's desktop: a copy is reported only when the clipboard really holds the text.

#include "ui/app/qt_desktop.h"

#include <QClipboard>
#include <QGuiApplication>

#include <gtest/gtest.h>

namespace brannox::testing {
namespace {

TEST(QtDesktopTest, CopyIsConfirmedByReadingTheClipboardBack) {
    QClipboard* clipboard = QGuiApplication::clipboard();
    ui::QtDesktop desktop;
    const QString report = QStringLiteral("Brannox VPN Windows\nДата: 05.03.2026 09:07:03");
    EXPECT_TRUE(desktop.copyText(report));
    EXPECT_EQ(clipboard->text(), report);

    // Another program takes the clipboard the moment it is written (on Windows the write is then
    // dropped with only a warning): the copy must not be reported as done.
    const QString other = QStringLiteral("another program's text");
    const QMetaObject::Connection taker =
        QObject::connect(clipboard, &QClipboard::dataChanged, clipboard, [clipboard, other] {
            if (clipboard->text() != other) {
                clipboard->setText(other);
            }
        });
    EXPECT_FALSE(desktop.copyText(QStringLiteral("https://sub.brannox.example/s/abc")));
    QObject::disconnect(taker);
    EXPECT_EQ(clipboard->text(), other);
}

} // namespace
} // namespace brannox::testing
