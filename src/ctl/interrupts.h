#pragma once
// Ctrl-C and SIGTERM while labelctl talks to printers: they cancel what runs instead of ending
// the process, so that the bytes being sent go out whole, a transfer is ended as the window's
// Cancel ends it and the port is closed; the command then ends with status 130.
#include "link/printer_link.h"

namespace ctl {

// While one exists, an interrupt sets the token of this process (token()) and says on stderr
// that labelctl is stopping; a second interrupt ends labelctl at once. Several may exist at a
// time (several printers); the handler is installed by the first and removed with the last.
class InterruptCancels {
 public:
  InterruptCancels();
  ~InterruptCancels();
  InterruptCancels(const InterruptCancels &) = delete;
  InterruptCancels &operator=(const InterruptCancels &) = delete;

  CancelToken token() const;
};

}  // namespace ctl
