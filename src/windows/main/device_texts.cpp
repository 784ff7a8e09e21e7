/*
 * Builds one-line descriptions of attached devices by collecting the parts that apply in a list
 * and joining them. The name is dropped when empty, while the serial part always appears, with its
 * own wording for a missing number.
 */
#include "windows/main/device_texts.h"

#include "ops/app_context.h"

#include <QStringList>

namespace {

QString serialText(const AppContext &ctx, const QString &serial) {
  return serial.isEmpty() ? ctx.LangText("FormPrinterManage_NoSerialNumber")
                          : ctx.LangText("FormPrinterManage_SerialNumber").arg(serial);
}
}  // namespace

QString JoinParts(const QStringList &parts) { return parts.join(QStringLiteral(" · ")); }

QString UsbPrinterText(const AppContext &ctx, const portio::UsbPrinter &printer) {
  QStringList parts;
  if (const QString name = printer.identity.name(); !name.isEmpty()) parts << name;
  // The notes arrive already joined with the same separator, so the result still reads as one flat
  // line.
  parts << serialText(ctx, printer.identity.serial) << UsbPrinterNotes(ctx, printer);
  return JoinParts(parts);
}

QString UsbPrinterNotes(const AppContext &ctx, const portio::UsbPrinter &printer) {
  QStringList parts;
  if (printer.serialShared) parts << ctx.LangText("FormPrinterManage_SharedSerial");
  // Only a port string starting with "USB@" gets the bus place added.
  if (printer.portString().startsWith("USB@")) parts << ctx.LangText("FormPrinterManage_ByPlace").arg(printer.busPlace);
  parts << ctx.LangText("FormPrinterManage_NowAt").arg(printer.node);
  return JoinParts(parts);
}

QString SerialDeviceText(const AppContext &ctx, const portio::DeviceIdentity &identity, const QString &node) {
  // Without this test a blank identity would still yield the "no serial number" text.
  if (identity == portio::DeviceIdentity{}) return {};
  QStringList parts;
  if (const QString name = identity.name(); !name.isEmpty()) parts << name;
  parts << serialText(ctx, identity.serial);
  if (!node.isEmpty()) parts << ctx.LangText("FormPrinterManage_NowAt").arg(node);
  return JoinParts(parts);
}
