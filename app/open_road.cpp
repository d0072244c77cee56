#include "app/open_road.h"

#include <sys/resource.h>
#include <unistd.h>

#include <utility>

#include "io/quorvex_io.h"
#include "platform/application.h"
#include "raster/storage_prefault.h"
#include "view/quorvex_vect.h"

TOpenWorker::TOpenWorker(std::function<void()> work, std::function<void()> onDone)
    : thread_([this, work = std::move(work), onDone = std::move(onDone)] {
        work();
        done_.store(true);
        onDone();
      }) {}

TOpenWorker::~TOpenWorker() {
  if (thread_.joinable()) thread_.join();
}

namespace {

// The calling thread runs after the others that want the same core (a nice value of its
// own; the thread ends with its read).
void LowerThisThreadsPriority(int niceness) {
  setpriority(PRIO_PROCESS, static_cast<id_t>(gettid()), niceness);
}

}  // namespace

// ---------------------------------------------------------------------------
TOpenRoad::TOpenRoad(TQuorvexVect& view, TOpenPlan plan)
    : view_(view), plan_(std::move(plan)), self_(std::make_shared<TOpenRoad*>(this)) {}

TOpenRoad::~TOpenRoad() {
  Cancel();
  // The workers end within milliseconds once cancelled (a layers-file block being inflated
  // in one call ends first: about a second for a gigapixel layer); nothing they read is kept.
  Release();
  *self_ = nullptr;
}

void TOpenRoad::HoldPrefault(bool hold) {
  if (hold == prefaultHeld_) return;
  prefaultHeld_ = hold;
  if (hold)
    QVPrefaultHold();
  else
    QVPrefaultRelease();
}

void TOpenRoad::Release() {
  HoldPrefault(false);
  firstWorker_.reset();
  wholeWorker_.reset();
  layersWorker_.reset();
  TQVBitmap* shown = view_.LoadingPicture();
  if (shown != nullptr && ((first_ && shown == &first_->Bitmap()) || (whole_ && shown == &whole_->Bitmap())))
    view_.ClearLoadingPicture();
  first_.reset();
  whole_.reset();
  staged_ = TQVStagedLayers();
}

std::function<void()> TOpenRoad::AdvanceLater() {
  std::shared_ptr<TOpenRoad*> self = self_;
  return [self] {
    Application->PostCall([self] {
      if (*self != nullptr) (*self)->Advance();
    });
  };
}

void TOpenRoad::Start() {
  // Until the first picture is read, the reads of the picture and of the layers file have
  // the cores to themselves: the helper that faults in fresh pages of the layers' bitmaps
  // waits.
  if (plan_.readsPicture && !plan_.layersName.empty()) HoldPrefault(true);
  if (!plan_.layersName.empty()) {
    TQVLayersReadOptions options = view_.LayersReadOptions();
    options.cancel = &cancel_;
    const bool yields = plan_.readsPicture;
    layersWorker_ = std::make_unique<TOpenWorker>(
        [this, options, yields] {
          // Beside a picture read the layers file gives way to it and to the window, so that
          // the first picture comes soon; on a core of its own it runs at full speed anyway.
          if (yields) LowerThisThreadsPriority(8);
          try {
            staged_ = QVReadLayersFile(plan_.layersName, options);
          } catch (...) {
            layersError_ = std::current_exception();
          }
        },
        AdvanceLater());
  }
  if (plan_.readsPicture) {
    first_ = std::make_unique<TQVDetachedLoad>(*view_.IO());
    reducedAsked_ = reduced_.Request(first_->Params(), plan_.pictureName, plan_.wantedWidth,
                                     plan_.wantedHeight);
    if (!reducedAsked_) HoldPrefault(false);
    firstWorker_ = std::make_unique<TOpenWorker>(
        [this] {
          LowerThisThreadsPriority(2);
          first_->Load(plan_.pictureName, true);
        },
        AdvanceLater());
  }
  Advance();
}

void TOpenRoad::Cancel() {
  cancel_.store(true);
  HoldPrefault(false);
  if (first_) first_->Cancel();
  if (whole_) whole_->Cancel();
  // The road ends at the next turn of the loop even when no worker is left to say so.
  AdvanceLater()();
}

