#pragma once
// What the windows that send files in acknowledged packets share: the choice of how packets
// follow each other (as soon as the printer has acknowledged the last one, or after the fixed
// waits), remembered in the program's settings for all of them; the note of a transfer that fell
// back to the fixed waits; and what a cancelled download says.
#include "storage/transfer_loops.h"

#include <QString>
#include <QtGlobal>

class AppContext;
class QCheckBox;
class QWidget;
struct Failure;

// The check box "chkAckPacing" (its text the language's "_AckPacing", its hint "_AckPacingHint"),
// checked as the settings say. A change is saved at once; a settings file that cannot be written
// is said, and the choice still applies to this window.
QCheckBox *AddPacingChoice(QWidget *parent, AppContext &ctx);
storage::Pacing ChosenPacing(const QCheckBox *choice);

// What a completed download adds to its success message: nothing, or that the printer
// acknowledged packet `fellBackAfter` late and the rest went on the fixed schedule.
QString PacingNote(const AppContext &ctx, qint64 fellBackAfter);

// Language keys of the choice (the note's is ops::kAckPacingFellBack).
inline const QString kAckPacingKey = QStringLiteral("_AckPacing");
inline const QString kAckPacingHintKey = QStringLiteral("_AckPacingHint");

// Says how a cancelled download left the printer (ops::DownloadStoredFile): an information box
// when nothing was stored, an error box naming what could not be cleaned up; nothing for a cancel
// that carries no such word.
void ShowCancelOutcome(const AppContext &ctx, const Failure &cancel);
