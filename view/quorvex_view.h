// TQuorvexView: the layered image view. It shows layer 0 with further layers over it at any
// zoom, scrolled within its client area.
//
// The class is defined by role, one file per concern:
//   view_construct.cpp    construction, the working bitmap, sizing, settings
//   view_zoom.cpp         zoom, fit and stepped zoom
//   view_scroll.cpp       scroll position, scroll bars, scroll messages, the mouse wheel
//   view_coords.cpp       coordinate conversions, paint coordinates and tables
//   view_update.cpp       Update and the paint lock
//   view_paint.cpp        Paint, PaintRect, the hint box, the version text, the delay timer
//   view_paint_compose.cpp    PaintToEx: background, the layer loop, soft crop
//   view_background.cpp       background styles and the wallpaper
//   layer_composite*.cpp      drawing one layer (plain, positioned, rotated), its mask
//   layers_merge.cpp          LayersDrawTo, LayersMergeAll, LayersMergeTo
//   view_layer_hit.cpp    layer notifications and hit testing
//   view_grips*.cpp       grips of layer boxes: geometry, hit tests, drawing
//   mouse_*.cpp           mouse interactions: rotating, moving, selecting layers; cursors
// The pure geometry (zoom arithmetic, limits, tables) lives in core/view_geometry.h; the
// layer list, selection and the layers file in core/layer_stack.h, which the view derives
// from and which needs no window.
//
// Coordinates: "screen" is the client area (origin top-left), "bitmap" is layer 0's pixel
// grid; ViewX/ViewY are zoomed-image coordinates (see view_geometry.h).
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "geometry/undo_store.h"
#include "io/io_attachment.h"
#include "platform/core/canvas.h"
#include "resources/cursor_ids.h"
#include "view/core/layer.h"
#include "view/core/layer_stack.h"
#include "view/core/view_geometry.h"
#include "view/layer_grips.h"
#include "view/mouse_drag_state.h"
#include "view/underlay.h"
#include "view/core/layer.h"
#include "view/core/layer_stack.h"
#include "view/view_base.h"
#include "view/view_types.h"

class TQuorvexIO;
class TQuorvexProc;
class TStream;

class TQuorvexView : public TQVView, public TQVIOAttachment, public TQVLayerStack {
 public:
  explicit TQuorvexView(TWinControl* parent = nullptr);
  ~TQuorvexView() override;

  // --- components created on first use
  // The I/O component that reads files into the current layer.
  TQuorvexIO* IO();
  // The processing component (rotation, resampling, cropping) on the working bitmap.
  TQuorvexProc* Proc();
  // Copied into the I/O component when it is created; fired for its posted notifications.
  TProgressEvent OnProgress;
  TNotifyEvent OnFinishWork;

  // --- what the I/O component asks of the view
  TQVBitmap* IOTargetBitmap() override;
  void IOUpdate() override;
  bool IOPostMessage(uint32_t msg, intptr_t wParam) override;
  bool IOHasParentWindow() override;
  void IOSetCurrentLayerPos(int32_t x, int32_t y) override;
  bool IOLoadOwnFile(const std::string& fileName, TIOFileType fileType) override;

  // --- the working bitmap (the current layer's) and the legacy platform bitmap
  TPlatformBitmap* GetFBitmap() override;
  TQVBitmap* GetQVBitmap() override;
  TQVBitmap* GetAlphaChannel() override;
  bool GetHasAlphaChannel() override;
  void RemoveAlphaChannel(bool merge) override;
  bool LegacyBitmap() const { return fLegacyBitmap; }
  virtual void SetLegacyBitmap(bool value);
  // Fills the working bitmap with Background, drops its alpha channel and updates.
  void Clear();
  bool IsEmpty() { return GetIsEmpty(); }
  virtual bool GetIsEmpty();
  virtual bool GetIsEmpty2();
  void ImageChange() override;
  TNotifyEvent OnImageChange;