bool TOpenRoad::Running() const {
  for (const auto* worker : {firstWorker_.get(), wholeWorker_.get(), layersWorker_.get()})
    if (worker != nullptr && !worker->Done()) return true;
  return false;
}

void TOpenRoad::StartWholeRead() {
  whole_ = std::make_unique<TQVDetachedLoad>(*view_.IO());
  wholeWorker_ = std::make_unique<TOpenWorker>([this] { whole_->Load(plan_.pictureName, true); },
                                               AdvanceLater());
}

bool TOpenRoad::PictureSettled() const {
  if (!plan_.readsPicture || sequentialPicture_ || standIn_) return true;
  if (firstIsWhole_) return true;
  return wholeWorker_ && wholeWorker_->Done();
}

void TOpenRoad::Show(TQVBitmap& picture) {
  if (picture.IsEmpty()) return;
  if (firstShownWidth_ == 0) firstShownWidth_ = picture.Width();
  view_.ShowLoadingPicture(&picture);
}

void TOpenRoad::Advance() {
  if (Cancelled()) {
    ready_ = !Running();
    // What a cancelled road read goes at once, not when the opening that cancelled it ends.
    if (ready_) Release();
  } else {
    if (firstWorker_ && firstWorker_->Done() && !firstSeen_) {
      firstSeen_ = true;
      HoldPrefault(false);
      if (first_->NeededTheView()) {
        // Only the view reads its own files: the picture is read when it is put in place.
        sequentialPicture_ = true;
      } else if (!reducedAsked_) {
        firstIsWhole_ = true;
      } else if (first_->Loaded()) {
        const bool reduced = TQVReducedRead::WasReduced(first_->Params());
        const int32_t bits = first_->Bitmap().BitCount();
        const bool wholeWouldPass = reduced_.WholeReadParams(first_->Params(), bits, view_.IO()->AutoAdjustDPI);
        firstIsWhole_ = !reduced;
        // A reduced picture stands in for the whole one only where the layers file then
        // replaces it, which the load's file name decides.
        firstCanStandIn_ = reduced && wholeWouldPass &&
                           first_->Params().FileName + ".lyr" == plan_.layersName;
      }
      // A whole picture shown already is not replaced by a reduced one.
      if (first_->Loaded() && !wholeSeen_) Show(first_->Bitmap());
    }
    if (layersWorker_ && layersWorker_->Done()) layersSeen_ = true;
    const bool layersReplaceAll = layersSeen_ && !layersError_ && staged_.ReplacesEveryLayer();
    const bool layersKeepSome = layersSeen_ && !layersReplaceAll;
    // The whole picture is read as soon as it is known to be needed: the reduced read failed
    // or cannot stand in, or the layers file leaves some of what the picture read leaves.
    const bool pictureOpen = plan_.readsPicture && !sequentialPicture_ && !firstIsWhole_ && !whole_;
    if (pictureOpen && reducedAsked_) {
      const bool needed = (firstSeen_ && !firstCanStandIn_) || layersKeepSome || !layersWorker_;
      if (needed) {
        StartWholeRead();
      } else if (firstCanStandIn_ && layersReplaceAll) {
        standIn_ = true;
      }
    }
    if (wholeWorker_ && wholeWorker_->Done() && !wholeSeen_) {
      wholeSeen_ = true;
      if (whole_->NeededTheView()) sequentialPicture_ = true;
      if (whole_->Loaded()) Show(whole_->Bitmap());
    }
    ready_ = PictureSettled() && (!layersWorker_ || layersSeen_);
  }
  if (OnStep) OnStep();
}

bool TOpenRoad::ApplyPicture() {
  // The view shows its layers again from here on.
  if (view_.LoadingPicture() != nullptr) view_.ClearLoadingPicture();
  TQuorvexIO& io = *view_.IO();
  if (sequentialPicture_ || !first_) return io.LoadFromFile(plan_.pictureName, true);
  TQVDetachedLoad& load = whole_ ? *whole_ : *first_;
  load.TakeInto(io);
  return load.Loaded();
}

bool TOpenRoad::ApplyLayers(const std::string& fileName) {
  if (layersWorker_ && fileName == plan_.layersName) {
    if (layersError_) std::rethrow_exception(layersError_);
    return view_.ApplyStagedLayers(std::move(staged_));
  }
  return view_.LayersLoadFromFile(fileName);
}
