#pragma once
// labelctl run in-process, as the tests call it: what it printed on stdout and stderr is kept.
#include "ctl/labelctl.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QString>
#include <QStringList>
#include <QTextStream>

inline int RunCtlCapturing(const QStringList &args, const CtlEnvironment &env, QString *out, QString *err) {
  out->clear();
  err->clear();
  QTextStream o(out), e(err);
  const int code = RunLabelctl(args, env, o, e);
  o.flush();
  e.flush();
  return code;
}

// What one line of --json output reports: the envelope's "result", or on a failure what did come
// before it (its error's "partial").
inline QJsonObject JsonResult(const QJsonObject &envelope) {
  return envelope.contains("result") ? envelope.value("result").toObject()
                                     : envelope.value("error").toObject().value("partial").toObject();
}
inline QJsonObject JsonResult(const QString &line) { return JsonResult(QJsonDocument::fromJson(line.toUtf8()).object()); }
