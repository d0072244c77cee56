/*
 * Wraps LittleCMS profiles and transforms. Create opens an embedded profile and checks its colour
 * space against the input kind. It then builds a perceptual transform to sRGB with blue, green,
 * red byte output and closes both profiles, keeping only the transform, which the destructor
 * deletes. The CMYK engine is built the same way in both directions from the built-in profile and
 * is registered as a factory once per process. Each path that opens or builds a profile first
 * installs the silent error handler, once.
 */
#include "io/color_lcms.h"

#include <lcms2.h>

#include <mutex>

#include "raster/color_cmyk.h"

namespace {

// LittleCMS reports bad profiles through a global handler; a bad profile is an answer
// (no transform), not something to print.
void SilentLog(cmsContext, cmsUInt32Number, const char*) {}

void InstallSilentLog() {
  static std::once_flag once;
  std::call_once(once, [] { cmsSetLogErrorHandler(SilentLog); });
}

cmsUInt32Number InputType(TQVIccInput input) {
  switch (input) {
    case TQVIccInput::RGB: return TYPE_RGB_8;
    case TQVIccInput::BGR: return TYPE_BGR_8;
    case TQVIccInput::CMYKInverted: return TYPE_CMYK_8_REV;
  }
  // Reached only for a value outside the enum's three members; falls back to 8-bit RGB.
  return TYPE_RGB_8;
}

cmsColorSpaceSignature InputSpace(TQVIccInput input) {
  // Only the CMYK input needs a CMYK profile; RGB and BGR both expect an RGB profile, so a
  // mismatched profile yields no transform.
  return input == TQVIccInput::CMYKInverted ? cmsSigCmykData : cmsSigRgbData;
}

// The CMYK engine of the raster colour code on a CMYK profile and sRGB, both ways.
class TLcmsCMYKEngine : public TQVCMYKEngine {
 public:
  TLcmsCMYKEngine(cmsHTRANSFORM toRGB, cmsHTRANSFORM toCMYK) : toRGB_(toRGB), toCMYK_(toCMYK) {}
  ~TLcmsCMYKEngine() override {
    cmsDeleteTransform(toRGB_);
    cmsDeleteTransform(toCMYK_);
  }
  void CMYKToRGB(const TCMYK* src, TRGB* dst, int32_t count) override {
    // A zero or negative count is skipped rather than converted to a huge unsigned count.
    if (count > 0) cmsDoTransform(toRGB_, src, dst, static_cast<cmsUInt32Number>(count));
  }
  void RGBToCMYK(const TRGB* src, TCMYK* dst, int32_t count) override {
    if (count > 0) cmsDoTransform(toCMYK_, src, dst, static_cast<cmsUInt32Number>(count));
  }

 private:
  cmsHTRANSFORM toRGB_, toCMYK_;
};

std::unique_ptr<TQVCMYKEngine> MakeCMYKEngine() {
  const std::vector<uint8_t>& bytes = QVBuiltinCMYKProfile();
  if (bytes.empty()) return nullptr;
  InstallSilentLog();
  cmsHPROFILE cmyk = cmsOpenProfileFromMem(bytes.data(), static_cast<cmsUInt32Number>(bytes.size()));
  if (cmyk == nullptr) return nullptr;
  cmsHPROFILE srgb = cmsCreate_sRGBProfile();
  cmsHTRANSFORM toRGB = nullptr, toCMYK = nullptr;
  // Transforms are made only for a real CMYK profile; otherwise both stay null and the function
  // returns nullptr.
  if (srgb != nullptr && cmsGetColorSpace(cmyk) == cmsSigCmykData) {
    toRGB = cmsCreateTransform(cmyk, TYPE_CMYK_8_REV, srgb, TYPE_BGR_8, INTENT_PERCEPTUAL, 0);
    toCMYK = cmsCreateTransform(srgb, TYPE_BGR_8, cmyk, TYPE_CMYK_8_REV, INTENT_PERCEPTUAL, 0);
  }
  // The profiles are closed as soon as the transforms exist; the engine owns only the two
  // transforms.
  cmsCloseProfile(cmyk);
  if (srgb != nullptr) cmsCloseProfile(srgb);
  // Both directions are required: if only one was created it is deleted, so nothing is left
  // behind.
  if (toRGB == nullptr || toCMYK == nullptr) {
    if (toRGB != nullptr) cmsDeleteTransform(toRGB);
    if (toCMYK != nullptr) cmsDeleteTransform(toCMYK);
    return nullptr;
  }
  return std::make_unique<TLcmsCMYKEngine>(toRGB, toCMYK);
}

}  // namespace

