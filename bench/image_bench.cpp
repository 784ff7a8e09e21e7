// Picture conversion against ImageMagick: a 4000 x 3000 photograph as JPEG, PNG and BMP at
// factors 1.0 (and 1.5 for PNG and BMP), and a 400 x 300 PNG at 3.0, each converted to an
// uncompressed 24-bit BMP by ImageToBitmap (in process, as the file manager calls it) and by
// `convert IN -sample W'xH'! BMP3:OUT` (a process, as a user or script would run it). Prints the
// median wall times and their ratio, and how many pixels of the two results differ (runs in
// turns); exits 1 when a case misses the goal of 0.8. Skips when ImageMagick's convert is not
// installed.
#include "storage/image_convert.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QImage>
#include <QImageWriter>
#include <QProcess>
#include <QRandomGenerator>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <algorithm>
#include <cstdio>
#include <functional>
#include <vector>

namespace {

constexpr int kRuns = 7;
constexpr double kGoal = 0.8;  // our time over convert's

double median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v[v.size() / 2];
}

// Median wall times of `a` and `b`, run in turns so that a busy machine slows both alike.
bool timeInTurns(const std::function<bool()> &a, const std::function<bool()> &b, double *aMs, double *bMs) {
  std::vector<double> ta, tb;
  for (int i = 0; i < kRuns; ++i) {
    QElapsedTimer t;
    t.start();
    if (!a()) return false;
    ta.push_back(t.nsecsElapsed() / 1e6);
    t.restart();
    if (!b()) return false;
    tb.push_back(t.nsecsElapsed() / 1e6);
  }
  *aMs = median(ta);
  *bMs = median(tb);
  return true;
}

// A photograph-like picture: smooth gradients with some noise, so the JPEG decoder has real work.
QImage photo(int w, int h) {
  QImage img(w, h, QImage::Format_RGB32);
  QRandomGenerator rng(7);
  for (int y = 0; y < h; ++y) {
    QRgb *line = reinterpret_cast<QRgb *>(img.scanLine(y));
    for (int x = 0; x < w; ++x) {
      const int n = static_cast<int>(rng.bounded(24));
      line[x] = qRgb((x * 255 / w + n) % 256, (y * 255 / h + n) % 256, ((x + y) * 255 / (w + h) + n) % 256);
    }
  }
  return img;
}

bool runConvert(const QString &convert, const QStringList &args) {
  QProcess p;
  p.start(convert, args);
  return p.waitForFinished(120000) && p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0;
}

qint64 differingPixels(const QString &a, const QString &b) {
  const QImage x = QImage(a).convertToFormat(QImage::Format_RGB32);
  const QImage y = QImage(b).convertToFormat(QImage::Format_RGB32);
  if (x.isNull() || y.isNull() || x.size() != y.size()) return -1;
  qint64 n = 0;
  for (int r = 0; r < x.height(); ++r) {
    const QRgb *p = reinterpret_cast<const QRgb *>(x.constScanLine(r));
    const QRgb *q = reinterpret_cast<const QRgb *>(y.constScanLine(r));
    for (int c = 0; c < x.width(); ++c) n += (p[c] & 0xFFFFFF) != (q[c] & 0xFFFFFF);
  }
  return n;
}

struct Case {
  const char *name;
  QString input;
  float factor;
};

}  // namespace

int main(int argc, char **argv) {
  QCoreApplication app(argc, argv);
  const QString convert = QStandardPaths::findExecutable(QStringLiteral("convert"));
  QProcess version;
  if (!convert.isEmpty()) {
    version.start(convert, {QStringLiteral("-version")});
    version.waitForFinished(30000);
  }
  if (convert.isEmpty() || !version.readAllStandardOutput().contains("ImageMagick")) {
    std::printf("image_bench: ImageMagick's convert is not installed (Debian package imagemagick); skipped\n");
    return 0;
  }

  QTemporaryDir dir;
  const QString jpeg = dir.filePath(QStringLiteral("photo.jpg"));
  const QString png = dir.filePath(QStringLiteral("logo.png"));
  const QString bigPng = dir.filePath(QStringLiteral("photo.png"));
  const QString bmp = dir.filePath(QStringLiteral("photo.bmp"));
  const QImage big = photo(4000, 3000);
  QImageWriter jw(jpeg, "jpeg");
  jw.setQuality(90);
  if (!jw.write(big) || !QImageWriter(png, "png").write(photo(400, 300)) || !QImageWriter(bigPng, "png").write(big) ||
      !QImageWriter(bmp, "bmp").write(big)) {
    std::printf("image_bench: could not write the input pictures\n");
    return 1;
  }

  const Case cases[] = {{"4000x3000 JPEG at 1.0", jpeg, 1.0f}, {"4000x3000 PNG at 1.0", bigPng, 1.0f},
                        {"4000x3000 PNG at 1.5", bigPng, 1.5f}, {"4000x3000 BMP at 1.0", bmp, 1.0f},
                        {"4000x3000 BMP at 1.5", bmp, 1.5f},    {"400x300 PNG at 3.0", png, 3.0f}};
  std::printf("%-24s %12s %12s %8s %16s\n", "case", "ours (ms)", "convert (ms)", "ratio", "differing pixels");
  int failures = 0;
  for (const Case &c : cases) {
    const QString ours = dir.filePath(QStringLiteral("ours.bmp"));
    const QString theirs = dir.filePath(QStringLiteral("theirs.bmp"));
    const QSize size = storage::ScaledPictureSize(QImage(c.input).size(), c.factor);
    const QStringList args{c.input, QStringLiteral("-sample"),
                           QStringLiteral("%1x%2!").arg(size.width()).arg(size.height()), "BMP3:" + theirs};
    double a = 0, b = 0;
    if (!timeInTurns([&] { return storage::ImageToBitmap(c.input, ours, c.factor).ok; },
                     [&] { return runConvert(convert, args); }, &a, &b)) {
      std::printf("%-24s failed\n", c.name);
      ++failures;
      continue;
    }
    std::printf("%-24s %12.1f %12.1f %8.2f %16lld\n", c.name, a, b, a / b,
                static_cast<long long>(differingPixels(ours, theirs)));
    if (a / b > kGoal) ++failures;
  }
  std::printf("median of %d runs each; goal: ratio at most %.2f\n", kRuns, kGoal);
  return failures ? 1 : 0;
}
