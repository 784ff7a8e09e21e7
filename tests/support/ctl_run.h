#pragma once
// labelctl run in-process, as the tests call it: what it printed on stdout and stderr is kept.
#include "ctl/labelctl.h"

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
