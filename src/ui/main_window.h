/*
 * Declares a QWidget built from an AppContext reference and an argument list.
 */
#pragma once
#include <QWidget>
class AppContext;
class T_frmMain_Label : public QWidget {
  Q_OBJECT
 public:
  T_frmMain_Label(AppContext &ctx, const QStringList &arguments, QWidget *parent = nullptr);
};