  // --- form-description loading: while loading, SetBounds sizes the working bitmap to the
  // control and clears it, and Update does nothing. The window's form calls BeginLoading
  // right after creating the view and Loaded after applying its properties.
  void BeginLoading();
  virtual void Loaded();
  bool IsLoading() const { return fLoading; }
  void SetBounds(int32_t left, int32_t top, int32_t width, int32_t height) override;

  // ======================================================================= geometry
  double Zoom() const { return fGeom.ZoomX; }
  double ZoomX() const { return fGeom.ZoomX; }
  double ZoomY() const { return fGeom.ZoomY; }
  void SetZoom(double value);
  void SetZoomX(double value);
  void SetZoomY(double value);
  virtual void SetZoomNoUpdate(double value);
  virtual void SetZoomXNoUpdate(double value);
  virtual void SetZoomYNoUpdate(double value);

  int32_t ViewX() const { return fGeom.ViewX; }
  int32_t ViewY() const { return fGeom.ViewY; }
  void SetViewX(int32_t value);
  void SetViewY(int32_t value);
  void SetViewXY(int32_t x, int32_t y);
  void CenterImage();

  void Fit(bool StretchSmall = true);
  void Stretch();
  void FitToWidth();
  void FitToHeight();
  double GetFitValue();
  void GetFitValueXY(double& x, double& y);
  double GetIdealZoom();
  double GetOptimalZoom(int32_t ibitmapwidth, int32_t ibitmapheight, int32_t availableWidth,
                        int32_t availableHeight, bool bolStretch, bool bolShrink);
  void ZoomIn();
  void ZoomOut();
  void ZoomAt(int32_t x, int32_t y, double ZoomVal, bool center);
  // Margins kept around a fitted image; noVertSB/noHorizSB ask for the size without that
  // scroll bar.
  void CalcEdges(int32_t& edgeX, int32_t& edgeY, bool noVertSB, bool noHorizSB);

  void GetMaxViewXY(int32_t& mx, int32_t& my);
  bool RequiresScrollBars();
  void HideHorizScrollBar();
  void HideVertScrollBar();
  void DoHorizScroll(TQVScrollCommand command, int32_t value);
  void DoVertScroll(TQVScrollCommand command, int32_t value);
  void DoMouseWheelScroll(int32_t zDelta, int32_t mouseX, int32_t mouseY, bool CtrlPressed);

  int32_t XBmp2Scr(int32_t bitmapX) const { return fGeom.XBmp2Scr(bitmapX); }
  int32_t YBmp2Scr(int32_t bitmapY) const { return fGeom.YBmp2Scr(bitmapY); }
  int32_t XScr2Bmp(int32_t screenX) const { return fGeom.XScr2Bmp(screenX); }
  int32_t YScr2Bmp(int32_t screenY) const { return fGeom.YScr2Bmp(screenY); }

  virtual void UpdateLimits();
  virtual void CalcPaintCoords();
  void CalcPaintCoordsEx(int32_t& XSrc, int32_t& YSrc, int32_t& SrcWidth, int32_t& SrcHeight,
                         int32_t& DstWidth, int32_t& DstHeight, int32_t tViewX, int32_t tViewY);
  virtual void CreateCoordConvLUT();
  int32_t QuantizeViewX(int32_t v) const { return fGeom.QuantizeViewX(v); }
  int32_t QuantizeViewY(int32_t v) const { return fGeom.QuantizeViewY(v); }
  // The geometry as last computed (paint coordinates, tables, offsets).
  const TQVViewGeometry& Geometry() const { return fGeom; }

  // The client area and the whole control in the client's pixels: device pixels, so that
  // 100 % shows one image pixel per pixel of the screen.
  virtual int32_t GetClientWidth();
  virtual int32_t GetClientHeight();
  int32_t FullWidth();
  int32_t FullHeight();
  virtual bool HasParentWindow();
  TRect VisibleBitmapRect();
  // Scrolls and zooms so that the bitmap rectangle fills the client area.
  void SetVisibleBitmapRect(const TRect& bitmapRect);
  // Control size that shows the whole image at the current zoom without scroll bars.
  int32_t IdealComponentWidth();
  int32_t IdealComponentHeight();

