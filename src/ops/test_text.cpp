/*
 * Sends a test text to the printer as either a series of label writes or one plain block. Both
 * functions take ready-made bytes; the text itself is only tested for being blank. Each goes
 * through cancel check, open, blank check, write and close, and the first step that fails decides
 * the returned status.
 */
#include "ops/test_text.h"

#include "diag/test_text.h"
#include "link/printer_link.h"

namespace ops {

namespace {
Failure writeFailure(int code) {
  return Failure::of(Failure::Cause::WriteFailed, "_Err_WriteData", code, Failure::Shape::TextOnly);
}
Failure blankText() { return Failure::of(Failure::Cause::Invalid, "_Err_ImportNull", 0, Failure::Shape::TextOnly); }
}  // namespace

Status PrintLabelText(PrinterLink &link, const QString &text, const QList<QByteArray> &writes) {
  if (link.cancelled()) return CancelledFailure();
  Session &session = link.session();
  const int open = link.PortOpenWithReport();
  if (open != 0) return OpenFailure(open);
  if (diag::IsBlankText(text)) return blankText();
  for (const QByteArray &w : writes) {
    // Cancelling works between writes: one that arrives during the first of three lets it finish,
    // then closes the port with two unsent.
    if (link.cancelled()) {
      session.PortClose();
      return CancelledFailure();
    }
    const int r = session.PortWrite(w);
    if (r != 0) return writeFailure(r);
  }
  session.PortClose();
  return Done{};
}

Status PrintPlainText(PrinterLink &link, const QString &text, const QByteArray &data) {
  if (link.cancelled()) return CancelledFailure();
  link.KindPrinterCreate();
  const int open = link.KindPortOpen();
  // A port that was open beforehand serves as well as a newly opened one.
  if (open != 0 && open != Session::kAlreadyOpen)
    return Failure::of(Failure::Cause::Unreachable, "_Err_OpenPort", open, Failure::Shape::TextOnly);
  if (diag::IsBlankText(text)) return blankText();
  const int r = link.KindPortWrite(data);
  if (r != 0) return writeFailure(r);
  link.KindPortClose();
  return Done{};
}

}  // namespace ops
