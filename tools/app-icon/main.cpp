// Writes the application's icon into a hicolor icon theme folder at build time:
// <folder>/hicolor/<N>x<N>/apps/com.vemlo.Tessarin.png for the usual sizes and
// <folder>/hicolor/scalable/apps/com.vemlo.Tessarin.svg.
//
//     tessarin-app-icon <folder>

#include "Tessarin/Design/ApplicationIcon.h"

#include <QDir>
#include <QFileInfo>
#include <QSaveFile>

#include <cstdio>

namespace {

// Creates the parent folder, then writes the bytes in full or returns false. QSaveFile collects
// them in a temporary file and replaces the target at commit(), so a failed write leaves an
// existing icon as it was.
bool write(const QString& path, const QByteArray& bytes)
{
    if (!QDir().mkpath(QFileInfo(path).path()))
        return false;
    QSaveFile file(path);
    // The order matters: commit() is reached only after a complete write, and a QSaveFile
    // destroyed without it drops its data.
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size() && file.commit();
}

} // namespace

int main(int argc, char** argv)
{
    if (argc != 2) {
        std::fputs("usage: tessarin-app-icon <folder>\n", stderr);
        return 1;
    }
    const QDir theme(QDir(QString::fromLocal8Bit(argv[1])).filePath(QStringLiteral("hicolor")));
    const QString name = QStringLiteral("com.vemlo.Tessarin");
    for (const int size : {16, 22, 24, 32, 48, 64, 128, 256, 512}) {
        // One arg() fills both %1 marks: size 16 gives 16x16/apps/com.vemlo.Tessarin.png.
        const QString path = theme.filePath(QStringLiteral("%1x%1/apps/%2.png").arg(size).arg(name));
        // Saving an image does not create folders, so mkpath has to come first.
        if (!QDir().mkpath(QFileInfo(path).path()) || !tessarin::ApplicationIcon::image(size).save(path, "PNG")) {
            std::fprintf(stderr, "tessarin-app-icon: cannot write %s\n", qPrintable(path));
            return 1;
        }
    }
    const QString svg = theme.filePath(QStringLiteral("scalable/apps/%1.svg").arg(name));
    if (!write(svg, tessarin::ApplicationIcon::svg().toUtf8())) {
        std::fprintf(stderr, "tessarin-app-icon: cannot write %s\n", qPrintable(svg));
        return 1;
    }
    return 0;
}
