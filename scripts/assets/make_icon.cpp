// Makes the Windows icon (packaging/windows/brannox-vpn.ico) from the square logo: one image per
// size Windows asks for (title bar, taskbar, Explorer views, Add/Remove Programs), each scaled
// from the logo on its own. The sizes below 256 are 32-bit bitmaps with alpha, as every part of
// Windows reads them; 256 is PNG, as Windows stores that size.
//
//   scripts/assets/make-icon    (runs build/dev/scripts/assets/brannox_make_icon LOGO OUTPUT)

#include <QBuffer>
#include <QFile>
#include <QGuiApplication>
#include <QImage>
#include <QtEndian>

#include <cstdio>

namespace {

constexpr int sizes[] = {16, 20, 24, 32, 40, 48, 64, 256};

void appendLe16(QByteArray& out, int value) {
    const quint16 le = qToLittleEndian(static_cast<quint16>(value));
    out.append(reinterpret_cast<const char*>(&le), 2);
}

void appendLe32(QByteArray& out, qint64 value) {
    const quint32 le = qToLittleEndian(static_cast<quint32>(value));
    out.append(reinterpret_cast<const char*>(&le), 4);
}

// A 32-bit bottom-up DIB with an all-zero AND mask (the alpha channel is the mask).
QByteArray bitmapEntry(const QImage& image) {
    const QImage argb = image.convertToFormat(QImage::Format_ARGB32);
    const int side = argb.width();
    QByteArray out;
    appendLe32(out, 40);       // BITMAPINFOHEADER
    appendLe32(out, side);     // width
    appendLe32(out, 2 * side); // height: the colours and the mask
    appendLe16(out, 1);        // planes
    appendLe16(out, 32);       // bits per pixel
    appendLe32(out, 0);        // BI_RGB
    appendLe32(out, 0);
    appendLe32(out, 0);
    appendLe32(out, 0);
    appendLe32(out, 0);
    appendLe32(out, 0);
    for (int y = side - 1; y >= 0; --y) {
        const auto* row = reinterpret_cast<const QRgb*>(argb.constScanLine(y));
        for (int x = 0; x < side; ++x) {
            out.append(static_cast<char>(qBlue(row[x])));
            out.append(static_cast<char>(qGreen(row[x])));
            out.append(static_cast<char>(qRed(row[x])));
            out.append(static_cast<char>(qAlpha(row[x])));
        }
    }
    const int maskRow = ((side + 31) / 32) * 4;
    out.append(QByteArray(static_cast<qsizetype>(maskRow) * side, '\0'));
    return out;
}

QByteArray pngEntry(const QImage& image) {
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    image.convertToFormat(QImage::Format_ARGB32).save(&buffer, "PNG");
    return png;
}

} // namespace

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    if (argc != 3) {
        std::fputs("usage: brannox_make_icon LOGO OUTPUT.ico\n", stderr);
        return 2;
    }
    const QImage logo(QString::fromLocal8Bit(argv[1]));
    if (logo.isNull() || logo.width() != logo.height()) {
        std::fputs("the logo is missing or not square\n", stderr);
        return 1;
    }
    QList<QByteArray> entries;
    for (const int side : sizes) {
        const QImage scaled =
            logo.scaled(side, side, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
        entries.append(side >= 256 ? pngEntry(scaled) : bitmapEntry(scaled));
    }
    // ICONDIR, one ICONDIRENTRY per image, then the images.
    QByteArray ico;
    appendLe16(ico, 0);
    appendLe16(ico, 1); // an icon
    appendLe16(ico, static_cast<int>(entries.size()));
    qint64 offset = 6 + 16 * entries.size();
    for (qsizetype i = 0; i < entries.size(); ++i) {
        const int side = sizes[i];
        ico.append(static_cast<char>(side >= 256 ? 0 : side)); // 0 means 256
        ico.append(static_cast<char>(side >= 256 ? 0 : side));
        ico.append('\0'); // no palette
        ico.append('\0');
        appendLe16(ico, 1);  // planes
        appendLe16(ico, 32); // bits per pixel
        appendLe32(ico, entries[i].size());
        appendLe32(ico, offset);
        offset += entries[i].size();
    }
    for (const QByteArray& entry : entries) {
        ico += entry;
    }
    QFile out(QString::fromLocal8Bit(argv[2]));
    if (!out.open(QIODevice::WriteOnly) || out.write(ico) != ico.size()) {
        std::fputs("could not write the icon\n", stderr);
        return 1;
    }
    return 0;
}
