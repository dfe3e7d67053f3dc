#pragma once
// The device list (control 1007): a report-style list view that shows the
// list model's columns, rows and texts, and paints every cell with the
// colours the model chooses for it through custom draw.
#include <windows.h>
// The common controls need the definitions above first.
#include <commctrl.h>

#include "ui/list_ctrl_ex.h"

namespace tamsel {

class Win32DeviceList {
 public:
  // Takes over the list view: full-row selection alone and the report style.
  explicit Win32DeviceList(HWND list);

  void Attach(const CListCtrlEx& model) { model_ = &model; }
  // Brings the list view in line with the model: the columns once (with grid
  // lines, full-row selection and flat scroll bars), then rows and texts.
  void Refresh();
  // The answer to the list view's NM_CUSTOMDRAW notification.
  LRESULT OnCustomDraw(NMLVCUSTOMDRAW& draw) const;

 private:
  void InsertColumns();
  void SyncRows();

  HWND list_;
  const CListCtrlEx* model_ = nullptr;
  COLORREF defaultBackground_;
  COLORREF defaultText_;
  int columnsShown_ = 0;
};

}  // namespace tamsel
