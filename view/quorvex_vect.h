// TQuorvexVect: the view of the main window. It adds vector objects (lines, boxes, text,
// measurements) kept above the layers; the window creates none, so with no objects it
// behaves as the layered view it derives from.
#pragma once

#include "view/quorvex_view.h"

class TQuorvexVect : public TQuorvexView {
 public:
  explicit TQuorvexVect(TWinControl* parent = nullptr);
  ~TQuorvexVect() override;

  // Removes the layer's vector objects, then the layer, then updates.
  void LayersRemove(int32_t idx) override;
  using TQuorvexView::LayersRemove;
};
