#pragma once
// The parameter forms of the printers whose block uses the BVM, Kesh or J58 layout. Each is a
// table run by BlockForm; a class adds only what its models need beyond the table.
#include "windows/forms/block_form.h"

// BVM layout, also the form of every model that no list names. It asks the printer which
// command set it speaks before reading, and the answer stays the printer's command set.
class T_frmParaSet_BVM : public BlockForm {
  Q_OBJECT
 public:
  explicit T_frmParaSet_BVM(AppContext &ctx, QWidget *parent = nullptr);
};

// Kesh layout, firmware 1.03.0 or later: density 0-4, no heat and speed lists.
class T_frmParaSet_Kesh : public BlockForm {
  Q_OBJECT
 public:
  explicit T_frmParaSet_Kesh(AppContext &ctx, QWidget *parent = nullptr);
};

// Kesh layout, firmware below 1.03.0.
class T_frmParaSet_Kesh_Vuvedaz : public BlockForm {
  Q_OBJECT
 public:
  explicit T_frmParaSet_Kesh_Vuvedaz(AppContext &ctx, QWidget *parent = nullptr);
};

// Kesh layout without a network interface.
class T_frmParaSet_Kesh_Tavo : public BlockForm {
  Q_OBJECT
 public:
  explicit T_frmParaSet_Kesh_Tavo(AppContext &ctx, QWidget *parent = nullptr);
};

// J58 layout with a paper detect list and no serial or code page settings.
class T_frmParaSet_C76 : public BlockForm {
  Q_OBJECT
 public:
  explicit T_frmParaSet_C76(AppContext &ctx, QWidget *parent = nullptr);
};

// The two forms of the J58 models: the stop-print caption is wider in English.
class J58FormBase : public BlockForm {
  Q_OBJECT
 public:
  using BlockForm::BlockForm;

 protected:
  void ModelSteps() override;
};

// J58 layout, firmware 1.0.0 or later: density "1"-"5" and one empty entry, no heat and speed.
class T_frmParaSet_J58 : public J58FormBase {
  Q_OBJECT
 public:
  explicit T_frmParaSet_J58(AppContext &ctx, QWidget *parent = nullptr);
};

// J58 layout, firmware below 1.0.0: heat, speed and power protection.
class T_frmParaSet_J58_Vuvedaz : public J58FormBase {
  Q_OBJECT
 public:
  explicit T_frmParaSet_J58_Vuvedaz(AppContext &ctx, QWidget *parent = nullptr);
};
