// Colour management on LittleCMS 2: transforms from a file's embedded ICC profile to the
// display's sRGB, the Adobe RGB (1998) profile implied by an EXIF "R03" index, and the CMYK
// engine built from the built-in CMYK profile.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

enum class TQVIccInput { RGB, BGR, CMYKInverted };

class TQVIccTransform {
 public:
  // nullptr when the profile cannot be parsed or does not describe the input's colour space.
  static std::unique_ptr<TQVIccTransform> Create(const std::vector<uint8_t>& profile, TQVIccInput input);
  ~TQVIccTransform();
  TQVIccTransform(const TQVIccTransform&) = delete;
  TQVIccTransform& operator=(const TQVIccTransform&) = delete;

  // count pixels from src (in the input's layout) to dst as blue, green, red bytes.
  void Apply(const void* src, void* dst, int32_t count);

 private:
  explicit TQVIccTransform(void* transform) : transform_(transform) {}
  void* transform_;
};

// An ICC profile of Adobe RGB (1998), built once.
const std::vector<uint8_t>& QVAdobeRGB1998Profile();

// The built-in CMYK profile. This platform ships none, so it is empty and the CMYK
// conversions fall back to their formulas; a profile placed here is used as it stands.
const std::vector<uint8_t>& QVBuiltinCMYKProfile();

// Registers the CMYK engine factory (built-in profile to sRGB) with the raster colour code,
// once per process.
void QVRegisterCMYKProfileEngine();
