// Opening a picture with its layers file on the cores, with the window alive meanwhile.
//
// The road of "Open Image" reads the picture into the current layer, then the layers file
// named after it, which may replace every layer. Here the reads run on worker threads at the
// same time: the layers file into layers of its own, and the picture first reduced (a JPEG
// decoded at a fraction of its size, shown at once) and whole only where that is needed:
// when no layers file replaces every layer, or when the reduced read cannot stand in for
// the whole one. Nothing of the view changes while the reads run; once they are done the
// window puts them in place in the order of the sequential road (ApplyPicture, then
// ApplyLayers), which leaves exactly what that road leaves. A road can be cancelled at any
// time; its workers then stop within milliseconds and it puts nothing in place.
#pragma once

#include <atomic>
#include <cstdint>
#include <exception>
#include <functional>
#include <memory>
#include <string>
#include <thread>

#include "io/detached_load.h"
#include "io/reduced_read.h"
#include "view/core/layers_file_stage.h"

class TQuorvexVect;

// What one opening reads.
struct TOpenPlan {
  // The picture loaded as IO()->LoadFromFile(pictureName, true) loads it; none for a layers
  // file opened on its own.
  bool readsPicture = true;
  std::string pictureName;
  // The layers file read ahead: the one the road is expected to load. Putting it in place
  // checks the name again and reads the file then when the road ended up elsewhere.
  std::string layersName;
  // The size a reduced picture should still cover (half the view's client area).
  int32_t wantedWidth = 0, wantedHeight = 0;
};

// One read on a thread of its own; the window's thread hears of its end through `onDone`,
// posted to it.
class TOpenWorker {
 public:
  TOpenWorker(std::function<void()> work, std::function<void()> onDone);
  ~TOpenWorker();
  TOpenWorker(const TOpenWorker&) = delete;
  TOpenWorker& operator=(const TOpenWorker&) = delete;
  bool Done() const { return done_.load(); }

 private:
  std::atomic<bool> done_{false};
  std::thread thread_;
};

class TOpenRoad {
 public:
  TOpenRoad(TQuorvexVect& view, TOpenPlan plan);
  // Cancels what still runs and waits for it.
  ~TOpenRoad();
  TOpenRoad(const TOpenRoad&) = delete;
  TOpenRoad& operator=(const TOpenRoad&) = delete;

  const TOpenPlan& Plan() const { return plan_; }
  // Starts the reads.
  void Start();
  // The reads are done (or, cancelled, have stopped): what is needed to put the road in
  // place is there.
  bool Ready() const { return ready_; }
  // Stops every read; nothing is put in place afterwards.
  void Cancel();
  bool Cancelled() const { return cancel_.load(); }
  // Whether a worker still runs.
  bool Running() const;
  // Raised on the window's thread after every step of the road (a picture shown, a read
  // done), for whoever waits for it.
  std::function<void()> OnStep;

  // --- putting the road in place, on the window's thread, in this order
  // The picture as IO()->LoadFromFile(pictureName, true) leaves it, with that result;
  // raises what that raises.
  bool ApplyPicture();
  // The layers file as LayersLoadFromFile(fileName) loads it: from what was read ahead when
  // that is the file named, else read now.
  bool ApplyLayers(const std::string& fileName);

  // What the road did, for tests and benchmarks: whether the whole picture was read, and
  // whether a reduced one stood in for it.
  bool ReadWholePicture() const { return whole_ != nullptr; }
  bool ReducedStoodIn() const { return standIn_; }
  // The width of the first picture shown while the road ran (0: none was shown).
  int32_t FirstShownWidth() const { return firstShownWidth_; }

 private:
  // Reacts to the workers' ends: shows pictures, starts the whole read when it turns out
  // to be needed, and finds when the road is ready.
  void Advance();
  void StartWholeRead();
  bool PictureSettled() const;
  // Shows a picture read in the view until the road is put in place.
  void Show(TQVBitmap& picture);
  // Joins the workers and frees what they read (the picture shown included).
  void Release();
  // Holds or releases the helper that faults in fresh pages (held while the first picture
  // is read).
  void HoldPrefault(bool hold);
  // Posts Advance to the window's thread while this road lives.
  std::function<void()> AdvanceLater();

  TQuorvexVect& view_;
  TOpenPlan plan_;
  std::atomic<bool> cancel_{false};
  bool ready_ = false;
  std::shared_ptr<TOpenRoad*> self_;

  // The first picture: reduced where the format allows, else whole.
  std::unique_ptr<TQVDetachedLoad> first_;
  std::unique_ptr<TOpenWorker> firstWorker_;
  TQVReducedRead reduced_;
  bool prefaultHeld_ = false;
  bool reducedAsked_ = false;
  bool firstSeen_ = false;
  bool firstIsWhole_ = false;
  bool firstCanStandIn_ = false;
  // The picture is one of the view's own files, read as the road is put in place.
  bool sequentialPicture_ = false;
  // The whole picture, when needed.
  std::unique_ptr<TQVDetachedLoad> whole_;
  std::unique_ptr<TOpenWorker> wholeWorker_;
  bool wholeSeen_ = false;
  bool standIn_ = false;
  int32_t firstShownWidth_ = 0;

  // The layers file read ahead.
  std::unique_ptr<TOpenWorker> layersWorker_;
  TQVStagedLayers staged_;
  std::exception_ptr layersError_;
  bool layersSeen_ = false;
};