std::unique_ptr<TQVIccTransform> TQVIccTransform::Create(const std::vector<uint8_t>& profile,
                                                         TQVIccInput input) {
  if (profile.empty()) return nullptr;
  InstallSilentLog();
  cmsHPROFILE source = cmsOpenProfileFromMem(profile.data(), static_cast<cmsUInt32Number>(profile.size()));
  if (source == nullptr) return nullptr;
  cmsHTRANSFORM transform = nullptr;
  if (cmsGetColorSpace(source) == InputSpace(input)) {
    cmsHPROFILE srgb = cmsCreate_sRGBProfile();
    if (srgb != nullptr) {
      transform = cmsCreateTransform(source, InputType(input), srgb, TYPE_BGR_8, INTENT_PERCEPTUAL, 0);
      cmsCloseProfile(srgb);
    }
  }
  cmsCloseProfile(source);
  if (transform == nullptr) return nullptr;
  // Plain new, because the constructor is private and make_unique could not reach it.
  return std::unique_ptr<TQVIccTransform>(new TQVIccTransform(transform));
}

TQVIccTransform::~TQVIccTransform() { cmsDeleteTransform(static_cast<cmsHTRANSFORM>(transform_)); }

void TQVIccTransform::Apply(const void* src, void* dst, int32_t count) {
  // Same guard as the engine: nothing is done for a count of zero or less.
  if (count > 0) cmsDoTransform(static_cast<cmsHTRANSFORM>(transform_), src, dst, static_cast<cmsUInt32Number>(count));
}

const std::vector<uint8_t>& QVAdobeRGB1998Profile() {
  static const std::vector<uint8_t> bytes = [] {
    std::vector<uint8_t> out;
    InstallSilentLog();
    // D65 white, the Adobe RGB (1998) primaries and a pure power curve of 563/256.
    const cmsCIExyY white = {0.3127, 0.3290, 1.0};
    const cmsCIExyYTRIPLE primaries = {{0.6400, 0.3300, 1.0}, {0.2100, 0.7100, 1.0}, {0.1500, 0.0600, 1.0}};
    // One curve serves all three channels and is freed once the profile has been built.
    cmsToneCurve* curve = cmsBuildGamma(nullptr, 563.0 / 256.0);
    if (curve == nullptr) return out;
    cmsToneCurve* curves[3] = {curve, curve, curve};
    cmsHPROFILE profile = cmsCreateRGBProfile(&white, &primaries, curves);
    cmsFreeToneCurve(curve);
    if (profile == nullptr) return out;
    cmsUInt32Number size = 0;
    // The first call, with a null buffer, only reports the size; the second writes the bytes. A
    // failed write clears the vector, so callers see an empty profile.
    if (cmsSaveProfileToMem(profile, nullptr, &size) && size > 0) {
      out.resize(size);
      if (!cmsSaveProfileToMem(profile, out.data(), &size)) out.clear();
    }
    cmsCloseProfile(profile);
    // The lambda runs once during static initialisation, so every later call returns the same
    // bytes, which stay empty if any step failed.
    return out;
  }();
  return bytes;
}

const std::vector<uint8_t>& QVBuiltinCMYKProfile() {
  static const std::vector<uint8_t> none;
  return none;
}

void QVRegisterCMYKProfileEngine() {
  static std::once_flag once;
  // call_once stops repeated calls from setting the factory again.
  std::call_once(once, [] { QVSetCMYKEngineFactory(MakeCMYKEngine); });
}
