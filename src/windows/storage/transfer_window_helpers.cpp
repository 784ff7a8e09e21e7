/*
 * Puts the packet pacing choice on screen and into the settings, reads it back as the value the
 * transfer loops take, and words what a finished or cancelled download has to add.
 */
#include "windows/storage/transfer_window_helpers.h"

#include "ops/app_context.h"
#include "ops/transfer.h"
#include "windows/common/widget_helpers.h"

#include <QCheckBox>

QCheckBox *AddPacingChoice(QWidget *parent, AppContext &ctx) {
  auto *box = named<QCheckBox>(parent, QStringLiteral("chkAckPacing"));
  box->setText(ctx.LangText(kAckPacingKey));
  box->setToolTip(ctx.LangText(kAckPacingHintKey));
  // Set before the connection below, so that showing the stored value does not save the settings
  // again.
  box->setChecked(ctx.settings().ackPacing());
  QObject::connect(box, &QCheckBox::toggled, box, [&ctx](bool on) {
    QString error;
    if (!ctx.settings().setAckPacing(on, &error)) ctx.ShowError(ctx.LangText("_Err_SaveSettings") + ":\n" + error);
  });
  return box;
}

storage::Pacing ChosenPacing(const QCheckBox *choice) {
  // A null box counts as unchecked and gives the fixed waits.
  return choice && choice->isChecked() ? storage::Pacing::Ack : storage::Pacing::Fixed;
}

QString PacingNote(const AppContext &ctx, qint64 fellBackAfter) {
  return ops::FellBackNote(ctx.LangText(ops::kAckPacingFellBack), fellBackAfter);
}

void ShowCancelOutcome(const AppContext &ctx, const Failure &cancel) {
  const QString text = ops::CancelMessage(cancel, ctx.LangText(cancel.key));
  if (text.isEmpty()) return;
  if (cancel.key == ops::kCancelNothingStored) ctx.ShowInfo(text);
  else ctx.ShowError(text);
}