  int32_t MaxLayerWidth() const { return fGeom.MaxLayerWidth; }
  int32_t MaxLayerHeight() const { return fGeom.MaxLayerHeight; }
  int32_t ExtentX() const { return fGeom.ExtentX; }
  int32_t ExtentY() const { return fGeom.ExtentY; }
  int32_t OffsetX() const { return fGeom.OffsetX; }
  int32_t OffsetY() const { return fGeom.OffsetY; }

  TQVHAlign ImageHorizAlignment() const { return fGeom.HorizAlignment; }
  TQVVAlign ImageVertAlignment() const { return fGeom.VertAlignment; }
  void SetImageHorizAlignment(TQVHAlign value);
  void SetImageVertAlignment(TQVVAlign value);
  bool Center() const;
  void SetCenter(bool value);

  TScrollStyle ScrollBars() const { return fScrollBars; }
  virtual void SetScrollBars(TScrollStyle value);
  bool ScrollBarsAlwaysVisible() const { return fScrollBarsAlwaysVisible; }
  void SetScrollBarsAlwaysVisible(bool value);
  bool FlatScrollBars() const { return fFlatScrollBars; }
  void SetFlatScrollBars(bool value);
  double RXScroll() const { return fRXScroll; }
  double RYScroll() const { return fRYScroll; }
  bool HScrollBarShown() const { return fHScrollBarVisible; }
  bool VScrollBarShown() const { return fVScrollBarVisible; }
  TQVScrollBarParams HScrollBarParams;
  TQVScrollBarParams VScrollBarParams;
  TQVMouseWheelParams MouseWheelParams;

  bool AutoFit() const { return fAutoFit; }
  bool AutoStretch() const { return fAutoStretch; }
  bool AutoShrink() const { return fAutoShrink; }
  void SetAutoFit(bool value);
  void SetAutoStretch(bool value);
  void SetAutoShrink(bool value);
  bool OffScreenPaint() const { return fOffScreenPaint; }
  void SetOffScreenPaint(bool value);

  TQVViewChangingEvent OnViewChanging;
  TQVViewChangeEvent OnViewChange;
  TQVZoomEvent OnZoomIn;
  TQVZoomEvent OnZoomOut;
  virtual void ViewChanging(int32_t what, double newValue);
  virtual void ViewChange(int32_t what);

  // ======================================================================= painting
  void Update() override;
  void UpdateNoPaint();
  void UpdateRect(const TRect& rect);
  void LockPaint() override;
  int32_t UnLockPaint() override;
  int32_t NPUnLockPaint() override;
  int32_t LockPaintCount() const { return fLockPaintCount; }
  void LockUpdate();
  int32_t UnLockUpdate();
  int32_t UnLockUpdateEx();
  TQVUpdateReason UpdateReason() const { return fUpdateReason; }
  void SetUpdateReason(TQVUpdateReason value) { fUpdateReason = value; }
  // Recomposes the back buffer (when stale) and copies the rectangle to the window.
  void PaintRect(const TRect& rect);
  // Composes the view into any client-sized qv24RGB bitmap.
  virtual void PaintToEx(TQVBitmap* ABitmap, std::vector<uint8_t*>* ABitmapScanline,
                         const TRect* UpdRect, bool drawBackground, bool drawGadgets);
  virtual void AfterDrawLayer(int32_t layerIndex, TQVBitmap* ABitmap, const TRect* UpdRect);
  // The gadget pass after all layers: boxes, resize grips and rotation centres of the layers
  // that show them, then the selection.
  void DrawGadgets(TQVBitmap* ABitmap, std::vector<uint8_t*>* ABitmapScanline,
                   const TRect* UpdRect);
  // The gadget pass draws a box (and grips or a rotation centre) for the layer.
  bool DrawsGadgetsOf(TQVLayer* layer) const;
  // Dims every pixel outside layer idx's box (a checkerboard of single grey pixels).
  void DrawLayerOuter(TQVBitmap* ABitmap, int32_t idx);
  void SetInteractionHint(const std::string& text, int32_t x, int32_t y,
                          const std::string& minText);
  // Restarts the delay counters of the filtered redraw.
  void ResetDelayZoomFilterStableValue();
  bool BackBufferStale() const { return fBackBufferStale; }
  // The composed client area (24 bits); null before the first paint.
  TPlatformBitmap* BackBuffer();
  // The same as a qv24RGB bitmap stored on that platform bitmap.
  TQVBitmap* BackBufferBitmap() { return fBackBuffer.get(); }
  // Copies the image area of the back buffer to (0, 0) of another canvas.
  void DrawTo(TCanvas* canvas);
  // The background style on any canvas; -1, -1 is the control's size.
  void DrawBackgroundToCanvas(TCanvas* ACanvas, int32_t iWidth, int32_t iHeight);
  // Recomputes and returns the paint coordinates.
  void GetRenderRectangles(int32_t& xDst, int32_t& yDst, int32_t& dxDst, int32_t& dyDst,
                           int32_t& xSrc, int32_t& ySrc, int32_t& dxSrc, int32_t& dySrc);
  // The interaction hint box and the version text as Paint draws them onto the window.
  void DrawInteractionHint(TCanvas* canvas);
  void DrawVersionText(TCanvas* canvas);
  // The delay counters of the filtered redraw: layers are drawn unfiltered while Stable > 0.
  int32_t DelayStable() const { return fDelayStable; }
  int32_t DelayStable2() const { return fDelayStable2; }
  void SetDelayStable(int32_t value) { fDelayStable = value; }
  bool AnimationTimerRunning() const { return fAnimationTimerRunning; }
  int32_t AnimationTimerInterval() const { return fAnimationTimerInterval; }
  // Runs one step of the selection animation and the delay counters (the timer's work).
  void SelectionAnimationStep(bool fromTimer);
  static constexpr int32_t kAnimationTimerId = 0x5101;

