// Where the open dialog's own controls stand as created, in pixels (left, top, width,
// height); showing the dialog and the preview size move some of them.
#pragma once

#include <cstdint>

struct TQVControlBounds {
  int32_t Left, Top, Width, Height;
};

namespace qvdialoglayout {

// The information strip below the file list and its controls.
inline constexpr TQVControlBounds kInfoPanel{204, 5, 169, 200};
inline constexpr TQVControlBounds kInfoLabel1{6, 6, 157, 23};
inline constexpr TQVControlBounds kInfoLabel2{6, 29, 157, 23};
inline constexpr TQVControlBounds kAdvancedButton{333, 0, 75, 23};
inline constexpr TQVControlBounds kPreviewCheck{195, 0, 130, 23};

// The picture pane on the right and its controls.
inline constexpr TQVControlBounds kPicturePanel{204, 5, 233, 200};
inline constexpr TQVControlBounds kZoomCombo{6, 5, 70, 21};
inline constexpr TQVControlBounds kPreviewButton{85, 5, 23, 22};
inline constexpr TQVControlBounds kPlayButton{110, 5, 23, 22};
// The preview view and the frame strip share one place.
inline constexpr TQVControlBounds kPreview{6, 36, 233, 217};
inline constexpr TQVControlBounds kProgressBar{0, 90, 227, 19};
// The three picture lines: the first's bounds, each next one a line further down.
inline constexpr TQVControlBounds kFirstPicLabel{6, 260, 227, 23};
inline constexpr int32_t kPicLabelPitch = 23;
// Space kept below the last picture line.
inline constexpr int32_t kPicLabelsMargin = 5;

// A tall preview is this much taller (the lines move down by as much); a large one also
// this much wider.
inline constexpr int32_t kTallPreviewExtraHeight = 66;
inline constexpr int32_t kLargePreviewExtraWidth = 148;
// The platform dialog's panes: the picture pane's width and height and the information
// strip's height, for the default preview size.
inline constexpr int32_t kSidePaneWidth = 245, kSidePaneHeight = 335, kBottomPaneHeight = 26;

// The frame strip's thumbnails while it is not playing.
inline constexpr int32_t kThumbWidth = 175, kThumbHeight = 189, kThumbBorder = 4;

// The full-size preview window: at least this many pixels a side, at most this share of the
// screen.
inline constexpr int32_t kFullPreviewMinSide = 100;
inline constexpr double kFullPreviewScreenShare = 0.8;

}  // namespace qvdialoglayout
