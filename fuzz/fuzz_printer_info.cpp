// Printer information replies: any serial buffer, journey reply or version reply decodes, and
// what is shown has its promised form.
#include "diag/printer_info.h"
#include "fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  fuzz::Input in(data, size);
  const uint8_t selector = in.byte();
  // The serial and journey pieces are split at 0xFF rather than at NUL, so a zero byte can occur
  // inside either.
  const QByteArray serialBuffer = in.piece('\xFF');
  const QByteArray journey = in.piece('\xFF');
  const QByteArray version = in.rest();

  const QString serial = diag::SerialFromSdkBuffer(serialBuffer);
  fuzz::check(serial.size() <= diag::kSerialBufferSize, "a serial number is at most 32 characters");
  for (QChar c : serial) fuzz::check(c.unicode() > 0x20 && c.unicode() <= 0xFF, "a serial number holds no blank or control");
  const QDate today = QDate(2000, 1, 1).addDays(selector * 97);
  for (auto layout : {diag::SerialLayout::LastSeven, diag::SerialLayout::Orvo}) {
    // The raw buffer is decoded too, since it can hold the blanks, control bytes and excess length
    // that the extracted serial may not.
    for (const QString &s : {serial, QString::fromLatin1(serialBuffer)}) {
      const diag::ProduceDate d = diag::GetProduceDate(s, layout, today);
      fuzz::check(d.ok() == d.date.isValid(), "a date is valid exactly when decoding succeeded");
      // Only Unconvertible must carry a problem text; other failures may leave it empty.
      fuzz::check(d.status != diag::ProduceDate::Status::Unconvertible || !d.problem.isEmpty(), "a failure says why");
    }
  }
  // The result is dropped: the call just has to return, for years 1900 to 2155.
  diag::MondayOfWeek(1900 + selector, static_cast<int8_t>(in.byte()));

  const auto length = diag::FormatPrintedLength(journey, QLocale::c());
  fuzz::check(length.has_value() == !journey.isEmpty(), "a journey reply with bytes gives a length");
  if (length) fuzz::check(length->endsWith(" (m)"), "a length ends in its unit");

  const auto firmware = diag::FormatFirmwareVersion(version);
  // The equality checks both ways: 2 or 5 bytes must give no version.
  fuzz::check(firmware.has_value() == (version.size() == 3 || version.size() == 4), "3 or 4 version bytes give a version");
  if (firmware) fuzz::check(firmware->startsWith("V "), "a version starts with V");
  return 0;
}