  TQVBackgroundStyle BackgroundStyle = qvbsSolid;
  TColor GradientEndColor = clBlue;
  int32_t ChessboardSize = 16;
  TBrushStyle ChessboardBrushStyle = bsSolid;
  // The chessboard's second colour is GradientEndColor instead of the inverse of Background.
  bool ChessboardSecondColorCustom = false;
  // A picture drawn over the background style (shared, not copied).
  std::shared_ptr<TQVBitmap> WallPaper;
  TQVWallPaperStyle WallPaperStyle = qvwoNormal;
  // Set after any rebuild of the blurred-image background, for tests and tools.
  TQVBitmap* LiveBackground() { return fLiveBackground.get(); }
  bool DelayZoomFilter = false;
  TResampleFilter ZoomFilter = rfNone;
  int32_t DelayZoomTime = 4;
  int32_t DelayTimer = -20;
  bool EnableAlphaChannel = true;
  int32_t MinBitmapSize = 2;
  bool UseDrawDibDraw = false;
  bool DrawVersion = false;
  bool EnableInteractionHints = true;
  TQVSoftCrop SoftCrop = qvsfNone;
  int32_t SoftCropValue = 60;
  TNotifyEvent OnPaint;
  TNotifyEvent OnDrawBackBuffer;
  TQVDrawCanvasEvent OnDrawCanvas;
  TQVDrawBackgroundEvent OnDrawBackground;
  TQVDrawLayerEvent OnDrawLayer;

  // ======================================================================= a picture while loading
  // While a file loads, the view shows `picture` fitted to its client area in place of its
  // layers, which stay as they are and take no mouse input until ClearLoadingPicture. The
  // picture must outlive its showing.
  void ShowLoadingPicture(TQVBitmap* picture);
  void ClearLoadingPicture();
  TQVBitmap* LoadingPicture() const { return fLoadingPicture; }
  // Where the loading picture is drawn (client coordinates; empty without one).
  TRect LoadingPictureRect();

  // ======================================================================= layers
  // The list, the current layer, selection, groups and the layers file are the stack's
  // (view/core/layer_stack.h); the view adds loading an image file as a new layer.
  using TQVLayerStack::LayersAdd;
  int32_t LayersAdd(const std::string& FileName, int32_t PosX, int32_t PosY);

