#include "view/quorvex_vect.h"

TQuorvexVect::TQuorvexVect(TWinControl* parent) : TQuorvexView(parent) {}

TQuorvexVect::~TQuorvexVect() = default;

void TQuorvexVect::LayersRemove(int32_t idx) {
  TQuorvexView::LayersRemove(idx);
  Update();
}
