/*
 * Reads, deletes and test-prints stored fonts, each operation holding the port for its whole
 * exchange and releasing it at the end. ReadFontStorageHeld does the reading for a caller that
 * already holds the port; ReadFontStorage wraps it with the hold and release.
 */
#include "ops/fonts.h"

#include "link/printer_link.h"
#include "printer/variable_lines.h"

namespace ops {

FontStorage ReadFontStorageHeld(PrinterLink &link) {
  VariableQuestions questions(link, 1);
  const int fonts = questions.ask(storage::kFontsKind);
  questions.finish();
  // The space starts as a cancelled result, which stands if the cancel below returns before
  // GetSpace replaces it.
  FontStorage s{link.cancelled() ? Result<QString>(CancelledFailure()) : AnswerResult(questions.answer(fonts), storage::kFontsKind),
                Result<StorageSpace>(CancelledFailure())};
  if (s.fontsReply.cancelled()) return s;
  s.space = GetSpace(link);
  return s;
}

Result<FontStorage> ReadFontStorage(PrinterLink &link) {
  if (link.cancelled()) return CancelledFailure();
  const int held = link.PortHold();
  if (held != 0) return OpenFailure(held);
  FontStorage s = ReadFontStorageHeld(link);
  link.session().PortRelease();
  return s;
}

std::optional<QList<storage::FontRow>> FontRowsOf(const FontStorage &storage) {
  if (!storage.fontsReply.ok()) return std::nullopt;
  return storage::ParseFontList(storage.fontsReply.value());
}

Result<FontDeletion> DeleteFonts(PrinterLink &link, const QStringList &fileNames, int waitMs) {
  if (link.cancelled()) return CancelledFailure();
  Session &session = link.session();
  const int held = link.PortHold();
  if (held != 0) return OpenFailure(held);
  FontDeletion d;
  for (const QString &name : fileNames) {
    const Status sent = GdsDoItem(link, QStringLiteral("delete"), storage::kFontsKind, name);
    if (!sent.ok()) {
      d.failure = sent.failure();
      break;
    }
    ++d.sent;
  }
  // After a failed line there is neither wait nor query: space stays empty, and sent counts the
  // lines before the failing one.
  if (!d.failure) {
    if (waitMs > 0) link.wait(waitMs);
    d.space = GetSpace(link);
  }
  session.PortRelease();
  return d;
}

Status PrintFontTest(PrinterLink &link, const storage::FontRow &font, const QString &text) {
  if (link.cancelled()) return CancelledFailure();
  Session &session = link.session();
  const int held = link.PortHold();
  if (held != 0) return OpenFailure(held);
  const int r = session.PortWrite(storage::BuildFontTestLabel(font, text));
  // Released before the write's code is tested, so a failed write does not leave the port held.
  session.PortRelease();
  if (r != 0) return Failure::of(Failure::Cause::WriteFailed, "_Err_WriteData", r, Failure::Shape::TextOnly);
  return Done{};
}

}  // namespace ops