  // Top-most layer under the screen point, or -1.
  int32_t FindLayerAt(int32_t x, int32_t y, bool SelectablesOnly = true);
  bool IsPointInsideLayer(int32_t x, int32_t y, int32_t idx);

  // The stack's size synchronisation, then the view's layer-0 extent (MaxLayerWidth,
  // MaxLayerHeight) from it.
  void DoLayersSync();
  bool LayersDrawBox = false;

  TQVSelectionOptions SelectionOptions() const { return fSelectionOptions; }
  void SetSelectionOptions(TQVSelectionOptions value);

  // Raises OnLayerNotify.
  void DoLayerNotify(int32_t layer, TQVLayerEvent event) override;
  TQVLayerNotify OnLayerNotify;
  // Raised by every change of what a layers file of the view would hold (LayersChanged):
  // layers added, removed or reordered, moved, resized, turned or baked. Selection is none.
  TNotifyEvent OnLayersChange;

  // Layer settings of the interactions, compositing and baking.
  TQVAntialiasMode LayersRotationFilter = qvrFast;
  bool LayersRotationAntialias = false;
  bool LayersRotationUseFilterOnPreview = false;
  bool LayersRotationDelayFilterOnPreview = true;
  // Layers of at least this many pixels, shown at half their size or less, are drawn
  // from a reduced copy while a rotation drag turns them (see DragPreviewFactor).
  int64_t DragPreviewMinPixels = int64_t{64} << 20;
  int32_t LayersRotateStep = 45;
  bool AutoFixRotationBorders = true;
  TQVLayersResizeAspectRatio LayersResizeAspectRatio = qvarALTKey;

  // ======================================================================= grips
  // The nine grip squares of layer layeridx as it was last painted (screen coordinates).
  void CalcLayerGripCoords(int32_t layeridx, TQVGripCoords& coords);
  // Grip of the current layer under the point; the rotation centre counts only in rotation
  // mode.
  TQVGrip FindLayerGrip(int32_t x, int32_t y);
  // Grip of the current layer, or else of any selected unlocked layer above layer 0 (which
  // then becomes current when bSetCurrent).
  TQVGrip FindLayerGripAnySel(int32_t x, int32_t y, bool bSetCurrent);
  // Nearest grip of the current layer and its distance (10,000,000 without a current layer).
  TQVGrip FindLayerGripDist(int32_t x, int32_t y, double& Distance);
  // Gadgets drawn into the composed 24-bit bitmap.
  void DrawLayerBox(TQVBitmap* ABitmap, int32_t idx);
  void DrawLayerGrips(TQVBitmap* ABitmap, int32_t idx);
  void DrawLayerRotationCenter(TQVBitmap* ABitmap, int32_t idx);
  // Store the style; nothing is repainted.
  void SetLayersGripStyle(TColor GripColor1, TColor GripColor2, TBrushStyle GripBrushStyle,
                          int32_t GripSize, TQVGripShape Shape);
  void SetLayersBoxStyle(TPenStyle PenStyle, TPenMode PenMode, int32_t PenWidth, TColor PenColor);
  const TQVLayerGripStyle& LayersGripStyle() const { return fLayersGripStyle; }
  const TPen& LayersBoxPen() const { return fLayersBoxPen; }
  // When assigned, replace the default drawing of boxes and of grips.
  TQVDrawLayerBoxEvent OnDrawLayerBox;
  TQVDrawLayerGrip OnDrawLayerGrip;

  // ======================================================================= mouse and cursors
  // The view's normal cursor (kCursorViewCross at start).
  int32_t Cursor() const { return fCursor; }
  void SetCursor(int32_t value);
  // A cursor for the time of an interaction (only with AutoCursors); alsoScreen remembers it
  // as the screen-wide one until RestoreCursor.
  void SetTempCursor(int32_t value, bool alsoScreen);
  void RestoreCursor();
  // The cursor the view shows now.
  int32_t CurrentCursor() const { return fCurrentCursor; }
  // True for a view created with an owner: the view sets its own cursors.
  bool AutoCursors = false;
  TQVSetCursorEvent OnSetCursor;
  // The interaction hint as last set (empty: none drawn).
  const std::string& InteractionHintText() const { return fHintText; }
  const std::string& InteractionHintMinText() const { return fHintMinText; }
  TPoint InteractionHintPos() const { return Point(fHintX, fHintY); }
  const TQVMouseDragState& DragState() const { return fDrag; }

