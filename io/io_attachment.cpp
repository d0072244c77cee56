/*
 * Keeps the list of I/O components attached to a view, each at most once, and tells every one of
 * them when the view is destroyed.
 */
#include "io/io_attachment.h"

#include <algorithm>

#include "io/quorvex_io.h"

TQVIOAttachment::~TQVIOAttachment() {
  // Components still attached forget this view.
  const std::vector<TQuorvexIO*> listeners = ioListeners_;
  for (TQuorvexIO* io : listeners) io->AttachmentDestroyed(this);
}

void TQVIOAttachment::IOAddListener(TQuorvexIO* io) {
  if (std::find(ioListeners_.begin(), ioListeners_.end(), io) == ioListeners_.end())
    ioListeners_.push_back(io);
}

void TQVIOAttachment::IORemoveListener(TQuorvexIO* io) {
  ioListeners_.erase(std::remove(ioListeners_.begin(), ioListeners_.end(), io), ioListeners_.end());
}
