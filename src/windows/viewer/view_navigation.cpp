/*
 * Pure functions that turn a key, a list position and the slideshow order into the index to show
 * or to load ahead, plus the name rules of the save commands. No state is kept, and -1 always
 * means there is no target.
 */
#include "windows/viewer/view_navigation.h"

#include <algorithm>

#include "app/routines.h"

int NavigateIndex(TNavigateKey key, int current, int count, int sequence, const TRandomIndex& random) {
  if (count <= 0) return -1;
  const int last = count - 1;
  // Example for count 5 and current 4: Space forward wraps to 0, and Page Down stays at 4.
  const int at = current < 0 || current > last ? 0 : current;
  switch (key) {
    case TNavigateKey::Space:
      if (sequence == ssBackward) return at == 0 ? last : at - 1;
      // The random result is clamped into range; without a generator the index stays where it is.
      if (sequence == ssRandom) return random ? std::clamp(random(count), 0, last) : at;
      return at == last ? 0 : at + 1;
    case TNavigateKey::PageUp: return std::max(at - 1, 0);
    case TNavigateKey::PageDown: return std::min(at + 1, last);
    case TNavigateKey::Home: return 0;
    case TNavigateKey::End: return last;
  }
  return at;
}

// Example: the item at place 2 is deleted, leaving count 4. Page Down gives 2, the item that
// followed it, and Page Up gives 1. From place 4 (the last item was deleted), Page Down gives -1
// and a forward Space wraps to 0.
int NavigateFromGap(TNavigateKey key, int place, int count, int sequence, const TRandomIndex& random) {
  if (count <= 0) return -1;
  const int at = std::clamp(place, 0, count);
  const bool backward = key == TNavigateKey::PageUp || (key == TNavigateKey::Space && sequence == ssBackward);
  const bool forward = key == TNavigateKey::PageDown || (key == TNavigateKey::Space && sequence == ssForward);
  if (backward) {
    if (at > 0) return at - 1;
    return key == TNavigateKey::Space ? count - 1 : -1;
  }
  if (forward) {
    if (at < count) return at;
    return key == TNavigateKey::Space ? 0 : -1;
  }
  return NavigateIndex(key, at, count, sequence, random);
}

// A random order sets no target, so the result is -1.
int PrefetchIndex(TNavigateKey key, int index, int count, int sequence) {
  if (count <= 1 || index < 0 || index >= count) return -1;
  int target = -1;
  switch (key) {
    case TNavigateKey::PageDown:
    case TNavigateKey::Home: target = index + 1; break;
    case TNavigateKey::PageUp:
    case TNavigateKey::End: target = index - 1; break;
    case TNavigateKey::Space:
      if (sequence == ssBackward) target = index == 0 ? count - 1 : index - 1;
      if (sequence == ssForward) target = index == count - 1 ? 0 : index + 1;
      break;
  }
  return target >= 0 && target < count && target != index ? target : -1;
}

bool ReadsAhead(const std::string& shown, const std::string& next) {
  return !next.empty() && next != shown && GetImageType(shown) != itGif && GetImageType(next) != itGif;
}

int SlideInterval(int delay) { return std::max(delay, MinSlideInterval); }

bool CanSaveInPlace(TViewMode mode, const std::string& fileName) {
  if (mode == vmBitmap || fileName.empty()) return false;
  return GetImageType(fileName) != itOther;
}

// Filter indices start at 1.
std::string SaveDefaultExt(int filterIndex) {
  switch (filterIndex) {
    case 1: return "jpg";
    case 2: return "jpeg";
    case 3: return "gif";
    case 4: return "bmp";
    case 5: return "png";
    default: return "bmp";
  }
}

std::string SaveAsTarget(const std::string& chosen, int filterIndex) {
  if (GetImageType(chosen) != itOther) return chosen;
  return chosen + "." + SaveDefaultExt(filterIndex);
}

std::string SaveDialogName(TViewMode mode, const std::string& fileName) {
  if (mode == vmBitmap || fileName.empty()) return "newfile1";
  return ExtractFileName(fileName);
}