  // ======================================================================= later work
  // Mouse interactions (rotation of layers and the others).
  TQVMouseInteract MouseInteract() const { return fMouseInteract; }
  virtual void SetMouseInteract(TQVMouseInteract value);
  // Baking display size, rotation and transparent borders into layer bitmaps; layer -1 means
  // all layers, -2 the selected ones.
  void LayersFixSizes(int32_t layer);
  void LayersFixRotations(int32_t layer);
  void LayersFixBorders(int32_t layer);
  void LayersRotateAll(double Value, bool bSelectedOnly, bool bFixRotations);
  // Drawing all layers at zoom 100 into a bitmap, and merging them into layer 0.
  void LayersDrawTo(TQVBitmap* Destination);
  void LayersMergeAll(bool useAlpha);
  // Alpha composite of two layers (the lower index below) into any bitmap.
  void LayersMergeTo(TQVLayer* Layer1, TQVLayer* Layer2, TQVBitmap* Destination);

  // ======================================================================= moving and resizing
  // Resizing layers by their grips (mouse_resize*.cpp), moving and sizing them by program
  // (layers_size_all.cpp).
  // Behave as if Alt were held (the aspect ratio is kept with qvarALTKey).
  bool ForceALTkey = false;
  // One step of a resize drag toward the screen point (x, y): every selected unlocked layer
  // is scaled with the current one about its edge opposite the grip held.
  void MouseResizeLayer(int32_t x, int32_t y, bool AltDown);
  // Every unlocked (and, with bSelectedOnly, selected) layer moves by (-iMoveX, -iMoveY).
  void LayersRepositionAll(int32_t iMoveX, int32_t iMoveY, bool bSelectedOnly);
  // Every unlocked (selected) layer's display size times the factors, about its centre;
  // bFixSizes bakes the sizes into the bitmaps.
  void LayersSizeAll(double HorzSizing, double VertSizing, bool bSelectedOnly, bool bFixSizes);

 protected:
  // Grip of a resize under the point: none on a locked or unselected current layer, whose
  // grips are not drawn.
  TQVGrip ResizeGripAt(int32_t x, int32_t y, bool bSetCurrent);
  // The press on a grip (true when resizing started), a move, the release, and the end of a
  // drag whose layer is gone.
  bool BeginResizing(TMouseButton Button, int32_t x, int32_t y);
  void DragResize(TShiftState Shift, int32_t x, int32_t y);
  void EndResizing(int32_t x, int32_t y);
  void CancelResizing();
  // False once the layer the drag resizes is no longer the current one.
  bool ResizedLayerIsCurrent();
  // Hover cursors of the move and resize modes.
  void HoverMoveResize(int32_t x, int32_t y);

  // Platform notifications.
  void Paint() override;
  void Resize() override;
  void HScroll(TScrollCode code, int32_t pos) override;
  void VScroll(TScrollCode code, int32_t pos) override;
  bool MouseWheel(TShiftState shift, int16_t delta, int32_t x, int32_t y) override;
  void HandleMessage(uint32_t msg, intptr_t wParam, intptr_t lParam) override;
  void TimerEvent(int32_t id) override;

