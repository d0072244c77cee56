/*
 * Remembers where the layer stack stood at open or save (its change count and a copy of its
 * settings image); Modified compares both with the stack now.
 */
#include "app/layers_document.h"

#include <filesystem>

#include "view/core/layer_stack.h"

TLayersDocument::TLayersDocument(TQVLayerStack& layers) : layers_(layers) {
  // Whatever the stack holds when the document is made counts as unchanged and belongs to no file.
  Opened("");
}

void TLayersDocument::Opened(const std::string& fileName) {
  fileName_ = fileName;
  changeCount_ = layers_.LayersChangeCount();
  settings_ = layers_.LayersSettingsImage();
}

std::string TLayersDocument::DisplayName() const {
  if (fileName_.empty()) return "Untitled";
  return std::filesystem::path(fileName_).filename().string();
}

bool TLayersDocument::Modified() const {
  return layers_.LayersChangeCount() != changeCount_ || layers_.LayersSettingsImage() != settings_;
}
