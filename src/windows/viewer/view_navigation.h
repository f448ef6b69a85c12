#pragma once
// Stepping through a list of pictures, the slideshow's order and timing,
// and the small rules of the viewer's file commands. Plain functions, so
// they are tested without a window.

#include <functional>
#include <string>

// What the viewer shows: the pictures of the main window's file list or of
// its conversion list, or one picture it is given, without a file. The
// numbers are those the windows have always used; the main window's
// preview names where its picture came from the same way. Scoped, like
// the message kinds; the names stay usable unqualified.
enum class TViewMode : int { vmShellList = 0, vmConvList = 1, vmBitmap = 2 };
using enum TViewMode;

// What moves to another picture.
enum class TNavigateKey { Space, PageUp, PageDown, Home, End };

// The slideshow orders of the setting SlideSequence.
enum TSlideSequence { ssForward = 0, ssBackward = 1, ssRandom = 2 };

// A random index below a count (count > 0).
using TRandomIndex = std::function<int(int count)>;

// The index a key leads to in a list of count items from current (-1 or
// out of range: the first item). Space follows the sequence: forward and
// backward wrap at the ends, random picks any index below the count;
// Page Up and Page Down stop at the ends; Home and End go to the first and
// last item. -1 for an empty list.
int NavigateIndex(TNavigateKey key, int current, int count, int sequence, const TRandomIndex& random);

// The index a key leads to from the place of an item the list has let go
// of (a deleted file: the items after it moved up one place, so the item
// now at place is the one that came after it). Page Up and a backward
// Space go to the item before the place, Page Down and a forward Space to
// the one now at it, wrapping as from an item; Home, End and a random
// order as from anywhere. -1 where there is nothing: Page Up from the
// first place, Page Down from past the last, an empty list.
int NavigateFromGap(TNavigateKey key, int place, int count, int sequence, const TRandomIndex& random);

// The picture to load ahead once a key took the viewer to index: the next
// one in the direction of travel (Page Down and Home index + 1, Page Up
// and End index - 1, Space as its sequence goes, wrapping at the ends; a
// random order has no next). -1 for none, and never index itself.
int PrefetchIndex(TNavigateKey key, int index, int count, int sequence);

// Whether next is read ahead while shown is on screen: another file than
// the shown one, and no GIF on either side. A GIF is read with all its
// frames once it is shown, and nothing is read ahead while one is shown.
bool ReadsAhead(const std::string& shown, const std::string& next);

// The slideshow waits at least this long between pictures, so a delay of
// 0 never keeps the viewer loading without a pause.
inline constexpr int MinSlideInterval = 100;
int SlideInterval(int delay);

// Save writes over the shown file only for the types the program writes
// itself (JPEG, GIF, BMP, PNG, PCX, Targa) and never without a file
// (vmBitmap); the other types go through Save As.
bool CanSaveInPlace(TViewMode mode, const std::string& fileName);
// The name Save As writes: the chosen name, with the extension of the
// chosen filter (1 ".jpg", 2 ".jpeg", 3 ".gif", 4 ".bmp", 5 ".png", other
// ".bmp") added when the chosen name's type is not one the program writes.
std::string SaveAsTarget(const std::string& chosen, int filterIndex);
// The default extension of a filter of the save dialog ("jpg" ... "bmp").
std::string SaveDefaultExt(int filterIndex);
// The name the save dialog starts with: the file's name without its
// folder, or "newfile1" without a file.
std::string SaveDialogName(TViewMode mode, const std::string& fileName);