  // The loading picture over the background, into a client-sized buffer.
  void ComposeLoadingPicture(TQVBitmap* ABitmap, std::vector<uint8_t*>* ABitmapScanline);
  // Compositing of one layer into the buffer (the body of PaintToEx's loop).
  void DrawLayer(int32_t idx, TQVBitmap* ABitmap, std::vector<uint8_t*>* ABitmapScanline,
                 const TRect* UpdRect, bool first);
  // True when layer idx, drawn first, covers the whole buffer opaquely.
  bool LayerCoversBuffer(int32_t idx, TQVBitmap* ABitmap);
  // A rectangle of the buffer that layer idx, drawn first, surely covers opaquely (empty
  // when there is none to be sure of).
  TRect LayerSurelyCovers(int32_t idx, TQVBitmap* ABitmap);
  // Drawn from its own position and size (several layers, or one moved, resized or turned)
  // rather than through the view's tables.
  bool DrawnPositioned(TQVLayer* layer);
  // Where a layer at (posX, posY) of w x h layer-0 pixels lies on screen.
  TRect LayerScreenRect(int32_t posX, int32_t posY, int32_t w, int32_t h);
  // The background under the first layer, or over everything when no layer is drawn; a
  // solid one spares the rectangle the first layer covers.
  void DrawBackgroundUnder(TQVBitmap* ABitmap, const TRect* UpdRect, const TRect& covered = TRect{});
  // The style over rect of a 24-bit bitmap (canvas: its drawing surface, or null), changing
  // only pixels inside clip.
  void DrawBackgroundStyle(TCanvas* canvas, TQVBitmap* bitmap, const TRect& rect, const TRect& clip);
  void ApplySoftCrop(TQVBitmap* ABitmap);
  void RebuildLiveBackground();
  // Draws the magnifier's source into its bitmap before the layer is drawn.
  void FillMagnifier(int32_t idx, TQVBitmap* ABitmap);

  // Mouse notifications (mouse_press.cpp, mouse_drag.cpp, mouse_release.cpp).
  void MouseDown(TMouseButton Button, TShiftState Shift, int32_t x, int32_t y) override;
  void MouseMove(TShiftState Shift, int32_t x, int32_t y) override;
  void MouseUp(TMouseButton Button, TShiftState Shift, int32_t x, int32_t y) override;
  void CaptureChanged() override;
  // Registers the program's cursors and sets the default one (construction).
  void InitMouseInteraction(bool hasOwner);
  // The current layer's rotation centre on screen, truncating as the drag does.
  TPoint RotationCenterOnScreen(int32_t idx);
  void DragRotation(TShiftState Shift, int32_t x, int32_t y);
  void DragRotationCenter(int32_t x, int32_t y);
  void DragLayer(int32_t x, int32_t y);
  // Scrolls by the mouse's travel since the press (drag scrolling with miScroll).
  void DragScroll(int32_t x, int32_t y);
  void HoverRotation(int32_t x, int32_t y);
  // Scrolls while the mouse is outside the displayed image, shifting the drag's points.
  void ScrollTowardsMouse(int32_t x, int32_t y);
  // The update that ends a drag step: only the layers the drag changes are drawn anew.
  void UpdateAfterDragStep();
  // The lowest layer whose drawing the drag in progress changes (a layer under a mask layer
  // it moves counts), LayersCount() when none; -1 without a drag.
  int32_t LowestDraggedLayer();
  // The back buffer must be composed again, and what a drag kept under its layers is gone.
  void MarkBackBufferStale();
  TQVUnderlayKey UnderlayKey(TQVBitmap* buffer) const;
  // Where a composition drew over what lies under layer `from` (one rectangle a layer):
  // those layers and above, and every box and grip; the whole buffer when that cannot be told.
  std::vector<TRect> DrawnOverLayersFrom(int32_t from, TQVBitmap* ABitmap);
  // The undo snapshot of the first change of a drag.
  void SaveDragUndo(TQVUndoSource source);
  // Deselects layer i as a Shift-click does (notifications, group, mask).
  void DeselectLayerByClick(int32_t i);
  void SetCurrentCursor(int32_t value);

  // What the layer stack asks of the view.
  void LayersUpdate(bool userAction) override;
  void LayersBitmapChanged() override;
  const TQVViewGeometry* LayersGeometry() const override;
  TColor LayersBackground() const override;
  TQuorvexIO* LayersIO() override;
  void LayersChangeNotify() override;

