// What the window knows of the layers it shows: the layers file they belong to, and whether
// they changed since they were opened or last saved there. The view reports every change to
// its layer stack; this only remembers where the stack stood.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

class TQVLayerStack;

class TLayersDocument {
 public:
  explicit TLayersDocument(TQVLayerStack& layers);

  // The layers shown now are those of fileName (which need not exist yet; empty: none),
  // unchanged. Later saves go there.
  void Opened(const std::string& fileName);
  // The layers were written to fileName as they are now.
  void Saved(const std::string& fileName) { Opened(fileName); }

  const std::string& FileName() const { return fileName_; }
  // The name the user knows the layers by: the file's name without its folder, or
  // "Untitled" when they belong to no file.
  std::string DisplayName() const;
  // Whether the layers changed since: any change the stack reported, or a stored setting
  // written directly.
  bool Modified() const;

 private:
  TQVLayerStack& layers_;
  std::string fileName_;
  uint64_t changeCount_ = 0;
  std::vector<uint8_t> settings_;
};
