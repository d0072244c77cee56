// TQVLayerStack: the layers of a view without the window. It holds the ordered list of
// layers (index 0 at the bottom, never empty), the current layer whose bitmap is the
// working bitmap, selection and groups, and reads and writes the layers file.
//
// The layered view derives from it and hears of every change through the hooks at the end;
// on its own (command-line tools, tests) the stack needs no window system and no display.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "view/core/layer.h"
#include "view/core/layer_types.h"

class TQuorvexIO;
class TQVViewGeometry;
class TStream;
class TLayersInput;

class TQVLayerStack {
  friend class TQVLayer;

 public:
  // Layer 0 around a new, empty working bitmap; it starts locked and without a box.
  TQVLayerStack();
  virtual ~TQVLayerStack();
  TQVLayerStack(const TQVLayerStack&) = delete;
  TQVLayerStack& operator=(const TQVLayerStack&) = delete;

  // --- the list and the current layer
  int32_t LayersCount() const { return static_cast<int32_t>(fLayers.size()); }
  // The list item; an index outside the list raises EListError.
  TQVLayer* GetLayer(int32_t idx);
  TQVLayer* CurrentLayer();
  int32_t LayersCurrent() const { return fLayersCurrent; }
  virtual void SetLayersCurrent(int32_t value);
  void SetLayersCurrentEx(int32_t idx, bool bUserAction, bool bDeselectAll);
  // The working bitmap: the current layer's.
  TQVBitmap* QVBitmap() { return fQVBitmap; }

  int32_t LayersAdd();
  int32_t LayersAdd(int32_t Width, int32_t Height, TQVPixelFormat PixelFormat, int32_t PosX,
                    int32_t PosY);
  int32_t LayersAdd(TQVBitmap* Bitmap, bool DoCopy);
  void LayersInsert(int32_t Position);
  virtual void LayersRemove(int32_t idx);
  void LayersRemove();
  void LayersClear();
  // NewIndex codes: -9 to the bottom, -8 one down, -7 one up, -6 to the top.
  // CurIndex -2 moves every selected layer (with their masks) together.
  void LayersMove(int32_t CurIndex, int32_t NewIndex);
  static constexpr int32_t kLayerToBottom = -9, kLayerDown = -8, kLayerUp = -7, kLayerToTop = -6,
                           kSelectedLayers = -2, kAllLayers = -1;

  // --- selection and groups
  bool LayersAllowMultiSelect() const { return fLayerOptions.Contains(loAllowMultiSelect); }
  void LayersSelectAll(bool bIncludeLocked = true);
  void LayersDeselectAll();
  int32_t LayersSelCount(bool bCountBackgroundLayer = true);
  int32_t MultiSelectedLayersCount();
  std::vector<int32_t> MultiSelectedLayersList();
  void LayersGroup(bool bSelectedOnly = true);
  void LayersUngroup(bool bSelectedOnly = true);
  void SelectByGroupIndex(int32_t GroupIndex, bool bSelect, bool bUserAction);
  void SelectMaskOfLayer(int32_t idx, bool bSelect, bool bUserAction);

  TQVLayerOptions LayerOptions() const { return fLayerOptions; }
  void SetLayerOptions(TQVLayerOptions value);
  bool LayersSelectConstrains = true;

  // --- keeping every layer at one size
  bool LayersSync() const { return fLayersSync; }
  void SetLayersSync(bool value);
  // With LayersSync, resizes every layer's canvas to the largest layer size (anchored
  // top-left, new pixels transparent). Gives the size of layer 0 widened by the others
  // when synchronised.
  void SyncLayerSizes(int32_t& maxWidth, int32_t& maxHeight);

  // --- the layers file
  bool LayersLoadFromFile(const std::string& FileName);
  bool LayersLoadFromStream(TStream* Stream);
  // A file is written beside its name and renamed over it once whole; a name that cannot
  // take it (a folder, a read-only file, a folder that cannot be written) raises
  // EFCreateError before anything is written.
  void LayersSaveToFile(const std::string& FileName, int32_t CompressionFormat);
  void LayersSaveToStream(TStream* Stream, int32_t CompressionFormat);
  // Raised while a save writes, with the share of the layers' raw bytes written (each whole
  // percent once, ending with 100). The handler must not touch the layers.
  TProgressEvent OnSaveProgress;
  // The bytes of every layer's bitmap in its raw stream form: the work of a save.
  int64_t LayersRawSize();

  // --- changes: what a layers file of the stack would hold (layers added, removed or
  // reordered, their pixels and settings). Selecting layers or making one current is no
  // change.
  // Operations that change layers say so here; it counts the change and tells the view.
  void LayersChanged();
  uint64_t LayersChangeCount() const { return fLayersChangeCount; }
  // The layers' settings as a layers file records them, selection left out: equal images
  // mean equal settings, also when a field was written directly.
  std::vector<uint8_t> LayersSettingsImage();

  // Layer notifications (raised by the view's mouse interactions).
  virtual void DoLayerNotify(int32_t layer, TQVLayerEvent event);

 protected:
  // --- hooks: what the view showing the layers makes of them (nothing without one)
  // The layers changed: recompute and repaint. After a user's action the view may only
  // restart its delayed redraw.
  virtual void LayersUpdate(bool userAction);
  // The working bitmap is another object or holds another image.
  virtual void LayersBitmapChanged();
  // The geometry the layers' screen conversions go through; none without a view.
  virtual const TQVViewGeometry* LayersGeometry() const;
  // The colour that cleared and grown layer bitmaps are filled with.
  virtual TColor LayersBackground() const;
  // The view's I/O component, when it has one: its parameters follow layer 0 after a
  // layers file is loaded, and its native-format option applies to stored image files.
  virtual TQuorvexIO* LayersIO();
  // The layers changed (LayersChanged).
  virtual void LayersChangeNotify();

  // Fills the working bitmap with LayersBackground, drops its alpha channel and updates.
  void ClearWorkingBitmap();
  // Store QVBitmap back into the current layer (the working bitmap object may have been
  // replaced), as every list operation does first.
  void StoreWorkingBitmap();
  // Working bitmap := layer idx's bitmap.
  void TakeWorkingBitmapFrom(int32_t idx);
  int32_t IndexOfLayer(const TQVLayer* layer) const;
  // Puts a layer on top of the stack and makes it current.
  int32_t AppendLayer(std::unique_ptr<TQVLayer> layer);
  // After a list change: the layer object that was current is current again.
  void MakeCurrentAgain(const TQVLayer* layer);
  // After layers were taken out: the layer at index near (or the last) is current when the
  // current one went with them, else the current one stays current.
  void AfterRemoval(const TQVLayer* current, bool currentRemoved, int32_t near);
  void LayersMoveSingle(int32_t curIndex, int32_t newIndex);
  void LayersMoveSelected(int32_t newIndex);
  void MoveLayerObject(int32_t from, int32_t to);
  // The layers file (layers_file_read.cpp, layers_file_write.cpp).
  void FinishLayersLoad();
  std::unique_ptr<TQVBitmap> ReadLayerBitmap(TLayersInput& in, int32_t code, int32_t layer,
                                             bool isMask);
  static void CheckLayersStorageCode(int32_t code);

  TQVBitmap* fQVBitmap = nullptr;  // working bitmap: the current layer's
  std::vector<std::unique_ptr<TQVLayer>> fLayers;
  int32_t fLayersCurrent = 0;
  TQVLayerOptions fLayerOptions{loAllowMultiSelect, loAutoUndoLayerChanges};
  bool fLayersSync = false;
  uint64_t fLayersChangeCount = 0;
};