  TQVViewportSize ViewportSize();
  // Runs the automatic zoom of Update.
  void ApplyAutoZoom();
  // Clamps the scroll position and lays out the scroll bars (part of Update).
  void UpdateScrollBars();
  void MoveThumbs();
  void ApplyScrollPosition(int32_t x, int32_t y, bool axisX, bool axisY);
  void ZoomAxes(double value, bool axisX, bool axisY);
  // Paints pending areas now (the direct paint of scrolling and zooming).
  void PaintNow();
  void DestroyIO();
  // Layer indices an operation over `layer` works on: -1 all, -2 the selected, else that one
  // (none when outside the list).
  std::vector<int32_t> ChosenLayers(int32_t layer);
  class TLayerWorkScope;

  TQVViewGeometry fGeom;
  bool fLegacyBitmap = true;
  bool fLoading = false;
  bool fDestroying = false;

  TQVSelectionOptions fSelectionOptions{qvsoAnimated, qvsoSizeable, qvsoMoveable, qvsoCanScroll};
  TQVMouseInteract fMouseInteract;

  TScrollStyle fScrollBars = ssBoth;
  bool fScrollBarsAlwaysVisible = false;
  bool fFlatScrollBars = false;
  double fRXScroll = 1.0, fRYScroll = 1.0;
  bool fHScrollBarVisible = false, fVScrollBarVisible = false;
  bool fAutoFit = false, fAutoStretch = false, fAutoShrink = false;
  bool fOffScreenPaint = false;

  int32_t fLockPaintCount = 0;
  int32_t fUpdateLockCount = 0;
  bool fBlockPaint = false;
  bool fUpdateInvalidates = true;
  bool fInsideUpdate = false;
  bool fNestedUpdate = false;
  TQVUpdateReason fUpdateReason = qvurDefault;
  bool fBackBufferStale = true;
  // Counts the changes that reach what lies under the dragged layers; the drag's own
  // steps leave it (fDragStepFrom: the lowest layer the step changed, until Update).
  uint64_t fCompositionGeneration = 0;
  int32_t fDragStepFrom = -1;
  TQVUnderlay fUnderlay;
  bool fFullUpdateRequest = true;
  int32_t fDelayStable = 0, fDelayStable2 = 0;
  std::unique_ptr<TQVBitmap> fBackBuffer;
  std::vector<uint8_t*> fBackBufferRows;
  bool fAnimationTimerRunning = false;
  int32_t fAnimationTimerInterval = 210;
  bool fCursorApplied = false;
  std::unique_ptr<TQVBitmap> fLiveBackground;
  bool fLiveBackgroundStale = true;
  // The opaque alphas turned layers without alpha are shown with, one per size, kept from
  // paint to paint (only read, never changed) so that a drag does not allocate and fill
  // them every frame.
  std::vector<std::unique_ptr<TQVBitmap>> fOpaqueAlphas;
  TQVBitmap* OpaqueAlphaOfSize(int32_t w, int32_t h);
  // While a rotation drag runs, a huge layer shown far smaller than its pixels is turned
  // from a copy of every f-th pixel (f: DragPreviewFactor), made at the first step and kept
  // until the drag ends; a drag step then reads a small copy instead of a cache line of the
  // huge bitmap for every screen pixel. The end of the drag draws the layer's own pixels.
  struct TDragPreview {
    TQVBitmap* of = nullptr;
    int32_t factor = 1;
    std::unique_ptr<TQVBitmap> copy;
  };
  std::vector<TDragPreview> fDragPreviews;
  int32_t DragPreviewFactor(int32_t w, int32_t h) const;
  TQVBitmap* DragPreviewOf(TQVBitmap* bitmap, int32_t factor);

  TQVMouseDragState fDrag;
  TQVLayerGripStyle fLayersGripStyle;
  TPen fLayersBoxPen{clBlack, psDot, pmNot, 1};
  int32_t fCursor = kCursorViewCross;
  int32_t fCurrentCursor = kCursorViewCross;
  bool fScreenCursorSet = false;

  TQVBitmap* fLoadingPicture = nullptr;
  std::string fHintText, fHintMinText;
  int32_t fHintX = 0, fHintY = 0;

  TQuorvexIO* fIO = nullptr;  // created on first use, owned
  std::unique_ptr<TQuorvexProc> fProc;
};
