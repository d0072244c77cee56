// Linking this library makes the I/O component's ExecuteOpenDialog show this dialog.
#include "dialog/open_dialog.h"
#include "io/quorvex_io.h"

void QVInstallOpenQuorvexDialog() {
  QVSetOpenDialogFunc([](TQuorvexIO& io, const TQVOpenDialogArgs& a) {
    return QVExecuteOpenQuorvexDialog(io, a.InitialDir, a.InitialFileName, a.AlwaysAnimate, a.FilterIndex,
                                      a.ExtendedFilters, a.Title, a.Filter, a.DefaultFilter, a.LimitToFileType);
  });
}

namespace {
const bool kInstalled = [] {
  QVInstallOpenQuorvexDialog();
  return true;
}();
}  // namespace
