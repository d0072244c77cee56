// Makes the I/O component's ExecuteOpenDialog show this dialog; the program calls it at
// start-up.
#include "dialog/open_dialog.h"
#include "io/quorvex_io.h"

void QVInstallOpenQuorvexDialog() {
  QVSetOpenDialogFunc([](TQuorvexIO& io, const TQVOpenDialogArgs& a) {
    return QVExecuteOpenQuorvexDialog(io, a.InitialDir, a.InitialFileName, a.AlwaysAnimate, a.FilterIndex,
                                      a.ExtendedFilters, a.Title, a.Filter, a.DefaultFilter, a.LimitToFileType);
  });
}
