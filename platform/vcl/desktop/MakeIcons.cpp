// Writes the program's icon as PNG files for the hicolor theme:
// dovra_icons FOLDER makes FOLDER/NxN/apps/dovra.png for each usual size.
#include <QDir>
#include <QGuiApplication>
#include <QImage>
#include <cstdio>

#include "platform/vcl/Application.h"

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: dovra_icons FOLDER\n");
    return 2;
  }
  QGuiApplication app(argc, argv);
  for (int size : {16, 22, 24, 32, 48, 64, 128, 256}) {
    const QString folder = QStringLiteral("%1/%2x%2/apps").arg(QString::fromLocal8Bit(argv[1])).arg(size);
    if (!QDir().mkpath(folder) ||
        !platform::vcl::ApplicationIconImage(size).save(folder + QStringLiteral("/dovra.png"), "PNG")) {
      std::fprintf(stderr, "dovra_icons: cannot write %s\n", qPrintable(folder));
      return 1;
    }
  }
  return 0;
}
