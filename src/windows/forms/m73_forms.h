#pragma once
// The parameter forms of the printers whose block uses the M73 layout. Each is a table of the
// core run by BlockForm; what a model may not change is in the table too.
#include "windows/forms/block_form.h"

class T_frmParaSet_M73 : public BlockForm {
  Q_OBJECT
 public:
  explicit T_frmParaSet_M73(AppContext &ctx, QWidget *parent = nullptr);
};

class T_frmParaSet_U5K : public BlockForm {
  Q_OBJECT
 public:
  explicit T_frmParaSet_U5K(AppContext &ctx, QWidget *parent = nullptr);
};

class T_frmParaSet_F67 : public BlockForm {
  Q_OBJECT
 public:
  explicit T_frmParaSet_F67(AppContext &ctx, QWidget *parent = nullptr);
};

class T_frmParaSet_Qado : public BlockForm {
  Q_OBJECT
 public:
  explicit T_frmParaSet_Qado(AppContext &ctx, QWidget *parent = nullptr);
};

// Models ending in MQA-940 cannot change their language settings.
class T_frmParaSet_K57M : public BlockForm {
  Q_OBJECT
 public:
  explicit T_frmParaSet_K57M(AppContext &ctx, QWidget *parent = nullptr);
};

class T_frmParaSet_BVMLum : public BlockForm {
  Q_OBJECT
 public:
  explicit T_frmParaSet_BVMLum(AppContext &ctx, QWidget *parent = nullptr);
};

// Firmware below 1.0.0. The print method is fixed on the "OV-515C".
class T_frmParaSet_TZR9_Vuvedaz : public BlockForm {
  Q_OBJECT
 public:
  explicit T_frmParaSet_TZR9_Vuvedaz(AppContext &ctx, QWidget *parent = nullptr);
};

// Firmware 1.0.0 or later: no heat and speed lists, density 1-7.
class T_frmParaSet_TZR9 : public BlockForm {
  Q_OBJECT
 public:
  explicit T_frmParaSet_TZR9(AppContext &ctx, QWidget *parent = nullptr);
};
