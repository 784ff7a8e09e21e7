#pragma once
// File access of the calling thread as an ordinary user, so that a test of permission bits
// holds when the tests run as root (root may write anywhere). Nothing changes for other users.
#include <sys/fsuid.h>
#include <unistd.h>

class AsOrdinaryUser {
 public:
  AsOrdinaryUser() : root_(geteuid() == 0) {
    if (root_) setfsuid(kNobody);
  }
  ~AsOrdinaryUser() {
    if (root_) setfsuid(0);
  }
  AsOrdinaryUser(const AsOrdinaryUser &) = delete;
  AsOrdinaryUser &operator=(const AsOrdinaryUser &) = delete;

 private:
  static constexpr uid_t kNobody = 65534;
  bool root_;
};
