#pragma once
// A tiny tmpfs for full-disk tests, mounted in a mount namespace of the calling thread's own so
// that nothing outside the test sees it. Needs the right to mount (root, or CAP_SYS_ADMIN); when
// the process lacks it, isMounted() is false and the test should skip.
#include <QByteArray>
#include <QFile>
#include <QTemporaryDir>
#include <sched.h>
#include <sys/mount.h>

class SmallFileSystem {
 public:
  explicit SmallFileSystem(int kib) {
    if (!dir_.isValid() || ::unshare(CLONE_NEWNS) != 0) return;
    // Mounts made from here on must not spread back into the namespace we came from.
    if (::mount("none", "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0) return;
    const QByteArray options = "size=" + QByteArray::number(kib) + "k";
    mounted_ = ::mount("labeltests", QFile::encodeName(dir_.path()).constData(), "tmpfs", 0, options.constData()) == 0;
  }
  ~SmallFileSystem() {
    if (mounted_) ::umount2(QFile::encodeName(dir_.path()).constData(), MNT_DETACH);
  }
  bool isMounted() const { return mounted_; }
  QString path() const { return dir_.path() + '/'; }

  // Writes a filler file until the file system is full; false when it never filled up.
  bool fill() const {
    QFile filler(path() + "filler");
    if (!filler.open(QIODevice::WriteOnly | QIODevice::Unbuffered)) return false;
    const QByteArray chunk(4096, 'f');
    for (int i = 0; i < 100000; ++i)
      if (filler.write(chunk) != chunk.size()) return true;
    return false;
  }
  void unfill() const { QFile::remove(path() + "filler"); }

 private:
  QTemporaryDir dir_;
  bool mounted_ = false;
};
