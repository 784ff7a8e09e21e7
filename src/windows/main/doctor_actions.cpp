// The "Why?" of a failed connection test: the connection doctor's findings for the selection.
#include "ops/app_context.h"
#include "diag/connection_doctor.h"
#include "windows/main/main_window.h"

void MainWindow::ShowWhyNotConnected() {
  const QString port = ctx_.current.PortString;
  // On the worker like an exchange: a network check may wait for its answer, the window stays live.
  const Result<diag::DoctorReport> report = run<Result<diag::DoctorReport>>(
      [port](PrinterLink &) { return Result<diag::DoctorReport>(diag::RunDoctor(port, diag::SystemDoctorEnvironment())); });
  if (!report.ok()) return;  // cancelled
  ctx_.ShowInfo(diag::ReportHeading(ctx_.current.PrinterName, port, ctx_.language) + "\n\n" +
                diag::ReportText(report.value(), ctx_.language));
}
