#include "ui/windows_device_list.h"

#include <algorithm>
#include <string>

namespace tamsel {

namespace {

COLORREF ToColorRef(Rgb color) {
  return RGB(color.red, color.green, color.blue);
}

// The header draws a title inside a margin of three edge widths on each side.
int HeaderTextMargins() {
  return 2 * 3 * GetSystemMetrics(SM_CXEDGE);
}

// A column's width: the given pixels, widened where the title does not fit
// them in the list's font (the template's 12 points cut "Bus", "Dev", "Fun"
// and "Capacity" otherwise). Two pixels more leave room for the divider.
int LegibleWidth(HWND list, const ListColumn& column) {
  const auto text = reinterpret_cast<LPARAM>(column.title.c_str());
  const int title =
      static_cast<int>(SendMessageA(list, LVM_GETSTRINGWIDTHA, 0, text)) + HeaderTextMargins() + 2;
  return std::max(column.widthPixels, title);
}

}  // namespace

Win32DeviceList::Win32DeviceList(HWND list)
    : list_(list),
      defaultBackground_(ListView_GetTextBkColor(list)),
      defaultText_(ListView_GetTextColor(list)) {
  ListView_SetExtendedListViewStyle(list_, LVS_EX_FULLROWSELECT);
  const LONG_PTR style = GetWindowLongPtrW(list_, GWL_STYLE);
  SetWindowLongPtrW(list_, GWL_STYLE, (style & ~static_cast<LONG_PTR>(LVS_TYPEMASK)) | LVS_REPORT);
}

void Win32DeviceList::InsertColumns() {
  const auto& columns = model_->columns();
  if (columnsShown_ != 0 || columns.empty()) {
    return;
  }
  ListView_SetExtendedListViewStyleEx(list_, 0, LVS_EX_GRIDLINES | LVS_EX_FULLROWSELECT | LVS_EX_FLATSB);
  for (const ListColumn& column : columns) {
    LVCOLUMNA item{};
    item.mask = LVCF_FMT | LVCF_WIDTH | LVCF_TEXT | LVCF_SUBITEM;
    item.fmt = LVCFMT_CENTER;
    item.cx = LegibleWidth(list_, column);
    std::string title = column.title;
    item.pszText = title.data();
    item.iSubItem = columnsShown_;
    SendMessageA(list_, LVM_INSERTCOLUMNA, static_cast<WPARAM>(columnsShown_),
                 reinterpret_cast<LPARAM>(&item));
    ++columnsShown_;
  }
}

void Win32DeviceList::SyncRows() {
  const int rows = model_->RowCount();
  if (ListView_GetItemCount(list_) != rows) {
    ListView_DeleteAllItems(list_);
    for (int row = 0; row < rows; ++row) {
      LVITEMA item{};
      item.mask = LVIF_TEXT;
      item.iItem = row;
      std::string text = model_->CellText(row, 0);
      item.pszText = text.data();
      SendMessageA(list_, LVM_INSERTITEMA, 0, reinterpret_cast<LPARAM>(&item));
    }
  }
  const int columns = columnsShown_ > 0 ? columnsShown_ : 1;
  for (int row = 0; row < rows; ++row) {
    for (int column = 0; column < columns; ++column) {
      LVITEMA item{};
      item.iSubItem = column;
      std::string text = model_->CellText(row, column);
      item.pszText = text.data();
      SendMessageA(list_, LVM_SETITEMTEXTA, static_cast<WPARAM>(row), reinterpret_cast<LPARAM>(&item));
    }
  }
}

void Win32DeviceList::Refresh() {
  if (model_ == nullptr) {
    return;
  }
  SendMessageW(list_, WM_SETREDRAW, FALSE, 0);
  InsertColumns();
  SyncRows();
  SendMessageW(list_, WM_SETREDRAW, TRUE, 0);
  InvalidateRect(list_, nullptr, TRUE);
}

LRESULT Win32DeviceList::OnCustomDraw(NMLVCUSTOMDRAW& draw) const {
  switch (draw.nmcd.dwDrawStage) {
    case CDDS_PREPAINT:
    case CDDS_ITEMPREPAINT:
      // A notice per row, then per cell (the two answers are the same bit).
      return CDRF_NOTIFYITEMDRAW | CDRF_NOTIFYSUBITEMDRAW;
    case CDDS_ITEMPREPAINT | CDDS_SUBITEM: {
      // Every cell sets both colours: the list view keeps the last cell's
      // colours for the next one otherwise.
      const auto colors = model_ != nullptr
                              ? model_->PaintColors(static_cast<int>(draw.nmcd.dwItemSpec), draw.iSubItem)
                              : std::nullopt;
      draw.clrTextBk = colors && colors->background ? ToColorRef(*colors->background) : defaultBackground_;
      draw.clrText = colors && colors->text ? ToColorRef(*colors->text) : defaultText_;
      return CDRF_NEWFONT;
    }
    default:
      return CDRF_DODEFAULT;
  }
}

}  // namespace tamsel
