// Build step: the program icon (icon.ico) as PNG files for the hicolor icon theme.
//   icon_png ICON OUTPUT_FOLDER NAME SIZE...   writes OUTPUT_FOLDER/<SIZE>x<SIZE>/apps/NAME.png
#include <QCoreApplication>
#include <QDir>
#include <QImage>
#include <QImageReader>
#include <cstdio>

int main(int argc, char **argv) {
  QCoreApplication app(argc, argv);  // for Qt's image plugins
  const QStringList args = app.arguments().mid(1);
  if (args.size() < 4) {
    std::fprintf(stderr, "usage: icon_png ICON OUTPUT_FOLDER NAME SIZE...\n");
    return 2;
  }
  // The largest picture of the icon file is the one to scale from.
  QImageReader reader(args[0]);
  QImage best;
  do {
    const QImage image = reader.read();
    if (!image.isNull() && image.width() > best.width()) best = image;
  } while (reader.jumpToNextImage());
  if (best.isNull()) {
    std::fprintf(stderr, "icon_png: %s: %s\n", qPrintable(args[0]), qPrintable(reader.errorString()));
    return 1;
  }
  for (const QString &sizeText : args.mid(3)) {
    const int size = sizeText.toInt();
    if (size <= 0) return 2;
    const QImage scaled = best.width() == size ? best : best.scaled(size, size, Qt::KeepAspectRatio, Qt::SmoothTransformation);
    const QString folder = QStringLiteral("%1/%2x%2/apps").arg(args[1]).arg(size);
    const QString file = folder + "/" + args[2] + ".png";
    if (!QDir().mkpath(folder) || !scaled.save(file, "PNG")) {
      std::fprintf(stderr, "icon_png: cannot write %s\n", qPrintable(file));
      return 1;
    }
  }
  return 0;
}
