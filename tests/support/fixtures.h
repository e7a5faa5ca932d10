#pragma once

#include <QByteArray>
#include <QFile>
#include <QString>

namespace brannox::testing {

// Path of a file under tests/fixtures, e.g. fixturePath("windows/tasklist_none.txt").
inline QString fixturePath(const QString& relative) {
    return QStringLiteral(BRANNOX_TEST_FIXTURES_DIR "/") + relative;
}

// The bytes of a fixture, exactly as stored (CRLF kept); empty when missing.
inline QByteArray fixtureBytes(const QString& relative) {
    QFile file(fixturePath(relative));
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

inline QString fixtureText(const QString& relative) {
    return QString::fromUtf8(fixtureBytes(relative));
}

} // namespace brannox::testing
